/*
 * Turns the set's compact tables into one list of file cuts per disk, and works out where a file
 * or sector falls within the whole set. Static assertions tie the tables to the declared counts,
 * so a mismatched edit stops the build. planFor builds the plans on first use; firstSectorOfFile
 * walks them in id order, the same order in which firstFileOfDisk counts. readDiskId takes from an
 * image the id that picks a plan.
 */
#include "set_plan.h"

#include <iterator>

namespace {

// Tracks count both heads, so DRIVER at C 8, H 1 must say track 17 (2 * 8 + 1).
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

// Any id but 0 and 5 indexes the data-disk table, so callers must keep diskId within 0 to 5.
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

// Rounds up, so a partly used last sector still counts: 5888 bytes give 23 sectors, 5889 would
// give 24.
constexpr int sectorsOf(int size) {
  return (size + kPlanSectorBytes - 1) / kPlanSectorBytes;
}

// *largest is raised but never reset, so successive calls share one maximum.
template <std::size_t Count>
constexpr int sectorsOfCuts(const FileCut (&cuts)[Count], int* largest) {
  int total = 0;
  for (const FileCut& cut : cuts) {
    total += sectorsOf(cut.size);
    if (sectorsOf(cut.size) > *largest) *largest = sectorsOf(cut.size);
  }
  return total;
}

// The sum is 11 game-disk sectors, 40 program-disk sectors and 62 data files of 3, which makes
// 237.
constexpr bool sectorsFit() {
  int largest = kDataDiskFileSize / kPlanSectorBytes;
  int total = sectorsOfCuts(kGameDiskCuts, &largest) + sectorsOfCuts(kProgramDiskCuts, &largest);
  for (const DataDiskLayout& layout : kDataDiskLayouts) {
    total += layout.fileCount * sectorsOf(kDataDiskFileSize);
  }
  return largest == kMaxFileSectors && total == kSetSectorCount;
}

static_assert(sectorsFit(), "kMaxFileSectors or kSetSectorCount does not match the plans");

template <std::size_t Count>
DiskPlan fixedPlan(const FileCut (&cuts)[Count]) {
  DiskPlan plan;
  // Nothing checks the array's bound here; plansFit has already held each count to kMaxPlanFiles.
  for (const FileCut& cut : cuts) plan.files[plan.fileCount++] = cut;
  return plan;
}

// For disk 2, code 0xAE gives track 10 and sector index 14, so its first file starts at R 15 and
// runs over into track 11. The next starts at 14 + 3 - 16 = 1, which is R 2 of track 11.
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

DiskPlan makePlan(int diskId) {
  switch (diskKindOf(diskId)) {
    case DiskKind::kGame:
      return fixedPlan(kGameDiskCuts);
    case DiskKind::kProgram:
      return fixedPlan(kProgramDiskCuts);
    case DiskKind::kData:
      return dataDiskPlan(diskId);
    case DiskKind::kNone:
      break;
  }
  return DiskPlan();
}

}  // namespace

DiskKind diskKindOf(int diskId) {
  if (diskId == kGameDiskId) return DiskKind::kGame;
  if (diskId == kProgramDiskId) return DiskKind::kProgram;
  if (diskId > kGameDiskId && diskId < kProgramDiskId) return DiskKind::kData;
  return DiskKind::kNone;
}

int plannedSectorCount(const FileCut& cut) {
  return sectorsOf(cut.size);
}

// index runs from 0 to plannedSectorCount(cut) - 1; past that, needed falls to zero or below.
// DRIVER starts at track 17, R 9, so index 8 lies 16 sectors from that track's first: track 18, C
// 9, H 0, R 1.
SectorInPlan plannedSector(const FileCut& cut, int index) {
  const int sectorsPerTrack = kLastPlanSector - kFirstPlanSector + 1;
  const int fromFirst = cut.r - kFirstPlanSector + index;
  SectorInPlan sector;
  sector.at.track = cut.track + fromFirst / sectorsPerTrack;
  sector.at.c = sector.at.track >> 1;
  sector.at.h = sector.at.track & 1;
  sector.at.r = kFirstPlanSector + fromFirst % sectorsPerTrack;
  const int done = index * kPlanSectorBytes;
  sector.needed = cut.size - done < kPlanSectorBytes ? cut.size - done : kPlanSectorBytes;
  return sector;
}

// File 4, the first of disk 1, starts at 11, after the game disk's sectors. An index that matches
// no file gives the full total, 237.
int firstSectorOfFile(int fileIndex) {
  int first = 0;
  int file = 0;
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      if (file++ == fileIndex) return first;
      first += plannedSectorCount(cut);
    }
  }
  return first;
}

const DiskPlan& planFor(int diskId) {
  // Made once: every image of a disk, and every file of the set, asks for them.
  static const DiskPlan kPlans[kDiskCount + 1] = {
      makePlan(0), makePlan(1), makePlan(2), makePlan(3), makePlan(4), makePlan(5), DiskPlan()};
  // Ids outside the set share the extra last slot, an empty plan, so callers can loop over the
  // result unchecked.
  return kPlans[diskId >= 0 && diskId < kDiskCount ? diskId : kDiskCount];
}

// Disk 2 starts at 4 + 16 = 20. A negative id gives 0, and one past the last disk gives 70.
int firstFileOfDisk(int diskId) {
  int first = 0;
  for (int id = 0; id < diskId && id < kDiskCount; ++id) first += fileCountOf(id);
  return first;
}

int readDiskId(D88File& image, int index, std::uint8_t* idSector) {
  if (!image.selectImage(index)) return -1;
  // Without the whole first sector the image has no id: byte 255 would be left over from an
  // earlier read.
  if (image.readSector(0, 0, 0, 1, kPlanSizeCode, idSector, kIdSectorSize) < kIdSectorSize) {
    return -1;
  }
  // Any byte from 0 to 255 can come back, so diskKindOf must still tell whether it names a disk of
  // the set.
  return idSector[kDiskIdOffset];
}
