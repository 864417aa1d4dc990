#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "little_endian.h"
#include "read_notes.h"
#include "sector_track.h"

// IMD layout: an ASCII header "IMD v.vv: date time", a comment, kImdCommentEnd; then the tracks
// one after another, each:
//   5  an ImdTrackHeader: mode, cylinder, head, sector count, size code (128 << code bytes a
//      sector; kImdSizeTable when each sector has its own)
//   count  sector numbering map (R of each sector)
//   count  cylinder map (C of each sector), when flagged
//   count  head map (H of each sector), when flagged
//   2 × count  sizes in bytes, little-endian, for kImdSizeTable
// then for each sector a record type (kImdRecord...) and its data: none, the sector's bytes, or
// one byte that fills it (compressed).

// The header text's start, and its length.
inline constexpr char kImdMagic[] = "IMD ";
inline constexpr int kImdMagicLength = 4;
// The byte that ends the header text and comment.
inline constexpr std::uint8_t kImdCommentEnd = 0x1A;
// A track's header and its fields.
struct ImdTrackHeader {
  static constexpr int kSize = 5;
  // Recording mode, 0 to kImdModes - 1: the data rate and FM or MFM.
  using Mode = LeField<0, std::uint8_t>;
  using Cylinder = LeField<1, std::uint8_t>;
  // The head, and the kImdCylinderMapFlag and kImdHeadMapFlag bits.
  using Head = LeField<2, std::uint8_t>;
  // Sectors in the track.
  using Count = LeField<3, std::uint8_t>;
  // Size code of every sector, or kImdSizeTable.
  using SizeCode = LeField<4, std::uint8_t>;
};
// Bits of the head byte: a cylinder map follows, a head map follows, the head itself.
inline constexpr std::uint8_t kImdCylinderMapFlag = 0x80;
inline constexpr std::uint8_t kImdHeadMapFlag = 0x40;
inline constexpr std::uint8_t kImdHeadMask = 0x01;
// The size code that says a table of sizes follows.
inline constexpr std::uint8_t kImdSizeTable = 0xFF;
// Largest size code in a track header: 128 << 6 = 8192 bytes, also the largest size a table
// may give (a larger one is a bad record: it bounds a track's memory).
inline constexpr int kImdMaxSizeCode = 6;
inline constexpr int kImdLargestSector = 128 << kImdMaxSizeCode;
// Record types: no data; data; compressed data (one fill byte); the same with a deleted mark;
// the same with a data error; the same deleted and with a data error.
inline constexpr std::uint8_t kImdRecordUnavailable = 0;
inline constexpr std::uint8_t kImdRecordNormal = 1;
inline constexpr std::uint8_t kImdRecordNormalCompressed = 2;
inline constexpr std::uint8_t kImdRecordDeleted = 3;
inline constexpr std::uint8_t kImdRecordDeletedCompressed = 4;
inline constexpr std::uint8_t kImdRecordError = 5;
inline constexpr std::uint8_t kImdRecordErrorCompressed = 6;
inline constexpr std::uint8_t kImdRecordDeletedError = 7;
inline constexpr std::uint8_t kImdRecordDeletedErrorCompressed = 8;
// Modes 0 to 5: FM at 500, 300 and 250 kbit/s, then MFM at the same.
inline constexpr int kImdModes = 6;
// Tracks indexed at most: both heads of 128 cylinders.
inline constexpr int kMaxSectorTracks = 256;

// An IMD file: open walks the tracks once and keeps where each starts; a track's sectors are
// read when asked, so that memory holds one track.
class ImdReader {
 public:
  // False when source does not start with the IMD header text and its end mark.
  [[nodiscard]] bool open(ByteSource& source);
  const ReadNotes& notes() const { return notes_; }
  struct Place {
    int cylinder = 0;
    int head = 0;
    std::int64_t offset = 0;
  };
  const std::vector<Place>& tracks() const { return places_; }
  // Reads the track at cylinder and head (the first the file holds, when it holds more).
  [[nodiscard]] bool readTrack(int cylinder, int head, SectorTrack& track, ReadNotes& notes);

 private:
  // The file read a window at a time: a record's type and fill bytes are read one by one, and
  // each read of a file is a seek and a call. An IMD of 80 cylinders, two sides and 16 sectors a
  // track opens in 0.05 ms so and reads every track in 0.16, against 0.67 and 1.9 read by read.
  class Window final : public ByteSource {
   public:
    void attach(ByteSource* source);
    std::int64_t size() const override { return source_ != nullptr ? source_->size() : 0; }
    [[nodiscard]] bool read(std::int64_t offset, std::uint8_t* dest, std::size_t count) override;

   private:
    ByteSource* source_ = nullptr;
    std::vector<std::uint8_t> bytes_;
    std::int64_t start_ = 0;
    std::size_t length_ = 0;
  };
  // Reads or skips the track at offset; the offset after it, or -1 when it is unreadable.
  [[nodiscard]] std::int64_t walkTrack(std::int64_t offset, SectorTrack* track, ReadNotes& notes);
  Window file_;
  ReadNotes notes_;
  std::vector<Place> places_;
};
