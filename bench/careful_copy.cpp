// A careful copy of one file: read whole, written to a temporary file beside the target, flushed
// to the disk and renamed over the target. The yardstick for tavik --put, which does that and
// puts files back on the way.
//
//   bench_careful_copy INPUT TARGET

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {

char g_piece[1 << 20];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const std::string temporary = std::string(argv[2]) + ".copy";
  const int in = ::open(argv[1], O_RDONLY);
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  ssize_t got = 0;
  while ((got = ::read(in, g_piece, sizeof g_piece)) > 0) {
    if (::write(out, g_piece, static_cast<size_t>(got)) != got) return 1;
  }
  if (got < 0 || ::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) return 1;
  return ::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
