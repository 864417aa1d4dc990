#pragma once

#include <cstdint>

#include "byte_source.h"
#include "read_notes.h"
#include "sector_track.h"

// A raw sector image: the sectors' bytes alone, cylinder by cylinder, head by head, sector by
// sector (R from 1), known by its size alone. It records no mark and no CRC: every sector it
// holds is taken as read well, but one that a tool filled with its filler text for a sector it
// could not read is missing.

// The geometry a raw image of one size stands for.
struct RawGeometry {
  int cylinders = 0;
  int heads = 0;
  int sectors = 0;
  // Bytes of a sector, and its size code (128 << sizeCode).
  int sectorBytes = 0;
  int sizeCode = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  int dataRateKbps = 0;
  std::int64_t imageBytes() const {
    return std::int64_t{cylinders} * heads * sectors * sectorBytes;
  }
};

// A 2D disk (.2D): 40 cylinders, 2 heads, 16 sectors of 256 bytes, MFM at 250 kbit/s.
inline constexpr RawGeometry kRaw2D = {40, 2, 16, 256, 1, TrackEncoding::kMfm, 250};

// The geometry of a raw image of size bytes; false when no geometry has that size.
[[nodiscard]] bool rawGeometryOfSize(std::int64_t size, RawGeometry* geometry);

// True when data is wholly one flux tool's filler text for a sector it could not read, repeated
// (the last copy may be cut short).
bool isFillerSector(const std::uint8_t* data, std::size_t size);

// A raw image read a track at a time.
class RawSectorImage {
 public:
  // False when source's size is no raw image's. The source must outlive the reader.
  [[nodiscard]] bool open(ByteSource& source);
  const RawGeometry& geometry() const { return geometry_; }
  // The sectors of one track: R 1 up, each with data, or without (hasData false) when it is a
  // filler sector. False when the track is outside the geometry or the read fails.
  [[nodiscard]] bool readTrack(int cylinder, int head, SectorTrack& track, ReadNotes& notes);

 private:
  ByteSource* source_ = nullptr;
  RawGeometry geometry_;
};
