#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "flux_track.h"
#include "little_endian.h"
#include "read_notes.h"

// HFE layout (v1 "HXCPICFE", v3 "HXCHFEV3"). Integers are little-endian.
//
// Header: the signature at 0, then the fields of HfeFields.
// Track list: an HfeTrackEntry for each track.
// Track data: blocks of kHfeBlockSize bytes, the first kHfeSideBytes of each side 0's, the rest
// side 1's. Bits go out least significant first, a 1 a flux transition.
// In v3 a byte that, bit-reversed, is 0xF0 to 0xF4 is an opcode:
//   0xF0  NOP
//   0xF1  SETINDEX: the index is here
//   0xF2  SETBITRATE + 1 byte: cells from here last that many ticks of kHfeV3ClockHz
//   0xF3  SKIPBITS + 1 byte n + 1 data byte: only the data byte's last 8 - n bits are cells
//   0xF4  RAND: 8 cells of random flux (weak bits)
// Their argument bytes are bit-reversed like the data.

// The signatures of v1 and v3, and their length.
inline constexpr char kHfeV1Magic[] = "HXCPICFE";
inline constexpr char kHfeV3Magic[] = "HXCHFEV3";
inline constexpr int kHfeMagicLength = 8;
// Bytes of the header that the reader uses.
inline constexpr int kHfeHeaderSize = 0x14;
// Bytes of a block, and of one side's half of a block.
inline constexpr int kHfeBlockSize = 512;
inline constexpr int kHfeSideBytes = 256;

// Fields of the header.
struct HfeFields {
  using Revision = LeField<0x08, std::uint8_t>;
  // Number of tracks (cylinders).
  using Tracks = LeField<0x09, std::uint8_t>;
  using Sides = LeField<0x0A, std::uint8_t>;
  using Encoding = LeField<0x0B, std::uint8_t>;
  // Bit rate in kbit/s: a bit cell lasts 1 / (2 × this) ms.
  using BitRate = LeField<0x0C, std::uint16_t>;
  // Rpm; writers often leave 0.
  using Rpm = LeField<0x0E, std::uint16_t>;
  using Interface = LeField<0x10, std::uint8_t>;
  // Where the track list starts, in kHfeBlockSize blocks.
  using TrackList = LeField<0x12, std::uint16_t>;
  static_assert(TrackList::kEnd <= kHfeHeaderSize, "the reader reads the header whole");
};

// One entry of the track list.
struct HfeTrackEntry {
  static constexpr int kSize = 4;
  // The track's first block.
  using Block = LeField<0x00, std::uint16_t>;
  // Its length in bytes, both sides.
  using Length = LeField<0x02, std::uint16_t>;
};
// The opcodes of v3, as they read once bit-reversed.
inline constexpr std::uint8_t kHfeOpNop = 0xF0;
inline constexpr std::uint8_t kHfeOpSetIndex = 0xF1;
inline constexpr std::uint8_t kHfeOpSetBitRate = 0xF2;
inline constexpr std::uint8_t kHfeOpSkipBits = 0xF3;
inline constexpr std::uint8_t kHfeOpRand = 0xF4;
// The clock that SETBITRATE counts in.
inline constexpr double kHfeV3ClockHz = 36e6;

struct HfeHeader {
  // 1 or 3.
  int version = 1;
  int revision = 0;
  int tracks = 0;
  int sides = 0;
  int encoding = 0;
  int bitRateKbps = 0;
  int rpm = 0;
  int interfaceMode = 0;
  int trackListBlock = 0;
};

// An HFE file: the header and the track list read at open, each track's cells when asked.
class HfeReader {
 public:
  // Reads the header and the track list; false when source holds no HFE header with at least
  // one track and side and a bit rate. The source must outlive the reader.
  [[nodiscard]] bool open(ByteSource& source);
  const HfeHeader& header() const { return header_; }
  const ReadNotes& notes() const { return notes_; }
  // Reads one track's cells as flux: an interval is the cells from one 1 to the next, one
  // revolution from the index. In v1 a tick is one cell; in v3 one tick of kHfeV3ClockHz. False
  // when the track is not in the file.
  [[nodiscard]] bool readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes);

 private:
  struct TrackEntry {
    int block = 0;
    int length = 0;
  };
  ByteSource* source_ = nullptr;
  HfeHeader header_;
  ReadNotes notes_;
  std::vector<TrackEntry> entries_;
};
