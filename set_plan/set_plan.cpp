#include "set_plan.h"

#include <iterator>

namespace {

constexpr bool isSoundCut(const FileCut& cut) {
  return cut.track == 2 * cut.c + cut.h && cut.n == kPlanSizeCode && cut.size > 0 &&
         cut.size <= kBufferSize;
}

template <std::size_t Count>
constexpr bool areSoundCuts(const FileCut (&cuts)[Count]) {
  for (const FileCut& cut : cuts) {
    if (!isSoundCut(cut)) return false;
  }
  return true;
}

static_assert(areSoundCuts(kGameDiskCuts), "a game-disk cut is off its track or too large");
static_assert(areSoundCuts(kProgramDiskCuts), "a program-disk cut is off its track or too large");

// The data disks count 16 sectors to a track, whatever the reader's sector range says.
constexpr int kPlanSectorsPerTrack = 16;
constexpr int kDataDiskFileSectors = 3;

constexpr int fileCountOf(int diskId) {
  if (diskId == kGameDiskId) return static_cast<int>(std::size(kGameDiskCuts));
  if (diskId == kProgramDiskId) return static_cast<int>(std::size(kProgramDiskCuts));
  return kDataDiskLayouts[diskId - 1].fileCount;
}

constexpr bool plansFit() {
  int total = 0;
  for (int id = 0; id < kDiskCount; ++id) {
    if (fileCountOf(id) > kMaxPlanFiles) return false;
    total += fileCountOf(id);
  }
  return total == kSetFileCount;
}

static_assert(plansFit(), "a plan holds more files than kMaxPlanFiles, or the set not 70");

template <std::size_t Count>
DiskPlan fixedPlan(const FileCut (&cuts)[Count]) {
  DiskPlan plan;
  for (const FileCut& cut : cuts) plan.files[plan.fileCount++] = cut;
  return plan;
}

DiskPlan dataDiskPlan(int diskId) {
  const DataDiskLayout& layout = kDataDiskLayouts[diskId - 1];
  int track = layout.positionCode >> 4;
  int sector = layout.positionCode & 0xF;
  DiskPlan plan;
  for (int j = 0; j < layout.fileCount; ++j) {
    // "MUS" and three digits: the disk id, then the file's number in two.
    FileCut& file = plan.files[plan.fileCount++];
    file = {{'M', 'U', 'S', static_cast<char>('0' + diskId), static_cast<char>('0' + j / 10),
             static_cast<char>('0' + j % 10), '\0'},
            track,
            track >> 1,
            track & 1,
            sector + 1,
            kPlanSizeCode,
            kDataDiskFileSize};
    sector += kDataDiskFileSectors;
    if (sector >= kPlanSectorsPerTrack) {
      sector -= kPlanSectorsPerTrack;
      ++track;
    }
  }
  return plan;
}

}  // namespace

int firstFileOfDisk(int diskId) {
  int first = 0;
  for (int id = 0; id < diskId && id < kDiskCount; ++id) first += fileCountOf(id);
  return first;
}

DiskPlan planFor(int diskId) {
  if (diskId == kGameDiskId) return fixedPlan(kGameDiskCuts);
  if (diskId == kProgramDiskId) return fixedPlan(kProgramDiskCuts);
  if (diskId > kGameDiskId && diskId < kProgramDiskId) return dataDiskPlan(diskId);
  return DiskPlan();
}

int readDiskId(D88File& image, int index, std::uint8_t* idSector) {
  image.selectImage(index);
  image.setSectorRange(kFirstPlanSector, kLastPlanSector);
  // Without the whole first sector the image has no id: byte 255 would be left over from an
  // earlier read.
  if (image.readSectors(0, 0, 0, 1, kPlanSizeCode, idSector, kIdSectorSize) < kIdSectorSize) {
    return -1;
  }
  return idSector[kDiskIdOffset];
}
