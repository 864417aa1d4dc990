#pragma once

// Builds D88 images in memory, for the tests, the fuzz seeds, the benchmark inputs and the demo.
// Every field can be set to a value a real image would never hold.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "d88_file.h"

namespace d88test {

using Bytes = std::vector<std::uint8_t>;

struct Sector {
  int c = 0;
  int h = 0;
  int r = 1;
  int n = 1;
  Bytes data;
  // Sector count recorded in the header; -1 records the number of sectors the track holds.
  int count = -1;
  // Data size recorded in the header; -1 records data.size().
  int dataSize = -1;
  int density = kDoubleDensity;
  int deletedMark = 0;
  int status = kStatusNormal;
};

struct Image {
  // Raw bytes of the 16-byte name field; longer names spill into the bytes after it.
  std::string name;
  std::uint8_t mediaType = 0;
  std::uint8_t writeProtect = 0;
  // Tracks by index, stored in the file in index order.
  std::map<int, std::vector<Sector>> tracks;
  // Replaces the disk size the builder works out (the whole image).
  bool overrideDiskSize = false;
  std::int64_t diskSize = 0;
  // Replaces track-table entries.
  std::map<int, std::int64_t> trackEntries;
};

inline void putLe16(Bytes& bytes, std::size_t at, std::int64_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putLe32(Bytes& bytes, std::size_t at, std::int64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline Bytes buildImage(const Image& image) {
  using Table = ImageHeader::TrackTable;
  Bytes bytes(kImageHeaderSize, 0);
  for (std::size_t i = 0; i < image.name.size() && i < Table::kOffset; ++i) {
    bytes[ImageHeader::Name::kOffset + i] = static_cast<std::uint8_t>(image.name[i]);
  }
  ImageHeader::MediaType::put(bytes.data(), image.mediaType);
  ImageHeader::WriteProtect::put(bytes.data(), image.writeProtect);
  for (const auto& [track, sectors] : image.tracks) {
    Table::put(bytes.data(), track, static_cast<std::int64_t>(bytes.size()));
    for (const Sector& sector : sectors) {
      SectorHeader fields;
      fields.c = sector.c;
      fields.h = sector.h;
      fields.r = sector.r;
      fields.n = sector.n;
      fields.sectorCount = sector.count >= 0 ? sector.count : static_cast<int>(sectors.size());
      fields.density = sector.density;
      fields.deletedMark = sector.deletedMark;
      fields.status = sector.status;
      fields.dataSize =
          sector.dataSize >= 0 ? sector.dataSize : static_cast<int>(sector.data.size());
      Bytes header(kSectorHeaderSize, 0);
      fields.encode(header.data());
      bytes.insert(bytes.end(), header.begin(), header.end());
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  for (const auto& [track, entry] : image.trackEntries) Table::put(bytes.data(), track, entry);
  ImageHeader::DiskSize::put(bytes.data(), image.overrideDiskSize
                                               ? image.diskSize
                                               : static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Where buildImage puts the data of each sector, by track and R: the offset of its first byte in
// the image's bytes, worked out from the layout alone (no track entry replaced).
inline std::map<std::pair<int, int>, std::int64_t> dataOffsets(const Image& image) {
  std::map<std::pair<int, int>, std::int64_t> offsets;
  std::int64_t at = kImageHeaderSize;
  for (const auto& [track, sectors] : image.tracks) {
    for (const Sector& sector : sectors) {
      offsets[{track, sector.r}] = at + kSectorHeaderSize;
      at += kSectorHeaderSize + static_cast<std::int64_t>(sector.data.size());
    }
  }
  return offsets;
}

// C, H, R, N of each sector of the selected image's track, in track order.
inline Bytes sectorIds(D88File& file, int track) {
  std::vector<SectorHeader> headers(static_cast<std::size_t>(file.listSectors(track, nullptr, 0)));
  const int listed = file.listSectors(track, headers.data(), static_cast<int>(headers.size()));
  headers.resize(std::min(headers.size(), static_cast<std::size_t>(listed)));
  Bytes ids;
  for (const SectorHeader& header : headers) {
    for (const int byte : {header.c, header.h, header.r, header.n}) {
      ids.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  return ids;
}

// Writes size bytes to a new file at path; false when creating, writing or closing it failed.
inline bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

inline bool writeBytes(const std::string& path, const Bytes& bytes) {
  return writeBytes(path, bytes.data(), bytes.size());
}

inline Bytes concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The 2D geometry of the disks of the set: 40 cylinders, 2 heads, 16 sectors of 256 bytes.
inline constexpr int kDiskTracks = 80;
inline constexpr int kDiskSectors = 16;
inline constexpr int kDiskSectorSize = 256;

// The order in which an interleaving formatter stores the sectors R 1 to 16 of a track.
inline constexpr int kInterleave[kDiskSectors] = {1, 14, 11, 8,  5,  2,  15, 12,
                                                  9, 6,  3,  16, 13, 10, 7,  4};

// 256 bytes that belong to this sector of this disk alone: no two sectors of any disk tag are
// alike, so a file holding a wrong sector cannot pass a comparison.
inline Bytes sectorBytes(int diskTag, int track, int r) {
  Bytes data(kDiskSectorSize);
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(diskTag * 65536 + track * 256 + r);
  for (int i = 0; i < kDiskSectorSize; ++i) {
    state = state * 1664525u + 1013904223u;
    data[i] = static_cast<std::uint8_t>(state >> 24);
  }
  data[0] = static_cast<std::uint8_t>(diskTag);
  data[1] = static_cast<std::uint8_t>(track);
  data[2] = static_cast<std::uint8_t>(r);
  return data;
}

// The data the sector R 1 of track 0 must hold for a disk with this id byte.
inline Bytes idSectorBytes(int diskTag, int diskId) {
  Bytes data = sectorBytes(diskTag, 0, 1);
  data[kDiskSectorSize - 1] = static_cast<std::uint8_t>(diskId);
  return data;
}

// A full 2D disk whose sector data comes from sectorBytes(diskTag, ...), with diskId in byte 255
// of its first sector.
inline Image setDisk(int diskTag, int diskId, bool interleaved = false) {
  Image image;
  image.name = "DISK" + std::to_string(diskTag);
  for (int track = 0; track < kDiskTracks; ++track) {
    std::vector<Sector>& sectors = image.tracks[track];
    for (int i = 0; i < kDiskSectors; ++i) {
      const int r = interleaved ? kInterleave[i] : i + 1;
      Sector sector;
      sector.c = track / 2;
      sector.h = track % 2;
      sector.r = r;
      sector.data =
          (track == 0 && r == 1) ? idSectorBytes(diskTag, diskId) : sectorBytes(diskTag, track, r);
      sectors.push_back(sector);
    }
  }
  return image;
}

}  // namespace d88test
