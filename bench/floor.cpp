// The least work of any extractor for the same output: one read of the whole input, then every
// planned file written from the fixed offsets of an in-order layout (images of equal size, tracks
// of 16 sectors of 256 bytes stored in order). No parsing, no search; the only byte it looks at
// is each image's disk id.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "extraction_plans.h"

namespace {

constexpr long kSectorBytes = 256;
constexpr long kSectorsPerTrack = 16;
constexpr long kStoredSector = kSectorHeaderSize + kSectorBytes;
constexpr long kTrackBytes = kSectorsPerTrack * kStoredSector;
constexpr long kImageBytes = kImageHeaderSize + 80 * kTrackBytes;

const std::uint8_t* g_input = nullptr;
std::uint8_t g_file[kBufferSize];

const std::uint8_t* sectorData(long image, long track, long r) {
  return g_input + image * kImageBytes + kImageHeaderSize + track * kTrackBytes +
         (r - 1) * kStoredSector + kSectorHeaderSize;
}

bool writeRun(const char* name, long image, long track, long r, long size) {
  for (long done = 0; done < size; done += kSectorBytes) {
    const std::uint8_t* from = sectorData(image, track, r);
    std::memcpy(g_file + done, from, kSectorBytes);
    if (++r > kSectorsPerTrack) {
      r = 1;
      ++track;
    }
  }
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, g_file, static_cast<std::size_t>(size)) == size;
  return ::close(fd) == 0 && written;
}

template <std::size_t Count>
bool writeCuts(long image, const FileCut (&cuts)[Count]) {
  bool ok = true;
  for (const FileCut& cut : cuts) ok = writeRun(cut.name, image, cut.track, cut.r, cut.size) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  std::vector<std::uint8_t> input(static_cast<std::size_t>(st.st_size));
  if (::read(fd, input.data(), input.size()) != st.st_size || ::close(fd) != 0) return 1;
  g_input = input.data();

  bool ok = true;
  for (long image = 0; (image + 1) * kImageBytes <= st.st_size; ++image) {
    const int id = sectorData(image, 0, 1)[kSectorBytes - 1];
    if (id == kGameDiskId) {
      ok = writeCuts(image, kGameDiskCuts) && ok;
    } else if (id == kProgramDiskId) {
      ok = writeCuts(image, kProgramDiskCuts) && ok;
    } else if (id < kProgramDiskId) {
      const DataDiskLayout& layout = kDataDiskLayouts[id - 1];
      const long first = layout.positionCode >> 4;
      const long firstR = (layout.positionCode & 0xF) + 1;
      for (int j = 0; j < layout.fileCount; ++j) {
        char name[16];
        std::snprintf(name, sizeof name, "MUS%1d%02d", id, j);
        const long index = first * kSectorsPerTrack + firstR - 1 + 3L * j;
        ok = writeRun(name, image, index / kSectorsPerTrack, index % kSectorsPerTrack + 1,
                      kDataDiskFileSize) &&
             ok;
      }
    }
  }
  return ok ? 0 : 2;
}
