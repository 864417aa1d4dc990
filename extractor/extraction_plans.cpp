/*
 * Copies files out of a disk image by fixed plans, one per disk ID. runPlan picks either a table
 * of cuts or a layout from which positions are computed, and both end in cutToFile, which reads
 * into the shared g_buffer and writes one file. g_image must already hold the disk that the ID
 * names. A failed file makes the result false but doesn't stop the files after it.
 */
#include "extraction_plans.h"

#include <cstdio>
#include <cstring>

#include "messages.h"
#include "paths.h"

D88File g_image;
std::uint8_t g_buffer[kBufferSize];

namespace {

// Checked at compile time, so cutToFile can use size unchecked. Tracks alternate heads: c 3, h 1
// must be track 7.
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

template <std::size_t Count>
bool cutAll(const FileCut (&cuts)[Count]) {
  bool whole = true;
  for (const FileCut& cut : cuts) {
    if (!cutToFile(cut.name, cut.track, cut.c, cut.h, cut.r, cut.n, cut.size)) whole = false;
  }
  return whole;
}

// diskId counts from 1. Position code 0x2E means track 2, sector 14 from 0, read as c 1, h 0, r
// 15.
bool cutDataDisk(int diskId) {
  const DataDiskLayout& layout = kDataDiskLayouts[diskId - 1];
  int track = layout.positionCode >> 4;
  int sector = layout.positionCode & 0xF;
  bool whole = true;
  for (int j = 0; j < layout.fileCount; ++j) {
    char name[16];
    std::snprintf(name, sizeof name, "MUS%1d%02d", diskId, j);
    if (!cutToFile(name, track, track >> 1, track & 1, sector + 1, kPlanSizeCode,
                   kDataDiskFileSize)) {
      whole = false;
    }
    // Files lie end to end across tracks: after sector 14 comes 17, so sector 1 of the next track.
    // A step below 16 needs one subtraction at most.
    sector += kDataDiskFileSectors;
    if (sector >= kPlanSectorsPerTrack) {
      sector -= kPlanSectorsPerTrack;
      ++track;
    }
  }
  return whole;
}

}  // namespace

// On a short read the file is still written at full size, zeros included, but the result is false.
bool cutToFile(const char* name, int track, int c, int h, int r, int n, int size) {
  // Bytes the run does not deliver must not carry data of an earlier read into this file.
  std::memset(g_buffer, 0, static_cast<std::size_t>(size));
  bool whole = true;
  if (g_image.readSectors(track, c, h, r, n, g_buffer, size) < size) {
    printMessage(stderr, kShortReadMessage, name);
    whole = false;
  }
  std::FILE* out = openFile(name, "wb");
  if (out == nullptr) {
    printMessage(stderr, kCannotCreateMessage, name);
    return false;
  }
  // One write of the whole file, with no stdio buffer in between.
  std::setvbuf(out, nullptr, _IONBF, 0);
  const bool written = std::fwrite(g_buffer, 1, static_cast<std::size_t>(size), out) ==
                       static_cast<std::size_t>(size);
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    printMessage(stderr, kCannotWriteMessage, name);
    return false;
  }
  return whole;
}

bool runPlan(int diskId) {
  if (diskId == kGameDiskId) return cutAll(kGameDiskCuts);
  if (diskId == kProgramDiskId) return cutAll(kProgramDiskCuts);
  if (diskId > kGameDiskId && diskId < kProgramDiskId) return cutDataDisk(diskId);
  // An ID with no plan writes nothing and counts as success.
  return true;
}
