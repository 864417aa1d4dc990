// Times two commands as whole processes, in turn (A B A B ...), each in a folder of its own, and
// prints one line of medians: wall seconds of A and B, A's peak resident set in KiB and the bytes
// A read with read system calls (its rchar).
//
//   bench_timer RUNS DIR_A DIR_B -- COMMAND_A ... [::: COMMAND_B ...]
//
// Without COMMAND_B only A is run, and B's figure is printed as 0.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double seconds = 0;
  long maxRssKiB = 0;
  long long bytesRead = 0;
};

long long readChars(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

Sample runOnce(const std::string& dir, std::vector<char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  siginfo_t info{};
  // Wait without reaping, so that the finished process's I/O counters can still be read.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) std::exit(1);
  const auto end = std::chrono::steady_clock::now();
  Sample sample;
  sample.bytesRead = readChars(pid);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  sample.seconds = std::chrono::duration<double>(end - start).count();
  sample.maxRssKiB = usage.ru_maxrss;
  return sample;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
    std::fputs("usage: bench_timer RUNS DIR_A DIR_B -- COMMAND_A ... [::: COMMAND_B ...]\n",
               stderr);
    return 1;
  }
  const int runs = std::atoi(argv[1]);
  std::string dirs[2];
  for (int d = 0; d < 2; ++d) {
    char* real = realpath(argv[2 + d], nullptr);
    if (real == nullptr) {
      std::perror(argv[2 + d]);
      return 1;
    }
    dirs[d] = real;
    std::free(real);
  }
  std::vector<char*> commands[2];
  int which = 0;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) {
      which = 1;
      continue;
    }
    commands[which].push_back(argv[i]);
  }
  const int count = commands[1].empty() ? 1 : 2;
  for (auto& command : commands) command.push_back(nullptr);

  std::vector<double> seconds[2];
  std::vector<long> rss;
  std::vector<long long> bytes;
  for (int warmup = 0; warmup < 2; ++warmup) {
    for (int c = 0; c < count; ++c) runOnce(dirs[c], commands[c]);
  }
  for (int run = 0; run < runs; ++run) {
    for (int c = 0; c < count; ++c) {
      const Sample sample = runOnce(dirs[c], commands[c]);
      seconds[c].push_back(sample.seconds);
      if (c == 0) {
        rss.push_back(sample.maxRssKiB);
        bytes.push_back(sample.bytesRead);
      }
    }
  }
  std::printf("%.6f %.6f %ld %lld\n", median(seconds[0]), count == 2 ? median(seconds[1]) : 0.0,
              *std::max_element(rss.begin(), rss.end()), median(bytes));
  return 0;
}
