// The physical limit of the job, a yardstick and not a tool: per image of every file one read of
// its disk id; then per planned file of the last image of each id one read of the span of its
// sectors with their headers; then, in order, the same read from each earlier image of the id
// for the files that the last image does not hold whole and clean (only those can take an
// earlier copy), and last the last image's clean sectors over them. Of each copy the sectors
// whose header records their own R and no flag are kept. At the end, for each disk found, open,
// one write, close of each of its files. The offsets are those of the in-order layout, so it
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

// Reads the copy of the file's sectors in the image; clean tells whether every one was clean.
bool readRun(int input, std::int64_t image, const FileCut& file, std::uint8_t* chosen,
             bool* clean) {
  *clean = true;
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
    } else {
      *clean = false;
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
  std::vector<int> inputs;
  std::vector<std::vector<std::uint8_t>> ids;
  int lastInput[kDiskCount];
  std::int64_t lastImage[kDiskCount];
  for (int arg = 1; arg < argc; ++arg) {
    const int input = ::open(argv[arg], O_RDONLY);
    if (input < 0) return 1;
    inputs.push_back(input);
    ids.emplace_back();
    std::uint8_t id = 0;
    for (std::int64_t image = 0; ::pread(input, &id, 1, diskIdOffset(image)) == 1; ++image) {
      ids.back().push_back(id);
      if (id >= kDiskCount) continue;
      g_found[id] = true;
      lastInput[id] = input;
      lastImage[id] = image;
    }
  }
  std::vector<bool> clean(kSetFileCount, false);
  for (int disk = 0; disk < kDiskCount; ++disk) {
    if (!g_found[disk]) continue;
    int index = firstFileOfDisk(disk);
    for (const FileCut& file : planFor(disk)) {
      bool whole = false;
      ok = readRun(lastInput[disk], lastImage[disk], file, fileBytes(index), &whole) && ok;
      clean[static_cast<std::size_t>(index++)] = whole;
    }
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::int64_t image = 0; image < static_cast<std::int64_t>(ids[i].size()); ++image) {
      const int disk = ids[i][static_cast<std::size_t>(image)];
      if (disk >= kDiskCount || (inputs[i] == lastInput[disk] && image == lastImage[disk]))
        continue;
      int index = firstFileOfDisk(disk);
      for (const FileCut& file : planFor(disk)) {
        bool whole = false;
        if (!clean[static_cast<std::size_t>(index)]) {
          ok = readRun(inputs[i], image, file, fileBytes(index), &whole) && ok;
        }
        ++index;
      }
    }
  }
  for (int disk = 0; disk < kDiskCount; ++disk) {
    if (!g_found[disk]) continue;
    int index = firstFileOfDisk(disk);
    for (const FileCut& file : planFor(disk)) {
      bool whole = false;
      if (!clean[static_cast<std::size_t>(index)]) {
        ok = readRun(lastInput[disk], lastImage[disk], file, fileBytes(index), &whole) && ok;
      }
      ++index;
    }
  }
  for (const int input : inputs) ok = ::close(input) == 0 && ok;
  for (int disk = 0; disk < kDiskCount; ++disk) {
    if (!g_found[disk]) continue;
    int index = firstFileOfDisk(disk);
    for (const FileCut& file : planFor(disk)) ok = writeFile(file, fileBytes(index++)) && ok;
  }
  return ok ? 0 : 2;
}
