// Times commands as whole processes, in turn, each in a folder of its own, and prints one line:
// the median wall seconds of each command, then A's peak resident set in KiB (the largest of its
// runs) and the bytes A read with read system calls (its rchar, the median).
//
//   bench_timer RUNS -- DIR_A COMMAND_A ... [::: DIR_B COMMAND_B ...] ...
//
// Each turn starts one command further on (A B C, B C A, C A B, ...), so that no command always
// follows the same one: a command run right after one that reads a large input finds the caches
// and the CPU's state that one left.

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
  if (argc < 5 || std::strcmp(argv[2], "--") != 0) {
    std::fputs("usage: bench_timer RUNS -- DIR_A COMMAND_A ... [::: DIR_B COMMAND_B ...] ...\n",
               stderr);
    return 1;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<std::string> dirs;
  std::vector<std::vector<char*>> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) continue;
    if (i == 3 || std::strcmp(argv[i - 1], ":::") == 0) {
      char* real = realpath(argv[i], nullptr);
      if (real == nullptr) {
        std::perror(argv[i]);
        return 1;
      }
      dirs.emplace_back(real);
      std::free(real);
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(argv[i]);
  }
  for (auto& command : commands) {
    if (command.empty()) {
      std::fputs("bench_timer: a folder without a command\n", stderr);
      return 1;
    }
    command.push_back(nullptr);
  }
  const std::size_t count = commands.size();

  std::vector<std::vector<double>> seconds(count);
  std::vector<long> rss;
  std::vector<long long> bytes;
  for (int warmup = 0; warmup < 2; ++warmup) {
    for (std::size_t c = 0; c < count; ++c) runOnce(dirs[c], commands[c]);
  }
  for (int run = 0; run < runs; ++run) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t c = (static_cast<std::size_t>(run) + k) % count;
      const Sample sample = runOnce(dirs[c], commands[c]);
      seconds[c].push_back(sample.seconds);
      if (c == 0) {
        rss.push_back(sample.maxRssKiB);
        bytes.push_back(sample.bytesRead);
      }
    }
  }
  for (const auto& times : seconds) std::printf("%.6f ", median(times));
  std::printf("%ld %lld\n", *std::max_element(rss.begin(), rss.end()), median(bytes));
  return 0;
}
