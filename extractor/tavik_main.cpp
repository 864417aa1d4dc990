#include <cstdio>

#include "extraction_plans.h"
#include "messages.h"

namespace {

void announce(int diskId) {
  if (diskId == kGameDiskId) {
    printMessage(stdout, &kGameDiskMessage);
  } else if (diskId == kProgramDiskId) {
    printMessage(stdout, &kProgramDiskMessage);
  } else {
    printMessage(stdout, &kDataDiskMessage, diskId);
  }
  // The message stands before any message about the disk's files on standard error.
  std::fflush(stdout);
}

}  // namespace

int tavikMain(int argc, char** argv) {
  if (argc != 2) {
    printMessage(stderr, &kUsageMessage);
    return kExitUsageOrOpen;
  }
  if (!g_image.open(argv[1])) {
    printMessage(stderr, &kOpenFailedMessage);
    return kExitUsageOrOpen;
  }
  bool whole = true;
  const int imageCount = g_image.imageCount();
  for (int i = 0; i < imageCount; ++i) {
    const int diskId = readDiskId(g_image, i, g_buffer);
    if (diskId < 0 || diskId > kProgramDiskId) continue;
    announce(diskId);
    if (!runPlan(diskId)) whole = false;
  }
  return whole ? kExitOk : kExitIncomplete;
}
