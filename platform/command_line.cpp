/*
 * Sorts arguments into options and files, leaving option names unchecked, and recognises paths
 * that mean standard input.
 */
#include "command_line.h"

#include <algorithm>

CommandLine splitCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is too short to be an option, so it counts as a file; after "--", even "-o" does.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      line.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else {
      line.options.push_back(arg);
    }
  }
  return line;
}

bool readsStandardInputTwice(const CommandLine& line) {
  int standardInputs = 0;
  for (const std::string& file : line.files) standardInputs += file == "-" ? 1 : 0;
  return standardInputs > 1;
}

bool namesStandardInput(const std::string& path) {
  if (path == "-") return true;
  if (path.empty() || path[0] != '/') return false;
  std::string plain;
  std::size_t at = 0;
  while (at < path.size()) {
    // With no further slash, min turns npos into the path's size, so the last part ends the loop.
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    // "//dev/./stdin" becomes "/dev/stdin"; ".." and links are not resolved.
    if (!part.empty() && part != ".") plain += "/" + part;
    at = end + 1;
  }
  for (const char* name :
       {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0", "/proc/thread-self/fd/0"}) {
    if (plain == name) return true;
  }
  return false;
}
