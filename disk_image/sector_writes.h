#pragma once

#include <cstdint>
#include <vector>

#include "d88_file.h"

// The check that a write into a D88 file changes only the data of the sectors it is meant for.
// In a crafted file a sector's data can hold another image's header, a sector header or the data
// of another sector, through tracks that start anywhere; a write there would change what every
// reader finds in the file besides the sector written.

// A write into one sector: size bytes from the start of its data, or from `from` bytes after it,
// which is negative for bytes of the sector's own header (its mark and status).
struct SectorWrite {
  // The image whose track the sector was found in, and its header as found.
  int image = 0;
  SectorHeader sector;
  std::int64_t size = 0;
  std::int64_t from = 0;
};

// What a write would meet, if anything.
enum class WriteClash {
  kNone,
  // Bytes past the sector's own data size.
  kPastSectorData,
  // Bytes outside the image's disk size (past it, or in front of its tracks).
  kPastDiskSize,
  // Bytes past the end of the file.
  kPastFileEnd,
  // The header of an image of the file.
  kImageHeader,
  // The header of a sector of any track of any image of the file.
  kSectorHeader,
  // The data of another sector of any track of any image.
  kSectorData,
};

// For one write: what it meets first, and where: the image, and for a sector the track and the
// header of what it meets.
struct WriteCheck {
  WriteClash clash = WriteClash::kNone;
  int image = -1;
  int track = -1;
  SectorHeader met;
};

// Checks each write against every image header and every sector of every track of every image of
// the file, as the reader walks them, but for its own sector's header and data; returns one check
// for each write, in order. Sectors found by different tracks at the same header are one sector.
// Selects images as it walks: select the one wanted again afterwards.
[[nodiscard]] std::vector<WriteCheck> checkSectorWrites(D88File& file,
                                                        const std::vector<SectorWrite>& writes);
