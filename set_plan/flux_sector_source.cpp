/*
 * Serves planned sectors from a flux image, turning its graded copies into SectorRead results.
 * Lookups go through bestAt or copiesAt, which call hold first, so moving to another track forgets
 * the previous one. Reads grouped by track therefore avoid giving up a track that is needed again.
 */
#include "flux_sector_source.h"

#include <algorithm>
#include <cstring>

#include "set_plan.h"

namespace {

SectorRead readOf(const FluxSectorCopy& copy, const SectorAddress& at, std::uint8_t* dest) {
  SectorRead read;
  if (copy.state == FluxCopyState::kMissing) return read;
  read.status = copy.status;
  read.deleted = copy.deleted;
  read.dataSize = static_cast<int>(copy.data.size());
  read.bytes = std::min(read.dataSize, at.needed);
  if (read.bytes > 0) std::memcpy(dest, copy.data.data(), static_cast<std::size_t>(read.bytes));
  // A copy the image calls short stays kShort even when it covers the bytes wanted, say 100 held
  // and 80 needed.
  if (read.bytes < at.needed || copy.state == FluxCopyState::kShort) {
    read.state = CopyState::kShort;
  } else {
    read.state = copy.state == FluxCopyState::kWhole ? CopyState::kWhole : CopyState::kFlagged;
  }
  return read;
}

SectorId idOf(const SectorAddress& at) {
  return {static_cast<std::uint8_t>(at.c), static_cast<std::uint8_t>(at.h),
          static_cast<std::uint8_t>(at.r), static_cast<std::uint8_t>(at.n)};
}

}  // namespace

FluxSectorSource::~FluxSectorSource() {
  // The image is used here, so it must outlive this source.
  if (heldTrack_ >= 0) image_.forgetTrack(heldTrack_ >> 1, heldTrack_ & 1);
}

void FluxSectorSource::hold(int track) {
  if (heldTrack_ == track) return;
  // The low bit is the head and the rest the cylinder: track 5 is cylinder 2, head 1. At -1
  // nothing is held yet.
  if (heldTrack_ >= 0) image_.forgetTrack(heldTrack_ >> 1, heldTrack_ & 1);
  heldTrack_ = track;
}

std::vector<FluxSectorCopy> FluxSectorSource::copiesAt(const SectorAddress& at) {
  hold(at.track);
  return image_.copies(at.track >> 1, at.track & 1, idOf(at));
}

FluxSectorCopy FluxSectorSource::bestAt(const SectorAddress& at) {
  hold(at.track);
  return image_.bestCopy(at.track >> 1, at.track & 1, idOf(at));
}

SectorRead FluxSectorSource::read(const SectorAddress& at, std::uint8_t* dest) {
  const FluxSectorCopy copy = bestAt(at);
  if (copy.state == FluxCopyState::kMissing) {
    SectorRead missing;
    // Separates a track with no decoded data from a decoded track that lacks this sector.
    missing.trackAbsent = image_.decoded(at.track >> 1, at.track & 1) == nullptr;
    return missing;
  }
  return readOf(copy, at, dest);
}

bool FluxSectorSource::crcCopies(const SectorAddress& at, std::vector<FluxSectorCopy>& out) {
  out = copiesAt(at);
  return true;
}

int FluxSectorSource::readDiskId(std::uint8_t* idSector) {
  const SectorAddress first{0, 0, 0, 1, kPlanSizeCode, kIdSectorSize};
  const FluxSectorCopy copy = bestAt(first);
  if (copy.state == FluxCopyState::kMissing) return -1;
  // Without the whole first sector the dump has no id.
  if (copy.state == FluxCopyState::kShort ||
      copy.data.size() < static_cast<std::size_t>(kIdSectorSize)) {
    // On failure idSector is left unwritten.
    return -1;
  }
  std::memcpy(idSector, copy.data.data(), kIdSectorSize);
  return idSector[kDiskIdOffset];
}
