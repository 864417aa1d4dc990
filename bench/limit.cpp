// The physical limit of the job, a yardstick and not a tool: per image one read of its disk id,
// then per planned file of every recognised image one read of the span of its sectors (tavik
// checks the runs of every image), and for the last image of each id, whose files are the ones
// left behind, open, one write, close. The offsets are those of the in-order layout, so it
// parses nothing and reads no byte it does not need.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "in_order_layout.h"
#include "set_plan.h"

namespace {

std::uint8_t g_span[kBufferSize];

bool cutRun(int input, std::int64_t image, const FileCut& file, bool write) {
  const int sectors = file.size / static_cast<int>(kSectorBytes);
  // From the first sector's data to the last one's end, with the headers between them.
  const std::int64_t span = sectors * kStoredSector - kSectorHeaderSize;
  if (::pread(input, g_span, static_cast<std::size_t>(span),
              sectorDataOffset(image, file.track, file.r)) != span) {
    return false;
  }
  return !write || writeRunFile(file.name, g_span, file.size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const int input = ::open(argv[1], O_RDONLY);
  if (input < 0) return 1;
  bool ok = true;
  std::vector<std::uint8_t> ids;
  std::int64_t last[kDiskCount] = {-1, -1, -1, -1, -1, -1};
  std::uint8_t id = 0;
  for (std::int64_t image = 0; ::pread(input, &id, 1, diskIdOffset(image)) == 1; ++image) {
    ids.push_back(id);
    if (id < kDiskCount) last[id] = image;
  }
  for (std::int64_t image = 0; image < static_cast<std::int64_t>(ids.size()); ++image) {
    const int disk = ids[static_cast<std::size_t>(image)];
    for (const FileCut& file : planFor(disk)) {
      ok = cutRun(input, image, file, disk < kDiskCount && last[disk] == image) && ok;
    }
  }
  return ::close(input) == 0 && ok ? 0 : 2;
}
