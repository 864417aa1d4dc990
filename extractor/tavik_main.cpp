#include "tavik_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"
#include "command_line.h"
#include "console.h"
#include "d88_file.h"
#include "exit_status.h"
#include "extractor.h"
#include "flux_image.h"
#include "flux_inputs.h"
#include "flux_sector_source.h"
#include "input_set.h"
#include "language.h"
#include "messages.h"
#include "paths.h"
#include "put_back.h"
#include "put_files.h"
#include "repair_dumps.h"
#include "repair_main.h"
#include "set_plan.h"
#include "summary.h"
#include "text.h"

namespace {

// The options of --put, taken out of the command line before the common rules split the rest:
// -o takes the argument after it.
struct PutOptions {
  bool put = false;
  bool repair = false;
  bool dryRun = false;
  bool hasOutput = false;
  std::string output;
  bool outputMissing = false;
  bool outputTwice = false;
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
    } else if (arg == kPutOption) {
      options.put = true;
    } else if (arg == kRepairOption) {
      options.repair = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "-o") {
      options.outputTwice |= options.hasOutput;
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

// The usage lines after a refused command line: the cut's, then those of the modes it asked
// for; -o and --dry-run alone belong to both modes.
void printUsage(const PutOptions& options) {
  sayLine(stderr, keptLine(Say::kUsageCut));
  const bool modeless = !options.put && !options.repair && (options.dryRun || options.hasOutput);
  if (options.put || modeless) sayLine(stderr, keptLine(Say::kUsagePut));
  if (options.repair || modeless) sayLine(stderr, keptLine(Say::kUsageRepair));
}

int refuse(const PutOptions& options, Language language, Say sentence,
           std::initializer_list<std::string_view> pieces = {}) {
  sayLine(stderr, fill(sentence, language, pieces));
  printUsage(options);
  return kExitUsageOrOpen;
}

// True when name is the name of one of the set's files.
bool isSetFileName(const std::string& name) {
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      if (sameFileName(name, cut.name)) return true;
    }
  }
  return false;
}

// The names, or past ten of them their count.
std::string namesOrCount(const std::vector<std::string>& names, Language language) {
  constexpr std::size_t kNamedAtMost = 10;
  if (names.size() > kNamedAtMost) {
    return fill(Say::kPutFileCount, language, {std::to_string(names.size())});
  }
  return commaList(names, language);
}

void writePutSummary(const PutOutcome& outcome, bool dryRun, Language language) {
  const struct {
    const std::vector<std::string>& names;
    Say done;
    Say wouldBe;
  } lines[] = {
      {outcome.putNames, Say::kPutClosingPutBack, Say::kPutClosingDryPutBack},
      {outcome.shortenedNames, Say::kPutClosingShortened, Say::kPutClosingDryShortened},
      {outcome.refusedNames, Say::kPutClosingRefused, Say::kPutClosingDryRefused},
      {outcome.absentNames, Say::kPutClosingAbsent, Say::kPutClosingAbsent},
  };
  for (const auto& line : lines) {
    if (line.names.empty()) continue;
    sayLine(stderr, fill(dryRun ? line.wouldBe : line.done, language,
                         {namesOrCount(line.names, language)}));
  }
  if (outcome.unchanged > 0) {
    sayLine(stderr,
            fill(Say::kPutClosingUnchanged, language,
                 {fill(Say::kPutFileCount, language, {std::to_string(outcome.unchanged)})}));
  }
  if (dryRun) {
    sayLine(stderr, fill(Say::kPutDryRun, language));
  } else if (!outcome.written.empty()) {
    std::vector<std::string> paths;
    for (const std::string& path : outcome.written) paths.push_back(printableForMessage(path));
    sayLine(stderr, fill(Say::kPutWritten, language, {commaList(paths, language)}));
  }
}

// True when path stands in the current folder: a name alone, or a path whose folder is the
// current folder's file, by any way there.
bool inCurrentFolder(const std::string& path) {
  const std::string folder = folderPart(path);
  if (folder.empty()) return true;
  FileIdentity here, there;
  int error = 0;
  return identityOf(".", &here, &error) && identityOf(folder, &there, &error) &&
         here.sameFile(there);
}

// Only a file, a link or a new name takes a copy: what else stands at output is never opened,
// and is said.
bool takesCopy(const std::string& output, Language language) {
  int error = 0;
  const NodeKind kind = nodeKind(output, &error);
  if (kind == NodeKind::kRegular || kind == NodeKind::kLink || kind == NodeKind::kAbsent) {
    return true;
  }
  const std::string shown = printableForMessage(output);
  if (kind == NodeKind::kOther && error != 0) {
    sayLine(stderr,
            fill(Say::kClosingCannotCreate, language, {shown, systemReason(error, language)}));
  } else {
    sayLine(stderr, fill(Say::kPutOutputNotFile, language, {shown, nodeKindWords(kind, language)}));
  }
  return false;
}

// The copies' paths of --put and --repair, one for each input, into *found by the rules for OUT;
// -1 when they hold, else the status to exit with, the refusal said in the words of the mode.
// With oneFile, OUT is the one file that every input goes into, whatever their number.
int refuseOutputs(const PutOptions& options, const std::vector<std::string>& inputs,
                  Language language, std::vector<std::string>* found, bool oneFile = false) {
  std::vector<std::string>& outputs = *found;
  const char* mode = options.repair ? kRepairOption : kPutOption;
  if (options.output.empty() || options.outputMissing) {
    return refuse(options, language, Say::kPutNeedsOutput, {mode});
  }
  if (options.outputTwice) return refuse(options, language, Say::kPutOutputTwice);
  if (options.output == "-") return refuse(options, language, Say::kPutOutputStandard, {mode});
  for (const std::string& input : inputs) {
    if (namesStandardInput(input)) {
      return refuse(options, language, Say::kPutNoStandardInput,
                    {mode, printableForMessage(input)});
    }
  }
  // One input: OUT is its copy (or the folder for it); several: OUT is the folder for theirs.
  const bool intoFolder = !oneFile && isFolder(options.output);
  if (inputs.size() > 1 && !intoFolder && !oneFile) {
    return refuse(options, language, Say::kPutOutputNotFolder,
                  {printableForMessage(options.output)});
  }
  // The inputs by path and by identity, each looked up once for every output.
  std::set<std::string> inputPaths(inputs.begin(), inputs.end());
  std::set<FileIdentity> inputFiles;
  for (const std::string& input : inputs) {
    FileIdentity identity;
    int error = 0;
    if (identityOf(input, &identity, &error)) inputFiles.insert(identity);
  }
  std::set<std::string> taken;
  for (const std::string& input : oneFile ? std::vector<std::string>{inputs.front()} : inputs) {
    const std::string output =
        intoFolder ? pathInFolder(options.output, baseName(input)) : options.output;
    const std::string shown = printableForMessage(output);
    if (!taken.insert(output).second) {
      return refuse(options, language, Say::kPutSameName, {printableForMessage(baseName(input))});
    }
    FileIdentity identity;
    int error = 0;
    if (inputPaths.count(output) != 0 ||
        (identityOf(output, &identity, &error) && inputFiles.count(identity) != 0)) {
      return refuse(options, language, Say::kPutOutputIsInput, {shown});
    }
    if (isSetFileName(baseName(output)) && inCurrentFolder(output)) {
      return refuse(options, language, Say::kPutOutputSetFile,
                    {printableForMessage(baseName(output))});
    }
    if (!takesCopy(output, language)) return kExitUsageOrOpen;
    outputs.push_back(output);
  }
  return -1;
}

// tavik --put -o OUT FILE.d88...: the files of the current folder put back into copies of the
// D88 files.
int putMain(const PutOptions& options, const std::vector<std::string>& inputs, Language language) {
  std::vector<std::string> outputs;
  const int refused = refuseOutputs(options, inputs, language, &outputs);
  if (refused >= 0) return refused;
  ignoreBrokenPipes();
  ignoreFileSizeLimit();
  const PutOutcome outcome =
      putBack(inputs, outputs, options.dryRun, stderr, language, {}, nullptr, options.dryRun);
  if (outcome.openFailed) return kExitUsageOrOpen;
  if (outcome.noneInFolder) return kExitIncomplete;
  if (isTerminal(stderr)) writePutSummary(outcome, options.dryRun, language);
  return outcome.refused > 0 || outcome.outputFailed ? kExitIncomplete : kExitOk;
}

// Says that input i of paths cannot be opened: to a person at a terminal once, with the path and
// the reason; to scripts the message they rely on.
void writeFirstOpenFailure(const std::vector<std::string>& paths, std::size_t i, int error,
                           bool closingWord, Language language) {
  if (closingWord) {
    writeOpenFailure(stderr, paths[i], error, language);
  } else if (paths.size() == 1) {
    sayLine(stderr, keptLine(Say::kCutOpenFailed));
  } else {
    sayLine(stderr, keptLine(Say::kCutOpenFailedPath, {printableForMessage(paths[i])}));
  }
}

// The disk id of each image of ids that is a disk of the set, -1 for the others.
int setDiskId(int id) {
  return diskKindOf(id) == DiskKind::kNone ? -1 : id;
}

// The images of the run: a D88 file's through inputs, a dump's through its FluxImage. An image's
// place counts the run's images in the order given, each dump one input.
struct RunInputs {
  std::vector<DumpInput> given;
  // For each input, its index in the InputSet of the D88 files, or -1 for a dump.
  std::vector<int> d88;
  std::vector<std::unique_ptr<FluxImage>> dumps;
  std::vector<int> dumpIds;
};

// The cut of the inputs, one after another, each disk's files written once its last image is in.
struct Cut {
  Extractor& extractor;
  InputSet& inputs;
  RunInputs& run;
  Language language;
  bool triedAhead[kDiskCount] = {};

  // A file takes an earlier image's copies only where the last image of its disk does not hold
  // it whole and clean, so that image is read first, and of the earlier ones only such files.
  // Where it cannot be read ahead, every image is read whole.
  void readLastAhead(std::size_t current, int diskId) {
    triedAhead[diskId] = true;
    const auto place = static_cast<std::size_t>(extractor.assembly().lastImageOf(diskId).input);
    if (run.d88[place] < 0) {
      FluxSectorSource source(*run.dumps[place]);
      extractor.readLastAhead(source, diskId);
      return;
    }
    const auto input = static_cast<std::size_t>(run.d88[place]);
    D88File* last = inputs.reopen(input);
    if (last != nullptr) static_cast<void>(extractor.readLastAhead(*last, diskId));
    if (last == nullptr) {
      inputs.close(input);
    } else if (input != current) {
      inputs.release(input);
    }
  }

  void cutInput(std::size_t at, std::size_t i, D88File& file) {
    const std::vector<int>& ids = inputs.diskIds(i);
    if (std::all_of(ids.begin(), ids.end(), [](int id) { return setDiskId(id) < 0; })) {
      writeNoDisk(stderr, file, inputs.path(i), language);
    }
    for (int k = 0; k < static_cast<int>(ids.size()); ++k) {
      const int diskId = setDiskId(ids[static_cast<std::size_t>(k)]);
      if (diskId < 0) continue;
      const ImagePlace place{static_cast<int>(at), k};
      const bool last = extractor.assembly().isLastImage(place, diskId);
      if (!last && !triedAhead[diskId]) readLastAhead(i, diskId);
      extractor.addImage(file, place, diskId, stdout);
      if (last) extractor.finishDisk(diskId);
    }
  }

  // A dump is one image of one disk.
  void cutDump(std::size_t at) {
    const int diskId = run.dumpIds[at];
    if (diskId < 0) {
      sayLine(stderr, fill(Say::kCutNoDisk, language,
                           {printableForMessage(run.given[at].paths.front()),
                            fill(Say::kNoteDumpWithoutId, language)}));
      return;
    }
    const ImagePlace place{static_cast<int>(at), 0};
    const bool last = extractor.assembly().isLastImage(place, diskId);
    if (!last && !triedAhead[diskId]) readLastAhead(inputs.size(), diskId);
    FluxSectorSource source(*run.dumps[at]);
    extractor.addImage(source, place, diskId, stdout);
    if (last) extractor.finishDisk(diskId);
  }

  // Cuts every input in turn; false when a D88 file could not be opened again, which is said.
  bool cutEveryInput(const std::vector<std::string>& d88Paths) {
    bool reopened = true;
    for (std::size_t at = 0; at < run.given.size(); ++at) {
      if (run.d88[at] < 0) {
        cutDump(at);
        run.dumps[at].reset();
        continue;
      }
      const auto i = static_cast<std::size_t>(run.d88[at]);
      D88File* file = inputs.reopen(i);
      if (file == nullptr) {
        // Gone since it was checked: said at once, and the run goes on with the rest.
        sayLine(
            stderr,
            keptLine(Say::kCutOpenFailedReason,
                     {printableForMessage(d88Paths[i]),
                      printableForMessage(systemReason(inputs.file(i)->openError(), language))}));
        reopened = false;
        inputs.close(i);
        continue;
      }
      cutInput(at, i, *file);
      inputs.close(i);
    }
    return reopened;
  }
};

// The run's inputs as given, a dump's files grouped into one input; the paths of its D88 files.
std::vector<std::string> groupRunInputs(const std::vector<std::string>& files, RunInputs& run) {
  run.given = groupDumpInputs(files);
  std::vector<std::string> d88Paths;
  for (const DumpInput& input : run.given) {
    run.d88.push_back(input.flux ? -1 : static_cast<int>(d88Paths.size()));
    if (!input.flux) d88Paths.push_back(input.paths.front());
  }
  run.dumps.resize(run.given.size());
  run.dumpIds.assign(run.given.size(), -1);
  return d88Paths;
}

// Opens every input and tells the extractor the disk of each of its images; false when a D88 file
// cannot be opened, which is said.
bool expectEveryImage(Extractor& extractor, InputSet& inputs, RunInputs& run,
                      const std::vector<std::string>& d88Paths, bool closingWord,
                      Language language) {
  for (std::size_t at = 0; at < run.given.size(); ++at) {
    if (run.d88[at] < 0) {
      auto dump = std::make_unique<FluxImage>();
      // The cut says nothing of an SCP file's checksum, so it does not sum the file.
      dump->setSumChecksum(false);
      // Nor does it count a sector's copies where a whole one is found.
      dump->setStopEarly(true);
      // A dump that holds nothing tavik reads is no disk of the set, and said so at its turn.
      if (!openDump(*dump, run.given[at])) continue;
      std::uint8_t idSector[kIdSectorSize];
      FluxSectorSource source(*dump);
      run.dumpIds[at] = setDiskId(source.readDiskId(idSector));
      extractor.expectImage({static_cast<int>(at), 0}, run.dumpIds[at]);
      run.dumps[at] = std::move(dump);
      continue;
    }
    const auto i = static_cast<std::size_t>(run.d88[at]);
    if (!inputs.openFirst(i)) {
      writeFirstOpenFailure(d88Paths, i, inputs.file(i)->openError(), closingWord, language);
      return false;
    }
    // Only a stream is spooled, and a stream stays open.
    if (inputs.file(i) != nullptr && inputs.file(i)->spoolError() != 0) {
      sayLine(
          stderr,
          keptLine(Say::kCutSpoolFailed,
                   {printableForMessage(d88Paths[i]),
                    printableForMessage(systemReason(inputs.file(i)->spoolError(), language))}));
    }
    for (int k = 0; k < static_cast<int>(inputs.diskIds(i).size()); ++k) {
      extractor.expectImage({static_cast<int>(at), k},
                            setDiskId(inputs.diskIds(i)[static_cast<std::size_t>(k)]));
    }
  }
  return true;
}

// tavik FILE.d88...: the files of the set cut from the images.
int cutMain(const std::vector<std::string>& files, Language language) {
  // The files are written whatever becomes of the console: a closed pipe fails a message, not
  // the run. A write past the limit on a file's size fails that file, which is said.
  ignoreBrokenPipes();
  ignoreFileSizeLimit();
  const bool closingWord = isTerminal(stderr);

  // Every file is opened, and its disk ids read, before anything is written: a path that cannot
  // be opened leaves the folder as it was, and each disk's files are written when its last image
  // is in.
  Extractor extractor(stderr);
  RunInputs run;
  const std::vector<std::string> d88Paths = groupRunInputs(files, run);
  InputSet inputs(d88Paths, InputSet::Use::kCut);
  if (!expectEveryImage(extractor, inputs, run, d88Paths, closingWord, language)) {
    return kExitUsageOrOpen;
  }
  Cut cut{extractor, inputs, run, language};
  const bool reopenFailed = !cut.cutEveryInput(d88Paths);
  extractor.finishAll();
  if (closingWord) writeSummary(stderr, extractor.outcome(), files, language);
  return extractor.outcome().anyFailed || reopenFailed ? kExitIncomplete : kExitOk;
}

// tavik --repair -o OUT FILE...: D88 files repaired into copies, or flux dumps into one D88 file.
int repairMain(const PutOptions& put, const std::vector<std::string>& files, Language language) {
  const std::vector<DumpInput> given = groupDumpInputs(files);
  const auto dump =
      std::find_if(given.begin(), given.end(), [](const DumpInput& input) { return input.flux; });
  const bool allDumps =
      std::all_of(given.begin(), given.end(), [](const DumpInput& input) { return input.flux; });
  if (dump != given.end() && !allDumps) {
    return refuse(put, language, Say::kRepairFluxWithD88,
                  {printableForMessage(dump->paths.front()), kRepairOption});
  }
  std::vector<std::string> outputs;
  if (allDumps) {
    const int refused = refuseOutputs(put, files, language, &outputs, true);
    if (refused >= 0) return refused;
    // A stream folder's files are inputs too: OUT is never made among them.
    const std::string folder =
        folderPart(outputs.front()).empty() ? "." : folderPart(outputs.front());
    FileIdentity outFolder;
    int error = 0;
    for (const std::string& input : files) {
      FileIdentity identity;
      if (isFolder(input) && identityOf(input, &identity, &error) &&
          identityOf(folder, &outFolder, &error) && identity.sameFile(outFolder)) {
        return refuse(put, language, Say::kPutOutputIsInput,
                      {printableForMessage(outputs.front())});
      }
    }
    ignoreBrokenPipes();
    ignoreFileSizeLimit();
    return repairDumps(given, outputs.front(), put.dryRun, language);
  }
  const int refused = refuseOutputs(put, files, language, &outputs);
  if (refused >= 0) return refused;
  ignoreBrokenPipes();
  ignoreFileSizeLimit();
  return repairCopies(files, outputs, put.dryRun, language);
}

// The answer to the first option that the common rules leave over: the help, the version, or
// the refusal of an unknown one; -1 when there is none.
int answerOption(const PutOptions& put, const CommandLine& line, Language language) {
  for (const std::string& option : line.options) {
    if (option == "-h" || option == "--help") {
      // The help ends in a line feed of its own.
      std::string help = tavikHelp(language);
      help.pop_back();
      sayLine(stdout, help);
      return kExitOk;
    }
    if (option == "--version") {
      sayLine(stdout, fill(Say::kVersionLine, language, {"tavik", TAVIK_VERSION}));
      return kExitOk;
    }
    return refuse(put, language, Say::kUnknownOption, {"tavik", printableForMessage(option)});
  }
  return -1;
}

}  // namespace

int tavikMain(int argc, char** argv) {
  const Language language = userLanguage();
  std::vector<char*> rest;
  const PutOptions put = takePutOptions(argc, argv, rest);
  const CommandLine line = splitCommandLine(static_cast<int>(rest.size()) - 1, rest.data());
  const int answered = answerOption(put, line, language);
  if (answered >= 0) return answered;
  if (line.files.empty()) {
    printUsage(put);
    return kExitUsageOrOpen;
  }
  if (put.put && put.repair) return refuse(put, language, Say::kRepairWithPut);
  if (!put.put && !put.repair && (put.dryRun || put.hasOutput)) {
    return refuse(put, language, Say::kPutOnlyWithPut);
  }

  if (readsStandardInputTwice(line)) {
    return refuse(put, language, Say::kStandardInputTwice, {"tavik"});
  }
  if (put.put) {
    for (const DumpInput& input : groupDumpInputs(line.files)) {
      if (!input.flux) continue;
      return refuse(put, language, Say::kPutFluxInput,
                    {printableForMessage(input.paths.front()), kPutOption, kRepairOption});
    }
    return putMain(put, line.files, language);
  }
  if (put.repair) return repairMain(put, line.files, language);

  return cutMain(line.files, language);
}
