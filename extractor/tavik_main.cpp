#include <cstdio>

#include "extraction_plans.h"
#include "messages.h"

namespace {

// The first sector of every disk of the set: track 0, C 0, H 0, R 1, N 1; its last byte is the
// disk id.
constexpr int kIdSectorSize = 256;
constexpr int kDiskIdOffset = kIdSectorSize - 1;
constexpr int kFirstPlanSector = 1;
constexpr int kLastPlanSector = 16;

void announce(int diskId) {
  if (diskId == kGameDiskId) {
    printMessage(stdout, kGameDiskMessage);
  } else if (diskId == kProgramDiskId) {
    printMessage(stdout, kProgramDiskMessage);
  } else {
    printMessage(stdout, kDataDiskMessage, diskId);
  }
  // The message stands before any message about the disk's files on standard error.
  std::fflush(stdout);
}

}  // namespace

int tavikMain(int argc, char** argv) {
  if (argc != 2) {
    printMessage(stderr, kUsageMessage);
    return kExitUsageOrOpen;
  }
  if (!g_image.open(argv[1])) {
    printMessage(stderr, kOpenFailedMessage);
    return kExitUsageOrOpen;
  }
  bool whole = true;
  const int imageCount = g_image.imageCount();
  for (int i = 0; i < imageCount; ++i) {
    g_image.selectImage(i);
    g_image.setSectorRange(kFirstPlanSector, kLastPlanSector);
    // Without the whole first sector the image has no id; byte 255 of the buffer would be left
    // over from an earlier read.
    if (g_image.readSectors(0, 0, 0, 1, kPlanSizeCode, g_buffer, kIdSectorSize) < kIdSectorSize) {
      continue;
    }
    const int diskId = g_buffer[kDiskIdOffset];
    if (diskId > kProgramDiskId) continue;
    announce(diskId);
    if (!runPlan(diskId)) whole = false;
  }
  return whole ? kExitOk : kExitIncomplete;
}
