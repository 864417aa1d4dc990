// One plain read of the whole file, in 1 MiB pieces into one buffer: the floor for a program that
// must look at every byte of its input, as tavik-info does.

#include <fcntl.h>
#include <unistd.h>

namespace {

char g_piece[1 << 20];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t got = 0;
  while ((got = ::read(fd, g_piece, sizeof g_piece)) > 0) {
  }
  return got == 0 && ::close(fd) == 0 ? 0 : 1;
}
