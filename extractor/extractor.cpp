#include "extractor.h"

#include <string>

#include "catalogue.h"
#include "messages.h"
#include "paths.h"

int SetOutcome::count(FileOutcome outcome) const {
  int matching = 0;
  for (FileOutcome file : files) {
    if (file == outcome) ++matching;
  }
  return matching;
}

Extractor::Extractor(std::FILE* errors, FileWriter write) : errors_(errors), write_(write) {}

namespace {

void announce(std::FILE* stream, int diskId) {
  switch (diskKindOf(diskId)) {
    case DiskKind::kGame:
      sayLine(stream, keptLine(Say::kCutGameDisk));
      break;
    case DiskKind::kProgram:
      sayLine(stream, keptLine(Say::kCutProgramDisk));
      break;
    case DiskKind::kData:
      sayLine(stream, keptLine(Say::kCutDataDisk, {std::to_string(diskId)}));
      break;
    case DiskKind::kNone:
      break;
  }
}

FileOutcome outcomeOf(AssembledState state) {
  switch (state) {
    case AssembledState::kWhole:
      return FileOutcome::kWhole;
    case AssembledState::kFlagged:
      return FileOutcome::kFlagged;
    case AssembledState::kIncomplete:
      return FileOutcome::kShort;
    case AssembledState::kAbsent:
      break;
  }
  return FileOutcome::kNotWritten;
}

}  // namespace

int Extractor::diskIdOf(D88File& file, int index) {
  const int diskId = readDiskId(file, index, idSector_);
  return diskKindOf(diskId) == DiskKind::kNone ? -1 : diskId;
}

void Extractor::addImage(D88File& file, ImagePlace place, int diskId, std::FILE* announcements) {
  if (diskKindOf(diskId) == DiskKind::kNone || !file.selectImage(place.image)) return;
  announce(announcements, diskId);
  outcome_.diskFound[diskId] = true;
  assembly_.addImage(file, place, diskId);
}

void Extractor::finishDisk(int diskId) {
  if (assembly_.settled(diskId)) return;
  assembly_.settleDisk(diskId);
  writeDisk(assembly_, diskId);
}

void Extractor::finishAll() {
  for (int id = 0; id < kDiskCount; ++id) finishDisk(id);
}

void Extractor::writeSettled(const SetAssembly& settled) {
  for (int id = 0; id < kDiskCount; ++id) {
    if (settled.imagesOf(id) == 0) continue;
    outcome_.diskFound[id] = true;
    writeDisk(settled, id);
  }
}

void Extractor::writeDisk(const SetAssembly& assembly, int diskId) {
  if (assembly.imagesOf(diskId) == 0) return;
  const int first = firstFileOfDisk(diskId);
  for (int index = first; index < first + planFor(diskId).fileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    FileOutcome outcome = outcomeOf(file.state);
    if (outcome == FileOutcome::kShort)
      sayLine(errors_, keptLine(Say::kCutShortRead, {file.cut.name}));
    int error = 0;
    switch (write_(file.cut.name, assembly.bytesOf(index), static_cast<std::size_t>(file.cut.size),
                   &error)) {
      case OutputWrite::kWritten:
        break;
      case OutputWrite::kCannotCreate:
        sayLine(errors_, keptLine(Say::kCutCannotCreate, {file.cut.name}));
        outcome = FileOutcome::kCannotCreate;
        break;
      case OutputWrite::kCannotWrite:
        sayLine(errors_, keptLine(Say::kCutCannotWrite, {file.cut.name}));
        outcome = FileOutcome::kCannotWrite;
        break;
    }
    if (outcome != FileOutcome::kWhole && outcome != FileOutcome::kFlagged) {
      outcome_.anyFailed = true;
    } else if (outcome == FileOutcome::kWhole && file.fromSeveralImages()) {
      ++outcome_.wholeFromSeveral;
    }
    outcome_.files[index] = outcome;
    outcome_.errors[index] = error;
  }
}
