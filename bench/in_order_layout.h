#pragma once

#include <cstdint>

#include "extraction_plans.h"

// The in-order layout that make_test_set writes, the only one the yardsticks know: images of equal
// size, each of 80 tracks of 16 sectors of 256 bytes stored in the order of R. A run's sectors
// then stand one after another in the file, so the yardsticks find them by arithmetic alone.

inline constexpr std::int64_t kSectorBytes = 256;
inline constexpr std::int64_t kSectorsPerTrack = 16;
inline constexpr std::int64_t kStoredSector = kSectorHeaderSize + kSectorBytes;
inline constexpr std::int64_t kImageBytes =
    kImageHeaderSize + 80 * kSectorsPerTrack * kStoredSector;

// Offset in the file of the data of the k-th sector of a run that starts at (track, r) of image.
constexpr std::int64_t sectorDataOffset(std::int64_t image, int track, int r, int k = 0) {
  return image * kImageBytes + kImageHeaderSize +
         (track * kSectorsPerTrack + r - 1 + k) * kStoredSector + kSectorHeaderSize;
}

// Offset of the disk id: the last byte of the first sector.
constexpr std::int64_t diskIdOffset(std::int64_t image) {
  return sectorDataOffset(image, 0, 1) + kDiskIdOffset;
}
