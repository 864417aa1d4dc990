#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d88_builder.h"

namespace d88test {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
      path_ = base / ("tavik-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void writeFile(const std::string& path, const Bytes& bytes) {
  if (!writeBytes(path, bytes)) std::abort();
}

// Writes the files into dir as STEM0.d88, STEM1.d88, ... and returns their paths.
inline std::vector<std::string> writeFiles(const TempDir& dir, const std::string& stem,
                                           const std::vector<Bytes>& files) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir.file(stem + std::to_string(i) + ".d88"));
    writeFile(paths.back(), files[i]);
  }
  return paths;
}

// No file a test reads is larger: a read that goes on past it (a device such as /dev/full left
// where a file should stand, or a runaway program's output) stops there, one byte more, and fails
// any comparison.
inline constexpr std::size_t kReadLimit = 64u << 20;

// The bytes of the file, at most kReadLimit + 1 of them. A FIFO without a writer reads as empty
// instead of waiting.
inline Bytes readFile(const std::string& path) {
  Bytes bytes;
  const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return bytes;
  constexpr std::size_t kChunk = 1 << 16;
  while (bytes.size() <= kReadLimit) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kChunk);
    const ssize_t got = ::read(file, bytes.data() + at, std::min(kChunk, kReadLimit + 1 - at));
    if (got < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) break;
  }
  ::close(file);
  return bytes;
}

inline std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') {
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  return quoted + "'";
}

// The names of the entries of a folder, sorted.
inline std::vector<std::string> listFolder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A Windows build writes its console streams in text mode: every line ends in CR LF there.
inline std::string withLineFeeds(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// True when the programs under test are Windows builds (run under an emulator).
inline bool testingWindowsBuild() {
  return std::getenv("TAVIK_CONSOLE_CRLF") != nullptr;
}

// The command that starts a program: the environment variable's value when it is set (a
// cross-built program under an emulator, say), otherwise the program of this build.
inline std::string programCommand(const char* variable, const char* builtPath) {
  if (const char* command = std::getenv(variable)) return command;
  return shellQuote(builtPath);
}

// The command, to run with the locale's environment variables as given (none but those): the
// C locale unless told otherwise. A Windows build keeps the environment's locale, which the
// emulator needs to map file names.
inline std::string withLocale(const std::string& command,
                              const std::string& environment = "LC_ALL=C") {
  if (testingWindowsBuild()) return command;
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANG " + environment + " " +
         command;
}

// How a run's standard output and error are kept.
enum class Streams {
  kApart,
  // Both in out, as 2>&1 gives them, in the order they were written.
  kTogether,
};

// Runs a program as a process in the folder workDir, standard input read from the file
// standardInput; its standard output and error are kept apart from the files it writes there. A
// POSIX build runs with the environment's assignments given, the C locale (whose messages are the
// CP932 bytes) unless told otherwise; a Windows build keeps the environment's locale, which the
// emulator needs for file names. With TAVIK_CONSOLE_CRLF set (a Windows build) the CR LF line
// ends are read as line feeds.
inline RunResult runProgram(const std::string& programCommand, const std::string& workDir,
                            const std::vector<std::string>& args, Streams streams = Streams::kApart,
                            const std::string& environment = "LC_ALL=C",
                            const std::string& standardInput = "/dev/null") {
  TempDir io;
  std::string command =
      "cd " + shellQuote(workDir) + " && " + withLocale(programCommand, environment);
  for (const std::string& arg : args) command += " " + shellQuote(arg);
  command += " <" + shellQuote(standardInput) + " >" + shellQuote(io.file("out")) +
             (streams == Streams::kTogether ? " 2>&1" : " 2>" + shellQuote(io.file("err")));
  const int raw = std::system(command.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = asText(readFile(io.file("out")));
  result.err = asText(readFile(io.file("err")));
  if (testingWindowsBuild()) {
    result.out = withLineFeeds(result.out);
    result.err = withLineFeeds(result.err);
  }
  return result;
}

// Reads what the child pid writes to descriptor (a pipe, or a terminal's master) until the child
// is gone, then closes descriptor and returns the child's exit status, -1 when it did not exit.
// A child that writes more than kReadLimit bytes, or is still there after 30 s, is stopped:
// *stopped then says so.
inline int readUntilExit(int descriptor, pid_t pid, std::string* out, bool* stopped) {
  *stopped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait = {descriptor, POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) == 0) {
      *stopped = true;
      break;
    }
    // A read on a terminal's master fails with EIO once the child and its terminal are gone.
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got > 0) {
      out->append(chunk, static_cast<std::size_t>(got));
      if (out->size() > kReadLimit) {
        *stopped = true;
        break;
      }
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (*stopped) kill(pid, SIGKILL);
  close(descriptor);
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// What a terminal shows, and what a file receives, when one or both of a program's streams are a
// pseudo-terminal; the locale is LC_ALL's, and no other locale variable is set.
struct TerminalRun {
  int status = -1;
  std::string terminal;
  std::string file;
};

inline TerminalRun runProgramOnTerminal(const char* program, const std::string& workDir,
                                        const std::vector<std::string>& args, const char* locale,
                                        bool stdoutOnTerminal, bool stderrOnTerminal,
                                        const std::string& standardInput = "") {
  TempDir io;
  const std::string filePath = io.file("redirected");
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    const int file = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || chdir(workDir.c_str()) != 0) _exit(120);
    if (!stdoutOnTerminal) dup2(file, STDOUT_FILENO);
    if (!stderrOnTerminal) dup2(file, STDERR_FILENO);
    if (!standardInput.empty()) {
      const int in = ::open(standardInput.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(122);
    }
    for (const char* variable : {"LANGUAGE", "LC_MESSAGES", "LC_CTYPE", "LANG"}) {
      unsetenv(variable);
    }
    setenv("LC_ALL", locale, 1);
    execv(program, pointers.data());
    _exit(121);
  }
  TerminalRun run;
  bool stopped = false;
  run.status = readUntilExit(master, pid, &run.terminal, &stopped);
  // The terminal turns every line feed into CR LF.
  run.terminal = withLineFeeds(run.terminal);
  run.file = asText(readFile(filePath));
  return run;
}

}  // namespace d88test
