#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "flux_track.h"
#include "read_notes.h"

// SCP layout, as far as the reader uses it. Header integers are little-endian; flux values are
// big-endian.
//
// File header (kScpHeaderSize bytes):
//   0x00   3  "SCP"
//   0x03   1  version: major in the high nibble, minor in the low
//   0x04   1  disk type
//   0x05   1  revolutions in every track
//   0x06   1  first track
//   0x07   1  last track
//   0x08   1  flags: kScpFlag...
//   0x09   1  bits of one flux value; 0 means 16
//   0x0A   1  heads: 0 both, 1 head 0 only, 2 head 1 only
//   0x0B   1  resolution r: a tick is 25 ns × (1 + r)
//   0x0C   4  checksum: the sum of every byte from kScpTrackTableOffset to the end of the file
// Track table (kScpTrackEntries offsets of 4 bytes from the file's start; 0 means absent) at
// kScpTrackTableOffset. Some writers make it shorter: it ends where the first track block starts.
// Track block, at its offset:
//   0x00   3  "TRK"
//   0x03   1  track number: cylinder × 2 + head
//   0x04  12  per revolution: index time in ticks, flux values, offset of the values from the
//             track block's start

// Bytes of the file header.
inline constexpr int kScpHeaderSize = 0x10;
// The signature at 0, and its length.
inline constexpr char kScpMagic[] = "SCP";
inline constexpr int kScpMagicLength = 3;
// Offsets of the header's one-byte fields, as the layout above gives them.
inline constexpr int kScpVersionOffset = 0x03;
inline constexpr int kScpDiskTypeOffset = 0x04;
inline constexpr int kScpRevolutionsOffset = 0x05;
inline constexpr int kScpStartTrackOffset = 0x06;
inline constexpr int kScpEndTrackOffset = 0x07;
inline constexpr int kScpFlagsOffset = 0x08;
inline constexpr int kScpCellWidthOffset = 0x09;
inline constexpr int kScpHeadsOffset = 0x0A;
inline constexpr int kScpResolutionOffset = 0x0B;
// Offset of the 32-bit checksum, and where the bytes it sums start.
inline constexpr int kScpChecksumOffset = 0x0C;
inline constexpr int kScpTrackTableOffset = 0x10;
// Entries of the track table at most, and the bytes of one.
inline constexpr int kScpTrackEntries = 168;
inline constexpr int kScpTrackEntrySize = 4;
// Flags: the read started at the index; a 96 tpi drive; a 360 rpm drive; the flux was
// normalised; the file ends in a footer.
inline constexpr int kScpFlagIndexCued = 0x01;
inline constexpr int kScpFlag96Tpi = 0x02;
inline constexpr int kScpFlag360Rpm = 0x04;
inline constexpr int kScpFlagNormalised = 0x08;
inline constexpr int kScpFlagFooter = 0x20;
// Heads byte: both heads, head 0 only, head 1 only.
inline constexpr int kScpBothHeads = 0;
inline constexpr int kScpHead0Only = 1;
inline constexpr int kScpHead1Only = 2;
// Nanoseconds of a tick at resolution 0.
inline constexpr double kScpBaseTickNs = 25.0;
// The bit-cell width byte's 0, and the widths read.
inline constexpr int kScpDefaultCellBits = 16;
inline constexpr int kScpNarrowCellBits = 8;
// A track block's signature, the bytes before its revolution entries, where its track number
// stands, and the bytes of one revolution entry.
inline constexpr char kScpTrackMagic[] = "TRK";
inline constexpr int kScpTrackHeaderSize = 4;
inline constexpr int kScpTrackNumberOffset = 3;
inline constexpr int kScpRevolutionEntrySize = 12;
// Offsets in one revolution entry.
inline constexpr int kScpIndexTimeOffset = 0;
inline constexpr int kScpFluxCountOffset = 4;
inline constexpr int kScpDataOffsetOffset = 8;

// The header as the file gives it.
struct ScpHeader {
  int version = 0;
  int diskType = 0;
  int revolutions = 0;
  int startTrack = 0;
  int endTrack = 0;
  int flags = 0;
  // 8 or 16 as read; the file's 0 is given as 16.
  int cellBits = kScpDefaultCellBits;
  int heads = kScpBothHeads;
  int resolution = 0;
  std::uint32_t checksum = 0;
  bool checksumMatches = false;
  double tickNs() const { return kScpBaseTickNs * (1 + resolution); }
};

// One track the table lists.
struct ScpTrackPlace {
  int cylinder = 0;
  int head = 0;
  // Its table entry, which is its track number.
  int entry = 0;
  std::int64_t offset = 0;
};

// An SCP file: the header and track table read at open, each track's flux read when asked.
class ScpReader {
 public:
  // Reads the header and the table; false when source holds no SCP header. The source must
  // outlive the reader. The checksum is summed here, one pass over the file.
  [[nodiscard]] bool open(ByteSource& source);
  const ScpHeader& header() const { return header_; }
  // What the header and the table gave cause to say.
  const ReadNotes& notes() const { return notes_; }
  // The tracks present, in table order.
  const std::vector<ScpTrackPlace>& tracks() const { return tracks_; }
  // Reads the flux of one track the table lists, at most kMaxRevolutionsKept revolutions, into
  // track; false when the track is absent or its block unreadable. What the read met goes to
  // notes.
  [[nodiscard]] bool readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes);

 private:
  ByteSource* source_ = nullptr;
  ScpHeader header_;
  ReadNotes notes_;
  std::vector<ScpTrackPlace> tracks_;
};
