#include "summary.h"

#include <algorithm>
#include <cstring>

#include "catalogue.h"
#include "file_start.h"
#include "messages.h"
#include "paths.h"
#include "set_plan.h"
#include "shell_words.h"
#include "text.h"

namespace {

std::string diskList(const SetOutcome& outcome, bool found, Language language) {
  std::vector<std::string> names;
  for (int id = 0; id < kDiskCount; ++id) {
    if (outcome.diskFound[id] == found) names.push_back(diskTitle(id, language));
  }
  return commaList(names, language);
}

// The names of the files that wanted(index) picks, in the order of the set.
template <typename Wanted>
std::vector<std::string> filesWhere(Wanted wanted) {
  std::vector<std::string> names;
  for (int id = 0; id < kDiskCount; ++id) {
    int index = firstFileOfDisk(id);
    for (const FileCut& cut : planFor(id)) {
      if (wanted(index)) names.push_back(cut.name);
      ++index;
    }
  }
  return names;
}

std::vector<std::string> filesWith(const SetOutcome& outcome, FileState wanted) {
  return filesWhere([&](int index) { return outcome.is(index, wanted); });
}

// The current folder as a person reads it, without the separator at its end.
std::string currentFolder() {
  std::string folder = pathInCurrentFolder("");
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Files that could not be created, or written: for each reason the system gave, in the order
// of the set, one file by its path, or several by the folder and their names.
void writeFailure(std::FILE* stream, const SetOutcome& outcome, OutputWrite failure, Say one,
                  Say many, Language language) {
  std::vector<int> reasons;
  for (int index = 0; index < kSetFileCount; ++index) {
    const int error = outcome.errors[index];
    if (outcome.writes[index] == failure &&
        std::find(reasons.begin(), reasons.end(), error) == reasons.end()) {
      reasons.push_back(error);
    }
  }
  for (const int error : reasons) {
    const std::vector<std::string> names = filesWhere([&](int index) {
      return outcome.writes[index] == failure && outcome.errors[index] == error;
    });
    const std::string reason = systemReason(error, language);
    if (names.size() == 1) {
      sayLine(stream, fill(one, language,
                           {printableForMessage(pathInCurrentFolder(names[0].c_str())), reason}));
    } else {
      sayLine(stream, fill(many, language,
                           {std::to_string(names.size()), printableForMessage(currentFolder()),
                            commaList(names, language), reason}));
    }
  }
}

}  // namespace

void writeSummary(std::FILE* stream, const SetOutcome& outcome,
                  const std::vector<std::string>& paths, Language language) {
  const std::string found = diskList(outcome, true, language);
  const std::string missing = diskList(outcome, false, language);
  if (found.empty()) {
    // With no disk there is no file to count.
    sayLine(stream, fill(Say::kClosingNoDisk, language));
  } else {
    sayLine(stream, fill(Say::kClosingDisksFound, language, {found}));
    if (!missing.empty()) sayLine(stream, fill(Say::kClosingDisksMissing, language, {missing}));
    sayLine(stream, fill(Say::kClosingFilesWhole, language,
                         {std::to_string(outcome.count(FileState::kWhole)),
                          std::to_string(kSetFileCount)}));
  }
  if (outcome.wholeFromSeveral == 1) {
    sayLine(stream, fill(Say::kClosingOneWholeFromSeveral, language));
  } else if (outcome.wholeFromSeveral > 1) {
    sayLine(stream, fill(Say::kClosingWholeFromSeveral, language,
                         {std::to_string(outcome.wholeFromSeveral)}));
  }
  const std::vector<std::string> flagged = filesWith(outcome, FileState::kFlagged);
  if (flagged.size() == 1) {
    sayLine(stream, fill(Say::kClosingOneFlagged, language, {flagged[0]}));
  } else if (!flagged.empty()) {
    sayLine(stream, fill(Say::kClosingFilesFlagged, language,
                         {std::to_string(flagged.size()), commaList(flagged, language)}));
  }
  writeFailure(stream, outcome, OutputWrite::kCannotCreate, Say::kClosingCannotCreate,
               Say::kClosingCannotCreateMany, language);
  writeFailure(stream, outcome, OutputWrite::kCannotWrite, Say::kClosingCannotWrite,
               Say::kClosingCannotWriteMany, language);
  // tavik-info tells why a disk is missing or a file is not whole; a file that could not be
  // created is the folder's affair, said above.
  if (missing.empty() && outcome.count(FileState::kIncomplete) == 0 && flagged.empty()) return;
  for (const std::string& path : paths) {
    if (path == "-") {
      // The bytes of standard input are gone: tavik-info - would wait for others.
      sayLine(stream, fill(Say::kClosingAskInfoStream, language));
      return;
    }
  }
  sayLine(stream, fill(Say::kClosingAskInfo, language,
                       {printableForMessage(fileCommand("tavik-info", paths))}));
}

void writeNoDisk(std::FILE* stream, D88File& file, const std::string& path, Language language) {
  int images = file.imageCount();
  while (images > 0 && !beginsWithImageHeader(file, images - 1)) --images;
  std::string what;
  if (images == 0) {
    const FileStart start = readFileStart(file);
    what = noImageText(whyNoImage(start, file.fileSize(), file.indexEnd()), start.archive,
                       file.badDiskSize(), language);
  } else {
    what = counted(images, Say::kNoteOtherImage, Say::kNoteOtherImages, language);
  }
  sayLine(stream, fill(Say::kCutNoDisk, language, {printableForMessage(path), what}));
}

void writeOpenFailure(std::FILE* stream, const std::string& path, int error, Language language) {
  sayLine(stream, fill(Say::kClosingOpenFailed, language,
                       {printableForMessage(path), systemReason(error, language)}));
}
