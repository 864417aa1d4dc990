// The least work of any extractor that reads its whole input: one read of the whole file, then
// the planned files of the last image of each id written from the fixed offsets of the in-order
// layout. No parsing, no search; the only byte it looks at is each image's disk id.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "in_order_layout.h"
#include "set_plan.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  std::vector<std::uint8_t> input(static_cast<std::size_t>(st.st_size));
  if (::read(fd, input.data(), input.size()) != st.st_size || ::close(fd) != 0) return 1;

  bool ok = true;
  std::int64_t last[kDiskCount] = {-1, -1, -1, -1, -1, -1};
  for (std::int64_t image = 0; (image + 1) * kImageBytes <= st.st_size; ++image) {
    const int id = input[diskIdOffset(image)];
    if (id < kDiskCount) last[id] = image;
  }
  for (int disk = 0; disk < kDiskCount; ++disk) {
    if (last[disk] < 0) continue;
    for (const FileCut& file : planFor(disk)) {
      const std::uint8_t* data = input.data() + sectorDataOffset(last[disk], file.track, file.r);
      ok = writeRunFile(file.name, data, file.size) && ok;
    }
  }
  return ok ? 0 : 2;
}
