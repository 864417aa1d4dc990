#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "set_plan.h"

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

// Writes the file name from a run's sectors, whose data stand from firstData on as the file holds
// them (a header between each two): gathered into one buffer, then one open, write and close.
inline bool writeRunFile(const char* name, const std::uint8_t* firstData, int size) {
  static std::uint8_t gathered[kBufferSize];
  for (int done = 0; done < size; done += static_cast<int>(kSectorBytes)) {
    std::memcpy(gathered + done, firstData + done / kSectorBytes * kStoredSector, kSectorBytes);
  }
  const int fd = ::open(name, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, gathered, static_cast<std::size_t>(size)) == size && ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && written;
}
