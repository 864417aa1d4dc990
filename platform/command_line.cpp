/*
 * Sorts arguments into options and files in one pass, each list keeping its order.
 */
#include "command_line.h"

CommandLine splitCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The size test sends both "-" and an empty argument to the files, before arg[0] is looked at.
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
