// The least work of any extractor that reads its whole input: one read of the whole file, then
// every planned file written from the fixed offsets of the in-order layout. No parsing, no
// search; the only byte it looks at is each image's disk id.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "extraction_plans.h"
#include "in_order_layout.h"

namespace {

std::uint8_t g_file[kBufferSize];

bool writeRun(const std::uint8_t* input, std::int64_t image, const PlannedFile& file) {
  const int sectors = file.size / static_cast<int>(kSectorBytes);
  for (int k = 0; k < sectors; ++k) {
    std::memcpy(g_file + k * kSectorBytes, input + sectorDataOffset(image, file.track, file.r, k),
                kSectorBytes);
  }
  const int fd = ::open(file.name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, g_file, static_cast<std::size_t>(file.size)) == file.size;
  return ::close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  std::vector<std::uint8_t> input(static_cast<std::size_t>(st.st_size));
  if (::read(fd, input.data(), input.size()) != st.st_size || ::close(fd) != 0) return 1;

  bool ok = true;
  for (std::int64_t image = 0; (image + 1) * kImageBytes <= st.st_size; ++image) {
    for (const PlannedFile& file : planFor(input[diskIdOffset(image)])) {
      ok = writeRun(input.data(), image, file) && ok;
    }
  }
  return ok ? 0 : 2;
}
