#include "summary.h"

#include <cstring>

#include "console.h"
#include "messages.h"
#include "paths.h"
#include "shell_words.h"

namespace {

std::string diskName(std::FILE* stream, int diskId) {
  if (diskId == kGameDiskId) return formatMessage(stream, &kGameDiskName);
  if (diskId == kProgramDiskId) return formatMessage(stream, &kProgramDiskName);
  return formatMessage(stream, &kDataDiskName, diskId);
}

std::string diskList(std::FILE* stream, const SetOutcome& outcome, bool found) {
  std::string list;
  for (int id = 0; id < kDiskCount; ++id) {
    if (outcome.diskFound[id] != found) continue;
    if (!list.empty()) list += formatMessage(stream, &kListSeparator);
    list += diskName(stream, id);
  }
  return list;
}

// The first file with this outcome, by its path, and how many have it.
void writeFailure(std::FILE* stream, const SetOutcome& outcome, FileOutcome failure,
                  const Message* one, const Message* many) {
  const int count = outcome.count(failure);
  if (count == 0) return;
  for (int id = 0; id < kDiskCount; ++id) {
    int index = firstFileOfDisk(id);
    for (const FileCut& cut : planFor(id)) {
      if (outcome.files[index] == failure) {
        const std::string path = spelledFor(stream, pathInCurrentFolder(cut.name));
        const char* reason = std::strerror(outcome.errors[index]);
        if (count == 1) {
          printMessage(stream, one, path.c_str(), reason);
        } else {
          printMessage(stream, many, path.c_str(), count, reason);
        }
        return;
      }
      ++index;
    }
  }
}

}  // namespace

void writeSummary(std::FILE* stream, const SetOutcome& outcome,
                  const std::vector<std::string>& paths) {
  const std::string found = diskList(stream, outcome, true);
  if (found.empty()) {
    printMessage(stream, &kNoDiskMessage);
  } else {
    printMessage(stream, &kDisksFoundMessage, found.c_str());
    const std::string missing = diskList(stream, outcome, false);
    if (!missing.empty()) printMessage(stream, &kDisksMissingMessage, missing.c_str());
  }
  const int whole = outcome.count(FileOutcome::kWhole);
  printMessage(stream, &kFilesWholeMessage, whole);
  writeFailure(stream, outcome, FileOutcome::kCannotCreate, &kCannotCreateReasonMessage,
               &kCannotCreateManyMessage);
  writeFailure(stream, outcome, FileOutcome::kCannotWrite, &kCannotWriteReasonMessage,
               &kCannotWriteManyMessage);
  if (whole == kSetFileCount) return;
  printMessage(stream, &kAskTavikInfoMessage,
               spelledFor(stream, fileCommand("tavik-info", paths)).c_str());
}

void writeOpenFailure(std::FILE* stream, const std::string& path, int error) {
  printMessage(stream, &kOpenFailedReasonMessage, spelledFor(stream, path).c_str(),
               std::strerror(error));
}
