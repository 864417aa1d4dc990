#pragma once

#include <cstdint>

#include "d88_file.h"

// The six-disk set: which disk an image is, and which runs of sectors make up its files. tavik
// cuts these files, and tavik-info and the page check them, so all of them read the plan here.

// One output file: a run of 256-byte sectors starting at (track, C, H, R, N), size bytes long.
struct FileCut {
  char name[8];
  int track;
  int c;
  int h;
  int r;
  int n;
  int size;
};

// Disk id 0.
inline constexpr FileCut kGameDiskCuts[] = {
    {"MUS000", 24, 12, 0, 5, 1, 512},
    {"MUS001", 24, 12, 0, 8, 1, 768},
    {"MUS002", 24, 12, 0, 11, 1, 768},
    {"MUS003", 24, 12, 0, 14, 1, 768},
};

// Disk id 5.
inline constexpr FileCut kProgramDiskCuts[] = {
    {"DRIVER", 17, 8, 1, 9, 1, 5888},
    {"MUS500", 14, 7, 0, 3, 1, 2048},
    {"MUS501", 25, 12, 1, 4, 1, 768},
    {"MUS502", 25, 12, 1, 11, 1, 1536},
};

// A data disk's files are consecutive three-sector runs. The position code holds the track of
// the first file in its high nibble and that file's sector index (R - 1) in its low nibble.
struct DataDiskLayout {
  int positionCode;
  int fileCount;
};

// Disk ids 1 to 4, indexed by id - 1.
inline constexpr DataDiskLayout kDataDiskLayouts[] = {
    {0x90, 16},
    {0xAE, 21},
    {0xB0, 14},
    {0x60, 11},
};

// Bytes of one data-disk file: three 256-byte sectors.
inline constexpr int kDataDiskFileSize = 768;
// Size code of every sector the plans read: 128 << 1 = 256 bytes.
inline constexpr int kPlanSizeCode = 1;
// Disk ids with a plan: 0 game disk, 1 to 4 data disks, 5 program disk.
inline constexpr int kGameDiskId = 0;
inline constexpr int kProgramDiskId = 5;
inline constexpr int kDiskCount = 6;
// The first sector of every disk of the set: track 0, C 0, H 0, R 1, N 1; its last byte is the
// disk id.
inline constexpr int kIdSectorSize = 256;
inline constexpr int kDiskIdOffset = kIdSectorSize - 1;
// The sector numbers of a track that a run counts.
inline constexpr int kFirstPlanSector = 1;
inline constexpr int kLastPlanSector = 16;
// Bytes of the buffer runs are read into: more than the largest run of any plan.
inline constexpr int kBufferSize = 0x50000;

// The most files one disk has: data disk 2.
inline constexpr int kMaxPlanFiles = 21;
// The files of all six disks together.
inline constexpr int kSetFileCount = 70;

// Every file of one disk, in the order tavik writes them.
struct DiskPlan {
  int fileCount = 0;
  FileCut files[kMaxPlanFiles] = {};

  const FileCut* begin() const { return files; }
  const FileCut* end() const { return files + fileCount; }
};

// The plan of disk diskId (0 to 5); no files for any other id.
const DiskPlan& planFor(int diskId);

// What a disk id names: the game disk, a data disk, the program disk, or no disk of the set.
enum class DiskKind { kGame, kData, kProgram, kNone };
DiskKind diskKindOf(int diskId);

// Bytes of every planned sector.
inline constexpr int kPlanSectorBytes = 128 << kPlanSizeCode;
// The most sectors one file's run holds: DRIVER's 23.
inline constexpr int kMaxFileSectors = 23;
// The planned sectors of all 70 files together.
inline constexpr int kSetSectorCount = 237;

// Where a planned sector stands: its track and its ID but for N, which is the plan's.
struct RunPosition {
  int track = 0;
  int c = 0;
  int h = 0;
  int r = 0;
};

// One planned sector of a file: where it stands, and how many of its bytes the file takes.
struct SectorInPlan {
  RunPosition at;
  int needed = 0;
};

// The sectors of a file's run in order. A run counts R kFirstPlanSector to kLastPlanSector of a
// track and goes on at the first of the next track, the other head or the next cylinder.
int plannedSectorCount(const FileCut& cut);
SectorInPlan plannedSector(const FileCut& cut, int index);

// Where the sectors of file fileIndex (0 to 69, as firstFileOfDisk numbers them) start among the
// set's kSetSectorCount planned sectors.
int firstSectorOfFile(int fileIndex);

// Where the files of disk diskId start among the 70 files of the set, numbered disk by disk in
// id order and within a disk in plan order.
int firstFileOfDisk(int diskId);

// Selects image index of the file and reads its id sector into
// idSector (kIdSectorSize bytes). Returns the disk id, or -1 when the image has no whole id
// sector. Every reader of the set recognises disks through this.
int readDiskId(D88File& image, int index, std::uint8_t* idSector);
