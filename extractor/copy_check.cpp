/*
 * Cuts images again into a fresh SetAssembly and compares the result with what is expected of each
 * file. gives() judges one file; imageCutsAs() applies it to one image on its own, cutsAsChosen()
 * to the images of all inputs together. Both add their images first, then call settleAll(), and
 * only then look at files.
 */
#include "copy_check.h"

#include <algorithm>
#include <memory>

#include "d88_sector_source.h"
#include "set_plan.h"

namespace {

bool gives(const SetAssembly& again, const ExpectedFile& expected) {
  const AssembledFile& cut = again.file(expected.index);
  if (expected.written && !cut.written()) return false;
  if (expected.whole && cut.state != FileState::kWhole) return false;
  // The new cut sets the length, so expected.bytes must point to at least cut.cut.size bytes.
  if (!std::equal(expected.bytes, expected.bytes + cut.cut.size, again.bytesOf(expected.index))) {
    return false;
  }
  if (expected.wholeSectors == nullptr) return true;
  return std::all_of(expected.wholeSectors->begin(), expected.wholeSectors->end(),
                     [&cut](int k) { return cut.chosen[k].state == CopyState::kWhole; });
}

}  // namespace

bool imageCutsAs(D88File& file, int image, int diskId, const std::vector<ExpectedFile>& expected) {
  std::uint8_t idSector[kIdSectorSize];
  if (image >= file.imageCount() || readDiskId(file, image, idSector) != diskId) return false;
  auto again = std::make_unique<SetAssembly>();
  D88SectorSource source(file);
  again->addImage(source, {0, image}, diskId);
  again->settleAll();
  return std::all_of(expected.begin(), expected.end(),
                     [&again](const ExpectedFile& one) { return gives(*again, one); });
}

// Each entry keeps the pointer that bytesOf gives, not a copy, so the list is usable only while
// that pointer is. written stays false, so a file the assembly did not find is still compared by
// its bytes.
std::vector<ExpectedFile> chosenFiles(const SetAssembly& assembly, int diskId) {
  std::vector<ExpectedFile> files;
  const int first = firstFileOfDisk(diskId);
  for (int index = first; index < first + planFor(diskId).fileCount; ++index) {
    ExpectedFile file;
    file.index = index;
    file.bytes = assembly.bytesOf(index);
    file.whole = assembly.file(index).state == FileState::kWhole;
    files.push_back(file);
  }
  return files;
}

bool laidImageCutsAsChosen(const SetAssembly& assembly, int diskId, D88File& file, int image) {
  return imageCutsAs(file, image, diskId, chosenFiles(assembly, diskId));
}

bool cutsAsChosen(const SetAssembly& assembly, const std::vector<D88File*>& files) {
  auto again = std::make_unique<SetAssembly>();
  std::uint8_t idSector[kIdSectorSize];
  for (std::size_t input = 0; input < files.size(); ++input) {
    for (int image = 0; image < files[input]->imageCount(); ++image) {
      const int id = readDiskId(*files[input], image, idSector);
      D88SectorSource source(*files[input]);
      again->addImage(source, {static_cast<int>(input), image}, id);
    }
  }
  again->settleAll();
  for (int index = 0; index < kSetFileCount; ++index) {
    const AssembledFile& chosen = assembly.file(index);
    // Found in both or in neither: a file that turns up only in the new cut fails as well. One
    // missing from both is skipped without comparing bytes.
    if (chosen.written() != again->file(index).written()) return false;
    if (!chosen.written()) continue;
    ExpectedFile file;
    file.index = index;
    file.bytes = assembly.bytesOf(index);
    file.whole = chosen.state == FileState::kWhole;
    if (!gives(*again, file)) return false;
  }
  return true;
}
