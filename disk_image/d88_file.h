#pragma once

#include <cstdint>
#include <cstdio>

#include "little_endian.h"

// D88 layout, as far as the reader uses it. All integers are little-endian.
//
// Image header (kImageHeaderSize bytes, at the start of every image):
//   0x00  16  disk name, NUL-terminated when shorter than 16
//   0x1B   1  media type
//   0x1C   4  disk size: the whole image, this header included
//   0x20 656  track table: 164 offsets of a track's first sector header, from the image start;
//             0 means the track is absent
// Sector header (kSectorHeaderSize bytes, followed at once by the sector data):
//   0x00   4  C, H, R, N: the sector's recorded ID
//   0x04   2  number of sectors in this track
//   0x0E   2  data size: bytes of sector data after this header

// Bytes of an image header.
inline constexpr int kImageHeaderSize = 0x2B0;
// Offset and length of the disk name in the image header.
inline constexpr int kDiskNameOffset = 0x00;
inline constexpr int kDiskNameLength = 16;
// Offset of the media-type byte in the image header.
inline constexpr int kMediaTypeOffset = 0x1B;
// Offset of the 32-bit disk size in the image header.
inline constexpr int kDiskSizeOffset = 0x1C;
// Offset of the track table in the image header.
inline constexpr int kTrackTableOffset = 0x20;
// Entries in the track table.
inline constexpr int kTrackCount = 164;
// Bytes of one track-table entry.
inline constexpr int kTrackEntrySize = 4;
// Images indexed in one file at most.
inline constexpr int kMaxImages = 64;

// Bytes of a sector header.
inline constexpr int kSectorHeaderSize = 16;
// Offsets of the four ID bytes in the sector header.
inline constexpr int kSectorCOffset = 0x00;
inline constexpr int kSectorHOffset = 0x01;
inline constexpr int kSectorROffset = 0x02;
inline constexpr int kSectorNOffset = 0x03;
// Offset of the 16-bit sector count of the track in the sector header.
inline constexpr int kSectorCountOffset = 0x04;
// Offset of the 16-bit data size in the sector header.
inline constexpr int kSectorDataSizeOffset = 0x0E;
// Bytes of one sector ID (C, H, R, N) as listSectorIds writes it.
inline constexpr int kSectorIdSize = 4;
// Largest size code a read accepts: 128 << 23 still fits a signed 32-bit size.
inline constexpr int kMaxSizeCode = 23;
// Largest value of the 16-bit sector count: no header can mark a later sector as the last.
inline constexpr int kMaxSectorsPerTrack = 0xFFFF;

// One open D88 file: the start of each image in it, and the header of the selected image.
// Sectors are found by the ID recorded in their headers, never by position.
class D88File {
 public:
  D88File() = default;
  ~D88File();
  D88File(const D88File&) = delete;
  D88File& operator=(const D88File&) = delete;

  // Opens and indexes the file at path; a null path closes the file instead.
  bool open(const char* path);
  int imageCount() const { return imageCount_; }
  // Makes image index (0-based, file order) the selected one by reading its header.
  bool selectImage(int index);
  // The selected image's name: at most 16 characters, always NUL-terminated.
  const char* diskName() const { return diskName_; }
  // The selected image's media-type byte, or -1 when none is selected.
  int mediaType() const { return mediaType_; }

  // Sector numbers of a track as readSectors counts them.
  void setSectorRange(int first, int last);
  // Reads at most maxBytes of the data of sector (c, h, r, n) of the track; returns the bytes
  // delivered into dest.
  int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxBytes);
  // Reads totalBytes from consecutive sectors of size 128 << n, going on to the next track after
  // the last sector number; returns the bytes delivered by complete chunks.
  int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int totalBytes);
  // Writes C, H, R, N of each sector of the track, in track order; returns the bytes written.
  int listSectorIds(int track, std::uint8_t* out, int capacity);

 private:
  static constexpr int kWindowSize = 32 * 1024;

  void close();
  void resetSelection();
  bool trackStart(int track, std::int64_t* start) const;
  int readAt(std::int64_t offset, std::uint8_t* dest, int count);
  int readDirect(std::int64_t offset, std::uint8_t* dest, int count);

  std::FILE* file_ = nullptr;
  int imageCount_ = 0;
  int firstSector_ = 1;
  int lastSector_ = 16;
  std::int32_t imageOffsets_[kMaxImages] = {};
  std::int32_t diskSize_ = 0;
  std::int32_t selectedOffset_ = 0;
  std::int32_t trackTable_[kTrackCount] = {};
  int mediaType_ = -1;
  char diskName_[kDiskNameLength + 1] = {};

  // The file is read through one window, so that walking a track's 16-byte headers costs one
  // read of the file instead of a seek and a read for every header.
  std::uint8_t window_[kWindowSize] = {};
  std::int64_t windowStart_ = 0;
  int windowLength_ = 0;
};
