#pragma once

#include <cstdint>

#include "little_endian.h"

// The D88 format: where each field of an image header and of a sector header stands, and what
// its values mean. All integers are little-endian; every field is read and written through its
// type below.

// Bytes of an image header, at the start of every image.
inline constexpr int kImageHeaderSize = 0x2B0;
// Bytes of a sector header, followed at once by the sector's data.
inline constexpr int kSectorHeaderSize = 16;
// Entries in the track table.
inline constexpr int kTrackCount = 164;
// Bytes of the disk name.
inline constexpr int kDiskNameLength = 16;

// Write-protect value of a protected disk.
inline constexpr int kWriteProtected = 0x10;
// Media types: double-sided double density (2D), double-sided quad density (2DD), double-sided
// high density (2HD), single-sided double density (1D), single-sided quad density (1DD).
inline constexpr int kMedia2D = 0x00;
inline constexpr int kMedia2DD = 0x10;
inline constexpr int kMedia2HD = 0x20;
inline constexpr int kMedia1D = 0x30;
inline constexpr int kMedia1DD = 0x40;

// Density values of a sector header.
inline constexpr int kDoubleDensity = 0x00;
inline constexpr int kSingleDensity = 0x40;
// Deleted-data mark of a deleted sector.
inline constexpr int kDeletedDataMark = 0x10;
// FDC status codes the format knows.
inline constexpr int kStatusNormal = 0x00;
inline constexpr int kStatusDeletedData = 0x10;
inline constexpr int kStatusIdCrcError = 0xA0;
inline constexpr int kStatusDataCrcError = 0xB0;
inline constexpr int kStatusNoAddressMark = 0xE0;
inline constexpr int kStatusNoDataMark = 0xF0;
// Largest value of the 16-bit sector count: no header can mark a later sector as the last.
inline constexpr int kMaxSectorsPerTrack = 0xFFFF;

// The image header, its fields, and the values a reader takes from it.
struct ImageHeader {
  // Disk name, NUL-terminated when shorter than its 16 bytes.
  using Name = LeArray<0x00, std::uint8_t, kDiskNameLength>;
  // Write protect: kWriteProtected or 0.
  using WriteProtect = LeField<0x1A, std::uint8_t>;
  // Media type: kMedia2D, kMedia2DD, kMedia2HD, kMedia1D or kMedia1DD.
  using MediaType = LeField<0x1B, std::uint8_t>;
  // Disk size: the whole image, this header included.
  using DiskSize = LeField<0x1C, std::int32_t>;
  // Offset of each track's first sector header from the image start; 0 means the track is absent.
  using TrackTable = LeArray<0x20, std::int32_t, kTrackCount>;
  static_assert(TrackTable::kEnd <= kImageHeaderSize, "the table ends inside the header");

  // The name up to its first NUL, always NUL-terminated.
  char name[kDiskNameLength + 1] = {};
  int writeProtect = 0;
  int mediaType = -1;
  std::int32_t diskSize = 0;
  std::int32_t trackTable[kTrackCount] = {};

  // The kImageHeaderSize bytes at raw.
  static ImageHeader decode(const std::uint8_t* raw);
};

// One sector header as the image records it, and where the sector's data starts in the file.
struct SectorHeader {
  // The sector's recorded ID: cylinder, head, sector number and size code (128 << N bytes).
  using C = LeField<0x00, std::uint8_t>;
  using H = LeField<0x01, std::uint8_t>;
  using R = LeField<0x02, std::uint8_t>;
  using N = LeField<0x03, std::uint8_t>;
  // Number of sectors in this track.
  using Count = LeField<0x04, std::uint16_t>;
  // Density: kDoubleDensity or kSingleDensity.
  using Density = LeField<0x06, std::uint8_t>;
  // Deleted-data mark: kDeletedDataMark or 0.
  using Deleted = LeField<0x07, std::uint8_t>;
  // FDC status of the sector when it was imaged: kStatusNormal or an error code.
  using Status = LeField<0x08, std::uint8_t>;
  // Bytes of sector data after this header.
  using DataSize = LeField<0x0E, std::uint16_t>;
  static_assert(DataSize::kEnd == kSectorHeaderSize, "the data size ends the header");

  int c = 0;
  int h = 0;
  int r = 0;
  int n = 0;
  // Sectors in this track, as this header says.
  int sectorCount = 0;
  int density = 0;
  int deletedMark = 0;
  int status = 0;
  int dataSize = 0;
  // Where the data start in the file; no field of the header.
  std::int64_t dataOffset = 0;

  // The kSectorHeaderSize bytes at raw, whose data start at dataOffset.
  static SectorHeader decode(const std::uint8_t* raw, std::int64_t dataOffset) {
    SectorHeader header;
    header.c = C::get(raw);
    header.h = H::get(raw);
    header.r = R::get(raw);
    header.n = N::get(raw);
    header.sectorCount = Count::get(raw);
    header.density = Density::get(raw);
    header.deletedMark = Deleted::get(raw);
    header.status = Status::get(raw);
    header.dataSize = DataSize::get(raw);
    header.dataOffset = dataOffset;
    return header;
  }
  // Writes every field above into raw; the bytes between the status and the data size, which
  // the format leaves unused, stay as they are.
  void encode(std::uint8_t* raw) const {
    C::put(raw, c);
    H::put(raw, h);
    R::put(raw, r);
    N::put(raw, n);
    Count::put(raw, sectorCount);
    Density::put(raw, density);
    Deleted::put(raw, deletedMark);
    Status::put(raw, status);
    DataSize::put(raw, dataSize);
  }
};

// True for the media types above.
bool isKnownMediaType(int mediaType);

// True when the kImageHeaderSize bytes at header could start a D88 image: a known media type, a
// disk size of at least one header, and track entries that are 0 or lie within the disk size.
// Only the entries in front of the first track's data are looked at: some writers start the
// first track right after 160 entries, where entries 160 to 163 would be sector bytes.
bool isPlausibleImageHeader(const std::uint8_t* header);
