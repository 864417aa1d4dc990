#include <cstdio>
#include <cstring>

#include "extraction_plans.h"
#include "messages.h"
#include "paths.h"

D88File g_image;
std::uint8_t g_buffer[kBufferSize];

bool cutToFile(const char* name, int track, int c, int h, int r, int n, int size) {
  // Bytes the run does not deliver must not carry data of an earlier read into this file.
  std::memset(g_buffer, 0, static_cast<std::size_t>(size));
  bool whole = true;
  if (g_image.readSectors(track, c, h, r, n, g_buffer, size) < size) {
    printMessage(stderr, &kShortReadMessage, name);
    whole = false;
  }
  std::FILE* out = openFile(name, "wb");
  if (out == nullptr) {
    printMessage(stderr, &kCannotCreateMessage, name);
    return false;
  }
  // One write of the whole file, with no stdio buffer in between.
  std::setvbuf(out, nullptr, _IONBF, 0);
  const bool written = std::fwrite(g_buffer, 1, static_cast<std::size_t>(size), out) ==
                       static_cast<std::size_t>(size);
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    printMessage(stderr, &kCannotWriteMessage, name);
    return false;
  }
  return whole;
}

bool runPlan(int diskId) {
  bool whole = true;
  for (const PlannedFile& file : planFor(diskId)) {
    if (!cutToFile(file.name, file.track, file.c, file.h, file.r, file.n, file.size)) {
      whole = false;
    }
  }
  return whole;
}
