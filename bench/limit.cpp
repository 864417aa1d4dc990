// The physical limit of the job, a yardstick and not a tool: per image of every file one read of
// its disk id, then per planned file of every recognised image one read of the span of its
// sectors with their headers (tavik reads every copy of every planned sector), of which the last
// sector whose header records its own R and no flag is kept, and at the end, for each disk found,
// open, one write, close of each of its files. The offsets are those of the in-order layout, so it
// parses nothing but the R and flag bytes of the headers it reads anyway.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "in_order_layout.h"
#include "set_plan.h"

namespace {

std::uint8_t g_span[kBufferSize];
// The bytes chosen for the files of the set, each file's sectors after the one before, and
// whether each disk was found.
std::uint8_t g_files[kSetSectorCount * kPlanSectorBytes];
bool g_found[kDiskCount];

std::uint8_t* fileBytes(int index) {
  return g_files + firstSectorOfFile(index) * kPlanSectorBytes;
}

bool readRun(int input, std::int64_t image, const FileCut& file, std::uint8_t* chosen) {
  const int sectors = file.size / static_cast<int>(kSectorBytes);
  // From the first sector's header to the last one's end.
  const std::int64_t span = sectors * kStoredSector;
  if (::pread(input, g_span, static_cast<std::size_t>(span),
              sectorDataOffset(image, file.track, file.r) - kSectorHeaderSize) != span) {
    return false;
  }
  for (int k = 0; k < sectors; ++k) {
    const std::uint8_t* header = g_span + k * kStoredSector;
    const int r = (file.r - 1 + k) % static_cast<int>(kSectorsPerTrack) + 1;
    if (SectorHeader::R::get(header) == r && SectorHeader::Status::get(header) == kStatusNormal &&
        SectorHeader::Deleted::get(header) == 0) {
      std::memcpy(chosen + k * kSectorBytes, header + kSectorHeaderSize, kSectorBytes);
    }
  }
  return true;
}

bool writeFile(const FileCut& file, const std::uint8_t* bytes) {
  const int fd = ::open(file.name, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, static_cast<std::size_t>(file.size)) == file.size &&
                       ::ftruncate(fd, file.size) == 0;
  return ::close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  bool ok = true;
  for (int arg = 1; arg < argc; ++arg) {
    const int input = ::open(argv[arg], O_RDONLY);
    if (input < 0) return 1;
    std::vector<std::uint8_t> ids;
    std::uint8_t id = 0;
    for (std::int64_t image = 0; ::pread(input, &id, 1, diskIdOffset(image)) == 1; ++image) {
      ids.push_back(id);
    }
    for (std::int64_t image = 0; image < static_cast<std::int64_t>(ids.size()); ++image) {
      const int disk = ids[static_cast<std::size_t>(image)];
      if (disk >= kDiskCount) continue;
      g_found[disk] = true;
      int index = firstFileOfDisk(disk);
      for (const FileCut& file : planFor(disk)) {
        ok = readRun(input, image, file, fileBytes(index++)) && ok;
      }
    }
    ok = ::close(input) == 0 && ok;
  }
  for (int disk = 0; disk < kDiskCount; ++disk) {
    if (!g_found[disk]) continue;
    int index = firstFileOfDisk(disk);
    for (const FileCut& file : planFor(disk)) ok = writeFile(file, fileBytes(index++)) && ok;
  }
  return ok ? 0 : 2;
}
