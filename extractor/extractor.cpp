/*
 * Gathers the copies of each disk of the set into one assembly and writes the disk's files from
 * it. diskIdOf recognises an image, addImage announces it and hands its sectors to assembly_, and
 * finishDisk settles the disk and calls writeDisk. The D88File overloads wrap the file in a
 * D88SectorSource and pass it to the SectorSource ones. writeSettled takes the same last step with
 * an assembly filled elsewhere, and both ways record their results in outcome_.
 */
#include "extractor.h"

#include <string>

#include "catalogue.h"
#include "d88_sector_source.h"
#include "messages.h"
#include "paths.h"

// A file counts only if its write succeeded too, so the counts of all states can add up to less
// than kSetFileCount.
int SetOutcome::count(FileState state) const {
  int matching = 0;
  for (int index = 0; index < kSetFileCount; ++index) {
    if (is(index, state)) ++matching;
  }
  return matching;
}

Extractor::Extractor(std::FILE* errors, FileWriter write) : errors_(errors), write_(write) {}

namespace {

void announce(std::FILE* stream, int diskId) {
  switch (diskKindOf(diskId)) {
    case DiskKind::kGame:
      sayHeldLine(stream, keptLine(Say::kCutGameDisk));
      break;
    case DiskKind::kProgram:
      sayHeldLine(stream, keptLine(Say::kCutProgramDisk));
      break;
    case DiskKind::kData:
      sayHeldLine(stream, keptLine(Say::kCutDataDisk, {std::to_string(diskId)}));
      break;
    case DiskKind::kNone:
      break;
  }
}

}  // namespace

int Extractor::diskIdOf(D88File& file, int index) {
  const int diskId = readDiskId(file, index, idSector_);
  return diskKindOf(diskId) == DiskKind::kNone ? -1 : diskId;
}

bool Extractor::readLastAhead(D88File& file, int diskId) {
  // Only last.image is used here, so file must be the input that last.input names. Reading the id
  // again catches an image that no longer holds that disk.
  const ImagePlace last = assembly_.lastImageOf(diskId);
  if (diskIdOf(file, last.image) != diskId || !file.selectImage(last.image)) return false;
  D88SectorSource source(file);
  readLastAhead(source, diskId);
  return true;
}

void Extractor::readLastAhead(SectorSource& source, int diskId) {
  letHeldLinesOut();
  assembly_.readLastAhead(source, diskId);
}

void Extractor::addImage(D88File& file, ImagePlace place, int diskId, std::FILE* announcements) {
  if (diskKindOf(diskId) == DiskKind::kNone) return;
  // An image the assembly will not read needs no selecting, yet it is still announced and marked
  // as found.
  if (assembly_.readsImage(place, diskId) && !file.selectImage(place.image)) return;
  D88SectorSource source(file);
  addImage(source, place, diskId, announcements);
}

void Extractor::addImage(SectorSource& source, ImagePlace place, int diskId,
                         std::FILE* announcements) {
  if (diskKindOf(diskId) == DiskKind::kNone) return;
  announce(announcements, diskId);
  outcome_.diskFound[diskId] = true;
  // A line held goes out before the work it heralds; an image whose disk's last one was read
  // ahead and left nothing to read takes none.
  if (assembly_.readsImage(place, diskId)) letHeldLinesOut();
  assembly_.addImage(source, place, diskId);
}

void Extractor::finishDisk(int diskId) {
  // Lets finishAll follow earlier finishDisk calls without writing a file twice.
  if (assembly_.settled(diskId)) return;
  assembly_.settleDisk(diskId);
  letHeldLinesOut();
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
    // An incomplete file is reported but still written, with the bytes the assembly holds for it.
    if (file.state == FileState::kIncomplete) {
      sayLine(errors_, keptLine(Say::kCutShortRead, {file.cut.name}));
    }
    int error = 0;
    const OutputWrite written = write_(file.cut.name, assembly.bytesOf(index),
                                       static_cast<std::size_t>(file.cut.size), &error);
    switch (written) {
      case OutputWrite::kWritten:
        break;
      case OutputWrite::kCannotCreate:
        sayLine(errors_, keptLine(Say::kCutCannotCreate, {file.cut.name}));
        break;
      case OutputWrite::kCannotWrite:
        sayLine(errors_, keptLine(Say::kCutCannotWrite, {file.cut.name}));
        break;
    }
    outcome_.files[index] = file.state;
    outcome_.writes[index] = written;
    // is() reads the two entries stored just above, so they must be set first. A whole file whose
    // write failed sets anyFailed, and so does an incomplete one that was written. A flagged one
    // that was written does not, but it stays out of wholeFromSeveral.
    if (!outcome_.is(index, FileState::kWhole) && !outcome_.is(index, FileState::kFlagged)) {
      outcome_.anyFailed = true;
    } else if (file.state == FileState::kWhole && file.fromSeveralImages()) {
      ++outcome_.wholeFromSeveral;
    }
    outcome_.errors[index] = error;
  }
}
