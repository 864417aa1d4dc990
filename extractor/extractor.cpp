#include "extractor.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "messages.h"
#include "paths.h"

int SetOutcome::count(FileOutcome outcome) const {
  int matching = 0;
  for (FileOutcome file : files) {
    if (file == outcome) ++matching;
  }
  return matching;
}

Extractor::Extractor(std::FILE* errors) : errors_(errors), buffer_(new std::uint8_t[kBufferSize]) {}

FileOutcome Extractor::cutToFile(D88File& file, const FileCut& cut, bool write, int* error) {
  std::uint8_t* buffer = buffer_.get();
  // Bytes the run does not deliver must not carry data of an earlier read into this file.
  std::memset(buffer, 0, static_cast<std::size_t>(cut.size));
  FileOutcome outcome = FileOutcome::kWhole;
  if (file.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, cut.size) < cut.size) {
    printMessage(errors_, &kShortReadMessage, cut.name);
    outcome = FileOutcome::kShort;
  } else if (file.lastRunFlagged()) {
    outcome = FileOutcome::kFlagged;
  }
  if (!write) return outcome;
  switch (writeOutputFile(cut.name, buffer, static_cast<std::size_t>(cut.size), error)) {
    case OutputWrite::kWritten:
      return outcome;
    case OutputWrite::kCannotCreate:
      printMessage(errors_, &kCannotCreateMessage, cut.name);
      return FileOutcome::kCannotCreate;
    case OutputWrite::kCannotWrite:
      break;
  }
  printMessage(errors_, &kCannotWriteMessage, cut.name);
  return FileOutcome::kCannotWrite;
}

void Extractor::runPlan(D88File& file, int diskId, bool write) {
  outcome_.diskFound[diskId] = true;
  int index = firstFileOfDisk(diskId);
  for (const FileCut& cut : planFor(diskId)) {
    int error = 0;
    const FileOutcome outcome = cutToFile(file, cut, write, &error);
    if (outcome != FileOutcome::kWhole && outcome != FileOutcome::kFlagged) {
      outcome_.anyFailed = true;
    }
    outcome_.files[index] = outcome;
    outcome_.errors[index] = error;
    ++index;
  }
}

namespace {

void announce(std::FILE* stream, int diskId) {
  if (diskId == kGameDiskId) {
    printMessage(stream, &kGameDiskMessage);
  } else if (diskId == kProgramDiskId) {
    printMessage(stream, &kProgramDiskMessage);
  } else {
    printMessage(stream, &kDataDiskMessage, diskId);
  }
}

}  // namespace

void Extractor::extractFile(D88File& file, std::FILE* announcements) {
  // Each disk's files are written from its last image in the file, which would replace what an
  // earlier image of the same id wrote; the earlier ones are read and announced as before.
  std::vector<int> ids;
  int last[kDiskCount] = {-1, -1, -1, -1, -1, -1};
  for (int i = 0; i < file.imageCount(); ++i) {
    ids.push_back(readDiskId(file, i, buffer_.get()));
    if (ids.back() >= 0 && ids.back() < kDiskCount) last[ids.back()] = i;
  }
  for (int i = 0; i < file.imageCount(); ++i) {
    const int diskId = ids[static_cast<std::size_t>(i)];
    if (diskId < 0 || diskId >= kDiskCount) continue;
    if (!file.selectImage(i)) continue;
    announce(announcements, diskId);
    runPlan(file, diskId, i == last[diskId]);
  }
}

void Extractor::extractImage(D88File& file, int index, std::FILE* announcements) {
  const int diskId = readDiskId(file, index, buffer_.get());
  if (diskId < 0 || diskId >= kDiskCount) return;
  announce(announcements, diskId);
  runPlan(file, diskId, true);
}
