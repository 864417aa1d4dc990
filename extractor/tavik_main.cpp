#include "tavik_main.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "command_line.h"
#include "console.h"
#include "d88_file.h"
#include "exit_status.h"
#include "extractor.h"
#include "language.h"
#include "messages.h"
#include "summary.h"
#include "text.h"

int tavikMain(int argc, char** argv) {
  const CommandLine line = splitCommandLine(argc, argv);
  const Language language = userLanguage();
  for (const std::string& option : line.options) {
    if (option == "-h" || option == "--help") {
      // The help ends in a line feed of its own.
      std::string help = fill(Say::kTavikHelp, language);
      help.pop_back();
      sayLine(stdout, help);
      return kExitOk;
    }
    if (option == "--version") {
      printMessage(stdout, &kVersionMessage, TAVIK_VERSION);
      return kExitOk;
    }
    sayLine(stderr, fill(Say::kUnknownOption, language,
                         {"tavik", printableText(option, Charset::kUtf8, Backslash::kAsItIs)}));
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }
  if (line.files.empty()) {
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }

  if (readsStandardInputTwice(line)) {
    sayLine(stderr, fill(Say::kStandardInputTwice, language, {"tavik"}));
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
      // A person at a terminal is told once, with the path and the reason; scripts get the
      // message they have always had.
      if (closingWord) {
        writeOpenFailure(stderr, path, reader->openError(), language);
      } else if (line.files.size() == 1) {
        printMessage(stderr, &kOpenFailedMessage);
      } else {
        printMessage(stderr, &kOpenFailedPathMessage, spelledFor(stderr, path).c_str());
      }
      return kExitUsageOrOpen;
    }
    if (reader->spoolError() != 0) {
      printMessage(stderr, &kSpoolFailedMessage, spelledFor(stderr, path).c_str(),
                   spelledFor(stderr, systemReason(reader->spoolError(), language)).c_str());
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
      printMessage(stderr, &kOpenFailedReasonMessage, spelledFor(stderr, path).c_str(),
                   spelledFor(stderr, systemReason(reader->openError(), language)).c_str());
      reopenFailed = true;
      continue;
    }
    extractor.extractFile(*reader, stdout);
    reader->reset();
  }
  if (closingWord) writeSummary(stderr, extractor.outcome(), line.files, language);
  return extractor.outcome().anyFailed || reopenFailed ? kExitIncomplete : kExitOk;
}
