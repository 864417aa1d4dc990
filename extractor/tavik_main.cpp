#include "tavik_main.h"

#include <cstdio>
#include <cstring>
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

  if (readsStandardInputTwice(line)) {
    printMessage(stderr, &kStandardInputTwiceMessage);
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }

  // The files are written whatever becomes of the console: a closed pipe fails a message, not
  // the run.
  ignoreBrokenPipes();
  const bool closingWord = isTerminal(stderr);

  // Every file is opened before anything is written: a path that cannot be opened leaves the
  // folder as it was. The first few stay open; later ones are closed again and opened anew at
  // their turn, so that any number of files needs few descriptors. A stream cannot be opened
  // twice and stays open, read.
  constexpr std::size_t kKeptOpen = 16;
  auto reader = std::make_unique<D88File>();
  std::vector<std::unique_ptr<D88File>> opened(line.files.size());
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    const std::string& path = line.files[i];
    if (!reader->open(path.c_str())) {
      if (line.files.size() == 1) {
        printMessage(stderr, &kOpenFailedMessage);
      } else {
        printMessage(stderr, &kOpenFailedPathMessage, spelledFor(stderr, path).c_str());
      }
      if (closingWord) writeOpenFailure(stderr, path, reader->openError());
      return kExitUsageOrOpen;
    }
    if (reader->spoolError() != 0) {
      printMessage(stderr, &kSpoolFailedMessage, spelledFor(stderr, path).c_str(),
                   std::strerror(reader->spoolError()));
    }
    if (reader->streamed() || i < kKeptOpen) {
      opened[i] = std::move(reader);
      reader = std::make_unique<D88File>();
    } else {
      reader->reset();
    }
  }

  Extractor extractor(stderr);
  bool reopenFailed = false;
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    if (opened[i] != nullptr) {
      extractor.extractFile(*opened[i], stdout);
      opened[i].reset();
      continue;
    }
    const std::string& path = line.files[i];
    if (!reader->open(path.c_str())) {
      // Gone or changed since it was checked: said at once, and the run goes on with the rest.
      writeOpenFailure(stderr, path, reader->openError());
      reopenFailed = true;
      continue;
    }
    extractor.extractFile(*reader, stdout);
    reader->reset();
  }
  if (closingWord) writeSummary(stderr, extractor.outcome(), line.files);
  return extractor.outcome().anyFailed || reopenFailed ? kExitIncomplete : kExitOk;
}
