/*
 * Looks up one sector of the D88 image by track and ID, copies its bytes out and grades the copy.
 */
#include "d88_sector_source.h"

bool isFlagged(const SectorHeader& sector) {
  return sector.deletedMark != 0 || sector.status != kStatusNormal;
}

SectorRead D88SectorSource::read(const SectorAddress& at, std::uint8_t* dest) {
  SectorRead copy;
  SectorHeader header;
  if (!file_.findSector(at.track, at.c, at.h, at.r, at.n, &header)) {
    copy.trackAbsent = !file_.hasTrack(at.track);
    return copy;
  }
  copy.status = header.status;
  copy.deleted = header.deletedMark != 0;
  copy.dataSize = header.dataSize;
  copy.dataOffset = header.dataOffset;
  copy.bytes = file_.readSectorData(header, dest, at.needed);
  // Too few bytes outranks a flag: 100 bytes of 256 wanted is kShort even with a deleted mark.
  if (copy.bytes < at.needed) {
    copy.state = CopyState::kShort;
  } else {
    copy.state = isFlagged(header) ? CopyState::kFlagged : CopyState::kWhole;
  }
  return copy;
}
