// One plain read of each file given, whole, in 1 MiB pieces into one buffer: the floor for a
// program that must look at every byte of its input, as tavik-info does.

#include <fcntl.h>
#include <unistd.h>

namespace {

char g_piece[1 << 20];

bool readWhole(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  ssize_t got = 0;
  while ((got = ::read(fd, g_piece, sizeof g_piece)) > 0) {
  }
  return ::close(fd) == 0 && got == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = readWhole(argv[i]) && ok;
  return ok ? 0 : 1;
}
