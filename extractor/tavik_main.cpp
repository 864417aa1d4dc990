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
#include "paths.h"
#include "put_back.h"
#include "put_files.h"
#include "summary.h"
#include "text.h"

namespace {

// The options of --put, taken out of the command line before the common rules split the rest:
// -o takes the argument after it.
struct PutOptions {
  bool put = false;
  bool dryRun = false;
  bool hasOutput = false;
  std::string output;
  bool outputMissing = false;
};

PutOptions takePutOptions(int argc, char** argv, std::vector<char*>& rest) {
  PutOptions options;
  rest.push_back(argv[0]);
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnd) {
      rest.push_back(argv[i]);
    } else if (arg == "--") {
      optionsEnd = true;
      rest.push_back(argv[i]);
    } else if (arg == "--put") {
      options.put = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "-o") {
      options.hasOutput = true;
      if (i + 1 < argc) {
        options.output = argv[++i];
      } else {
        options.outputMissing = true;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  return options;
}

int refuse(Language language, Say sentence, std::initializer_list<std::string_view> pieces = {}) {
  sayLine(stderr, fill(sentence, language, pieces));
  printMessage(stderr, &kUsageMessage);
  return kExitUsageOrOpen;
}

// tavik --put -o OUT FILE.d88...: the files of the current folder put back into copies of the
// D88 files.
int putMain(const PutOptions& options, const std::vector<std::string>& inputs, Language language) {
  if (options.output.empty() || options.outputMissing) {
    return refuse(language, Say::kPutNeedsOutput);
  }
  for (const std::string& input : inputs) {
    if (input == "-") return refuse(language, Say::kPutNoStandardInput);
  }
  // One input: OUT is its copy (or the folder for it); several: OUT is the folder for theirs.
  std::vector<std::string> outputs;
  if (inputs.size() > 1 && !isFolder(options.output)) {
    return refuse(language, Say::kPutOutputNotFolder, {printableForMessage(options.output)});
  }
  for (const std::string& input : inputs) {
    outputs.push_back(isFolder(options.output) ? pathInFolder(options.output, baseName(input))
                                               : options.output);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      if (baseName(inputs[i]) == baseName(inputs[k]) && outputs[i] == outputs[k]) {
        return refuse(language, Say::kPutSameName, {printableForMessage(baseName(inputs[i]))});
      }
    }
    for (const std::string& input : inputs) {
      if (outputs[i] == input || sameFile(outputs[i], input)) {
        return refuse(language, Say::kPutOutputIsInput, {printableForMessage(outputs[i])});
      }
    }
  }
  ignoreBrokenPipes();
  const PutOutcome outcome = putBack(inputs, outputs, options.dryRun, stderr, language);
  if (outcome.openFailed) return kExitUsageOrOpen;
  if (isTerminal(stderr)) {
    sayLine(stderr, fill(Say::kPutSummary, language,
                         {std::to_string(outcome.putBack), std::to_string(outcome.unchanged),
                          std::to_string(outcome.refused), std::to_string(outcome.absent)}));
    if (options.dryRun) {
      sayLine(stderr, fill(Say::kPutDryRun, language));
    } else if (!outcome.written.empty()) {
      std::vector<std::string> paths;
      for (const std::string& path : outcome.written) paths.push_back(printableForMessage(path));
      sayLine(stderr, fill(Say::kPutWritten, language, {commaList(paths, language)}));
    }
  }
  return outcome.refused > 0 || outcome.outputFailed ? kExitIncomplete : kExitOk;
}

}  // namespace

int tavikMain(int argc, char** argv) {
  const Language language = userLanguage();
  std::vector<char*> rest;
  const PutOptions put = takePutOptions(argc, argv, rest);
  const CommandLine line = splitCommandLine(static_cast<int>(rest.size()) - 1, rest.data());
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
    return refuse(language, Say::kUnknownOption, {"tavik", printableForMessage(option)});
  }
  if (line.files.empty()) {
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }
  if (!put.put && (put.dryRun || put.hasOutput)) return refuse(language, Say::kPutOnlyWithPut);

  if (readsStandardInputTwice(line)) {
    return refuse(language, Say::kStandardInputTwice, {"tavik"});
  }
  if (put.put) return putMain(put, line.files, language);

  // The files are written whatever becomes of the console: a closed pipe fails a message, not
  // the run.
  ignoreBrokenPipes();
  const bool closingWord = isTerminal(stderr);

  // Every file is opened before anything is written: a path that cannot be opened leaves the
  // folder as it was. The first few stay open; later ones are closed again and opened anew at
  // their turn, so that any number of files needs few descriptors. A stream cannot be opened
  // twice and stays open, read. The disk ids are read at once, so that each disk's files are
  // written when its last image is in.
  constexpr std::size_t kKeptOpen = 16;
  Extractor extractor(stderr);
  auto reader = std::make_unique<D88File>();
  std::vector<std::unique_ptr<D88File>> opened(line.files.size());
  std::vector<std::vector<int>> diskIds(line.files.size());
  ImagePlace lastImage[kDiskCount];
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
    for (int k = 0; k < reader->imageCount(); ++k) {
      diskIds[i].push_back(extractor.diskIdOf(*reader, k));
      if (diskIds[i].back() >= 0) lastImage[diskIds[i].back()] = {static_cast<int>(i), k};
    }
    if (reader->streamed() || i < kKeptOpen) {
      opened[i] = std::move(reader);
      reader = std::make_unique<D88File>();
    } else {
      reader->reset();
    }
  }

  bool reopenFailed = false;
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    D88File* file = opened[i].get();
    if (file == nullptr) {
      const std::string& path = line.files[i];
      if (!reader->open(path.c_str())) {
        // Gone or changed since it was checked: said at once, and the run goes on with the rest.
        printMessage(stderr, &kOpenFailedReasonMessage, spelledFor(stderr, path).c_str(),
                     spelledFor(stderr, systemReason(reader->openError(), language)).c_str());
        reopenFailed = true;
        continue;
      }
      file = reader.get();
      // A file opened anew may have changed since its ids were read.
      diskIds[i].clear();
      for (int k = 0; k < file->imageCount(); ++k) {
        diskIds[i].push_back(extractor.diskIdOf(*file, k));
      }
    }
    for (int k = 0; k < static_cast<int>(diskIds[i].size()); ++k) {
      const int diskId = diskIds[i][static_cast<std::size_t>(k)];
      if (diskId < 0) continue;
      const ImagePlace place{static_cast<int>(i), k};
      extractor.addImage(*file, place, diskId, stdout);
      if (place == lastImage[diskId]) extractor.finishDisk(diskId);
    }
    if (opened[i] != nullptr) {
      opened[i].reset();
    } else {
      reader->reset();
    }
  }
  extractor.finishAll();
  if (closingWord) writeSummary(stderr, extractor.outcome(), line.files, language);
  return extractor.outcome().anyFailed || reopenFailed ? kExitIncomplete : kExitOk;
}
