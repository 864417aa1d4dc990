#pragma once

#include <cstdint>

#include "d88_file.h"

// One output file of a fixed plan: a run of 256-byte sectors starting at (track, C, H, R, N).
struct FileCut {
  const char* name;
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
// The first sector of every disk of the set: track 0, C 0, H 0, R 1, N 1; its last byte is the
// disk id.
inline constexpr int kIdSectorSize = 256;
inline constexpr int kDiskIdOffset = kIdSectorSize - 1;
// The sector numbers of a track that a run counts, set before an image is read.
inline constexpr int kFirstPlanSector = 1;
inline constexpr int kLastPlanSector = 16;
// Bytes of g_buffer: more than the largest run of any plan.
inline constexpr int kBufferSize = 0x50000;

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsageOrOpen = 1;
// The extraction finished, but a file is incomplete or missing.
inline constexpr int kExitIncomplete = 2;

// One file of a disk's plan, expanded: its name and the run of sectors it is cut from.
struct PlannedFile {
  char name[16];
  int track;
  int c;
  int h;
  int r;
  int n;
  int size;
};

// The most files one disk has: data disk 2.
inline constexpr int kMaxPlanFiles = 21;
// Disk ids with a plan, and the files of all six disks together.
inline constexpr int kDiskCount = 6;
inline constexpr int kSetFileCount = 70;

// Every file of one disk, in the order tavik writes them.
struct DiskPlan {
  int fileCount = 0;
  PlannedFile files[kMaxPlanFiles] = {};

  const PlannedFile* begin() const { return files; }
  const PlannedFile* end() const { return files + fileCount; }
};

// The plan of disk diskId (0 to 5); no files for any other id. tavik cuts these files and
// tavik-info checks them, so both read the plans from here.
DiskPlan planFor(int diskId);

// Selects image index of the file, sets the plans' sector range, and reads its id sector into
// idSector (kIdSectorSize bytes). Returns the disk id, or -1 when the image has no whole id
// sector. tavik and tavik-info both recognise disks through this.
int readDiskId(D88File& image, int index, std::uint8_t* idSector);

extern D88File g_image;
extern std::uint8_t g_buffer[kBufferSize];

// Reads one run into g_buffer and writes its size bytes to the file name in the current
// directory. Returns true when the run was read whole and the file written and closed; every
// failure is reported on standard error.
bool cutToFile(const char* name, int track, int c, int h, int r, int n, int size);

// Writes every file of disk diskId (0 to 5); returns true when all of them are whole.
bool runPlan(int diskId);

// The whole tool: command line, walk over the images, classification and plans. Returns the
// exit status.
int tavikMain(int argc, char** argv);
