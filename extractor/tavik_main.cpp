#include "tavik_main.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "d88_file.h"
#include "exit_status.h"
#include "extractor.h"
#include "messages.h"
#include "summary.h"

int tavikMain(int argc, char** argv) {
  const CommandLine line = splitCommandLine(argc, argv);
  for (const std::string& option : line.options) {
    if (option == "-h" || option == "--help") {
      printMessage(stdout, &kUsageMessage);
      printMessage(stdout, &kHelpMessage);
      return kExitOk;
    }
    if (option == "--version") {
      printMessage(stdout, &kVersionMessage, TAVIK_VERSION);
      return kExitOk;
    }
    printMessage(stderr, &kUnknownOptionMessage, spelledFor(stderr, option).c_str());
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }
  if (line.files.empty()) {
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }

  // The files are written whatever becomes of the console: a closed pipe fails a message, not
  // the run.
  ignoreBrokenPipes();
  const bool closingWord = isTerminal(stderr);

  // Every file is opened before anything is written: a path that cannot be opened leaves the
  // folder as it was.
  std::vector<std::unique_ptr<D88File>> files;
  for (const std::string& path : line.files) {
    files.push_back(std::make_unique<D88File>());
    if (!files.back()->open(path.c_str())) {
      if (line.files.size() == 1) {
        printMessage(stderr, &kOpenFailedMessage);
      } else {
        printMessage(stderr, &kOpenFailedPathMessage, spelledFor(stderr, path).c_str());
      }
      if (closingWord) writeOpenFailure(stderr, path, files.back()->openError());
      return kExitUsageOrOpen;
    }
  }

  Extractor extractor(stderr);
  for (const std::unique_ptr<D88File>& file : files) extractor.extractFile(*file, stdout);
  if (closingWord) writeSummary(stderr, extractor.outcome(), line.files);
  return extractor.outcome().anyFailed ? kExitIncomplete : kExitOk;
}
