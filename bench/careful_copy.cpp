// A careful copy: each input read whole, written to a temporary file beside its target, flushed
// to the disk and renamed over the target. The yardstick for tavik --put, which does that and
// puts files back on the way.
//
//   bench_careful_copy INPUT TARGET
//   bench_careful_copy --into FOLDER INPUT...
//
// With --into, each input is copied to FOLDER under its own file name, and the copies are
// flushed together (one syncfs) before they are renamed: the least that copies which appear
// whole or not at all cost for many small files.

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

char g_piece[1 << 20];

// Copies input to temporary, flushed to the disk on its own when flush is set.
bool copyBytes(const char* input, const std::string& temporary, bool flush) {
  const int in = ::open(input, O_RDONLY);
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return false;
  ssize_t got = 0;
  while ((got = ::read(in, g_piece, sizeof g_piece)) > 0) {
    if (::write(out, g_piece, static_cast<size_t>(got)) != got) return false;
  }
  return got == 0 && (!flush || ::fsync(out) == 0) && ::close(out) == 0 && ::close(in) == 0;
}

std::string baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "--into") == 0) {
    const std::string folder = argv[2];
    std::vector<std::string> targets;
    for (int i = 3; i < argc; ++i) {
      targets.push_back(folder + "/" + baseName(argv[i]));
      if (!copyBytes(argv[i], targets.back() + ".copy", false)) return 1;
    }
    const int where = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (where < 0 || ::syncfs(where) != 0 || ::close(where) != 0) return 1;
    for (const std::string& target : targets) {
      if (::rename((target + ".copy").c_str(), target.c_str()) != 0) return 1;
    }
    return 0;
  }
  if (argc != 3) return 1;
  const std::string temporary = std::string(argv[2]) + ".copy";
  return copyBytes(argv[1], temporary, true) && ::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
