#pragma once

#include <string>
#include <vector>

// The command-line rules of both programs: an argument that starts with "-" and is more than
// "-" is an option, until "--", after which every argument is a file. "-" alone is a file, the
// standard input.
struct CommandLine {
  // In the order given.
  std::vector<std::string> options;
  std::vector<std::string> files;
};

CommandLine splitCommandLine(int argc, char** argv);

// True when "-", the standard input, stands among the files more than once: it can be read once.
bool readsStandardInputTwice(const CommandLine& line);

// True when path is "-" or one of the system's names for the standard input (/dev/stdin,
// /dev/fd/0, /proc/self/fd/0), however its slashes and "." parts are written: opened by name, it
// gives whatever the standard input is, a regular file included.
bool namesStandardInput(const std::string& path);
