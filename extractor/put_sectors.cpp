/*
 * Finds where the planned sectors stand in an image, keeps the results by disk and file, and tells
 * from them whether two sectors' data overlap.
 */
#include "put_parts.h"

bool SectorMap::map(D88File& file, int diskId, int image) {
  if (readDiskId(file, image, idSector_) != diskId) return false;
  std::vector<std::uint8_t> scratch;
  int index = 0;
  for (const FileCut& cut : planFor(diskId)) {
    // Sectors are appended, never replaced, so clear must run before the same disk is mapped
    // again; otherwise a sector's index no longer matches its position in the list.
    std::vector<PlannedSector>& sectors = runs_[diskId][index++];
    const int sectorSize = 128 << cut.n;
    scratch.resize(static_cast<std::size_t>(sectorSize));
    for (int k = 0; k < plannedSectorCount(cut); ++k) {
      const SectorInPlan planned = plannedSector(cut, k);
      const RunPosition& at = planned.at;
      PlannedSector sector;
      sector.index = k;
      sector.at = at;
      sector.needed = planned.needed;
      if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &sector.header)) {
        sector.found = true;
        sector.bytes = file.readSectorData(sector.header, scratch.data(), sector.needed);
      }
      sectors.push_back(sector);
    }
  }
  return true;
}

bool SectorMap::shared(const PlannedSector& sector) const {
  const std::int64_t start = sector.header.dataOffset;
  for (const auto& disk : runs_) {
    for (const std::vector<PlannedSector>& sectors : disk) {
      for (const PlannedSector& other : sectors) {
        // The half-open ranges meet when each starts before the other ends: 256 bytes at 1000 meet
        // data at 1255, but not at 1256. The sector itself is told by its address, so a copy of it
        // would meet itself.
        if (&other != &sector && other.found && other.header.dataOffset < start + sector.bytes &&
            start < other.header.dataOffset + other.bytes) {
          return true;
        }
      }
    }
  }
  return false;
}
