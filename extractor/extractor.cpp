#include "extractor.h"

#include <cerrno>
#include <cstring>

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

FileOutcome Extractor::cutToFile(D88File& file, const FileCut& cut, int* error) {
  std::uint8_t* buffer = buffer_.get();
  // Bytes the run does not deliver must not carry data of an earlier read into this file.
  std::memset(buffer, 0, static_cast<std::size_t>(cut.size));
  FileOutcome outcome = FileOutcome::kWhole;
  if (file.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, cut.size) < cut.size) {
    printMessage(errors_, &kShortReadMessage, cut.name);
    outcome = FileOutcome::kShort;
  }
  std::FILE* out = createOutput(cut.name);
  if (out == nullptr) {
    *error = errno;
    printMessage(errors_, &kCannotCreateMessage, cut.name);
    return FileOutcome::kCannotCreate;
  }
  // One write of the whole file, with no stdio buffer in between.
  std::setvbuf(out, nullptr, _IONBF, 0);
  const bool written = std::fwrite(buffer, 1, static_cast<std::size_t>(cut.size), out) ==
                       static_cast<std::size_t>(cut.size);
  if (!written) *error = errno;
  const bool closed = std::fclose(out) == 0;
  if (!closed && written) *error = errno;
  if (!written || !closed) {
    printMessage(errors_, &kCannotWriteMessage, cut.name);
    return FileOutcome::kCannotWrite;
  }
  return outcome;
}

void Extractor::runPlan(D88File& file, int diskId) {
  outcome_.diskFound[diskId] = true;
  int index = firstFileOfDisk(diskId);
  for (const FileCut& cut : planFor(diskId)) {
    int error = 0;
    const FileOutcome outcome = cutToFile(file, cut, &error);
    if (outcome != FileOutcome::kWhole) outcome_.anyFailed = true;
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
  const int imageCount = file.imageCount();
  for (int i = 0; i < imageCount; ++i) extractImage(file, i, announcements);
}

void Extractor::extractImage(D88File& file, int index, std::FILE* announcements) {
  const int diskId = readDiskId(file, index, buffer_.get());
  if (diskId < 0 || diskId >= kDiskCount) return;
  announce(announcements, diskId);
  runPlan(file, diskId);
}
