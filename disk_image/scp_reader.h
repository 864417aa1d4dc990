#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "flux_track.h"
#include "little_endian.h"
#include "read_notes.h"

// SCP layout, as far as the reader uses it: a file header, a track table, and a track block for
// each track the table lists. Header integers are little-endian; flux values are big-endian.

// Bytes of the file header.
inline constexpr int kScpHeaderSize = 0x10;
// The signature at 0, and its length.
inline constexpr char kScpMagic[] = "SCP";
inline constexpr int kScpMagicLength = 3;
// Entries of the track table at most.
inline constexpr int kScpTrackEntries = 168;

// Fields of the file header.
struct ScpFields {
  // Version: major in the high nibble, minor in the low.
  using Version = LeField<0x03, std::uint8_t>;
  using DiskType = LeField<0x04, std::uint8_t>;
  // Revolutions in every track.
  using Revolutions = LeField<0x05, std::uint8_t>;
  // First and last track.
  using StartTrack = LeField<0x06, std::uint8_t>;
  using EndTrack = LeField<0x07, std::uint8_t>;
  // Flags: kScpFlag...
  using Flags = LeField<0x08, std::uint8_t>;
  // Bits of one flux value; 0 means 16.
  using CellWidth = LeField<0x09, std::uint8_t>;
  // Heads: kScpBothHeads, kScpHead0Only or kScpHead1Only.
  using Heads = LeField<0x0A, std::uint8_t>;
  // Resolution r: a tick is 25 ns × (1 + r).
  using Resolution = LeField<0x0B, std::uint8_t>;
  // The sum of every byte from the track table to the end of the file.
  using Checksum = LeField<0x0C, std::uint32_t>;
  // Offset of each track's block from the file's start, 0 for an absent track. Some writers
  // make it shorter: it ends where the first track block starts.
  using TrackTable = LeArray<kScpHeaderSize, std::uint32_t, kScpTrackEntries>;
};

// A track block: "TRK", its track number, then one entry for each revolution.
struct ScpTrackBlock {
  static constexpr int kHeaderSize = 4;
  // Track number: cylinder × 2 + head.
  using Number = LeField<0x03, std::uint8_t>;
};

// One revolution entry of a track block.
struct ScpRevolutionEntry {
  static constexpr int kSize = 12;
  // The revolution's time from index to index, in ticks.
  using IndexTime = LeField<0x00, std::uint32_t>;
  // Flux values of the revolution.
  using FluxCount = LeField<0x04, std::uint32_t>;
  // Where its values start, from the track block's start.
  using DataOffset = LeField<0x08, std::uint32_t>;
};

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
// A track block's signature.
inline constexpr char kScpTrackMagic[] = "TRK";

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
  // The file was summed at open, and the sum matches checksum.
  bool checksumSummed = false;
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

// One revolution entry of a track block, as read.
struct ScpRevolution {
  std::uint32_t indexTicks = 0;
  std::uint32_t fluxCount = 0;
  std::uint32_t dataOffset = 0;
};

// The flux of one track, read from its block's revolution table as far as it is asked for, so
// that a reader that needs the first revolutions alone reads no more of the file.
class ScpTrackFlux {
 public:
  // Reads on until the track holds the first `revolutions` revolutions of the table whole and at
  // least `intervals` intervals, or its flux has ended; false once it has ended. A read that stops
  // inside a revolution leaves its start in track() and goes on from there.
  bool readOn(int revolutions, std::size_t intervals);
  // Every revolution kept has been read, or the file or kMaxTrackIntervals cut the reading short.
  bool ended() const { return ended_; }
  // Revolutions of the table kept for reading (trailing empty ones, a first partial one and those
  // past kMaxRevolutionsKept left out).
  int revolutions() const { return static_cast<int>(table_.size()); }
  // The flux read so far; a revolution that held no interval is left out as it ends.
  const FluxTrack& track() const { return track_; }
  FluxTrack& track() { return track_; }
  // Reads what is left and gives the whole track.
  FluxTrack readAll();

 private:
  friend class ScpReader;
  void convert(const std::uint8_t* bytes, std::size_t count);
  void convertEach(const std::uint8_t* bytes, std::size_t count);

  ByteSource* source_ = nullptr;
  ReadNotes* notes_ = nullptr;
  std::vector<ScpRevolution> table_;
  std::int64_t blockOffset_ = 0;
  std::size_t valueBytes_ = 2;
  std::uint64_t overflow_ = 0;
  // The next revolution of table_ to start, and the bytes left of the one being read at at_.
  std::size_t next_ = 0;
  std::uint64_t left_ = 0;
  std::int64_t at_ = 0;
  // Ticks of overflow values waiting for the value they add to.
  std::uint64_t pending_ = 0;
  bool ended_ = false;
  FluxTrack track_;
  std::vector<std::uint8_t> chunk_;
};

// An SCP file: the header and track table read at open, each track's flux read when asked.
class ScpReader {
 public:
  // Reads the header and the table; false when source holds no SCP header. The source must
  // outlive the reader. With sumChecksum, the checksum is summed here, one pass over the file,
  // and a mismatch noted; without, it is neither summed nor said.
  [[nodiscard]] bool open(ByteSource& source, bool sumChecksum = true);
  const ScpHeader& header() const { return header_; }
  // What the header and the table gave cause to say.
  const ReadNotes& notes() const { return notes_; }
  // The tracks present, in table order.
  const std::vector<ScpTrackPlace>& tracks() const { return tracks_; }
  // Reads the flux of one track the table lists, at most kMaxRevolutionsKept revolutions, into
  // track; false when the track is absent or its block unreadable. What the read met goes to
  // notes.
  [[nodiscard]] bool readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes);
  // Reads the revolution table of one track the table lists, for its flux to be read as far as
  // it is asked for; false as readTrack. The reader and notes must outlive flux.
  [[nodiscard]] bool openTrack(int cylinder, int head, ScpTrackFlux& flux, ReadNotes& notes);

 private:
  ByteSource* source_ = nullptr;
  ScpHeader header_;
  ReadNotes notes_;
  std::vector<ScpTrackPlace> tracks_;
};
