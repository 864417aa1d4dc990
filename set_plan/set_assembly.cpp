#include "set_assembly.h"

#include <algorithm>
#include <cstring>

bool isFlagged(const SectorHeader& sector) {
  return sector.deletedMark != 0 || sector.status != kStatusNormal;
}

// What is kept of one planned sector while its images come in: the first whole, unflagged copy's
// bytes, against which every later one is compared (copies that agree with it agree with each
// other), and the last copy of each kind with its bytes. That is all a choice needs, so the memory
// stays the same for any number of images.
struct SetAssembly::Work {
  struct Kept {
    bool there = false;
    SectorCopy copy;
    std::uint8_t bytes[kPlanSectorBytes];
  };
  // The bytes of the last whole, unflagged copy are the reference's unless the copies differ, and
  // then the file takes the latest copies.
  bool hasClean = false;
  SectorCopy lastClean;
  ImagePlace firstClean;
  std::uint8_t reference[kPlanSectorBytes];
  bool differs = false;
  ImagePlace differing;
  Kept flagged;
  Kept shortCopy;
  // The copy of the last image added.
  Kept latest;
  std::vector<SectorCopy> copies;
};

SetAssembly::SetAssembly(bool keepCopies)
    : keepCopies_(keepCopies), work_(new Work[kSetSectorCount]) {
  for (int id = 0; id < kDiskCount; ++id) {
    int index = firstFileOfDisk(id);
    for (const FileCut& cut : planFor(id)) {
      files_[index].cut = cut;
      files_[index].diskId = id;
      files_[index].sectorCount = plannedSectorCount(cut);
      firstSector_[index] = firstSectorOfFile(index);
      ++index;
    }
  }
}

SetAssembly::~SetAssembly() = default;

namespace {

void keep(bool* there, SectorCopy* kept, std::uint8_t* keptBytes, const SectorCopy& copy,
          const std::uint8_t* bytes) {
  *there = true;
  *kept = copy;
  std::memcpy(keptBytes, bytes, kPlanSectorBytes);
}

}  // namespace

void SetAssembly::addImage(D88File& file, ImagePlace place, int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return;
  ++images_[diskId];
  last_[diskId] = place;
  int fileIndex = firstFileOfDisk(diskId);
  for (const FileCut& cut : planFor(diskId)) {
    Work* work = &work_[firstSector_[fileIndex]];
    for (int k = 0; k < plannedSectorCount(cut); ++k, ++work) {
      const SectorInPlan planned = plannedSector(cut, k);
      const RunPosition& at = planned.at;
      SectorCopy copy;
      copy.from = place;
      std::uint8_t* bytes = work->latest.bytes;
      std::memset(bytes, 0, kPlanSectorBytes);
      SectorHeader header;
      if (!file.findSector(at.track, at.c, at.h, at.r, cut.n, &header)) {
        copy.trackAbsent = !file.hasTrack(at.track);
      } else {
        copy.status = header.status;
        copy.deleted = header.deletedMark != 0;
        copy.dataSize = header.dataSize;
        copy.dataOffset = header.dataOffset;
        copy.bytes = file.readSectorData(header, bytes, planned.needed);
        if (copy.bytes < planned.needed) {
          copy.state = CopyState::kShort;
        } else {
          copy.state = isFlagged(header) ? CopyState::kFlagged : CopyState::kWhole;
        }
      }
      work->latest.there = true;
      work->latest.copy = copy;
      switch (copy.state) {
        case CopyState::kWhole:
          if (!work->hasClean) {
            work->hasClean = true;
            work->firstClean = place;
            std::memcpy(work->reference, bytes, kPlanSectorBytes);
          } else if (!work->differs && std::memcmp(work->reference, bytes, kPlanSectorBytes) != 0) {
            work->differs = true;
            work->differing = place;
          }
          work->lastClean = copy;
          break;
        case CopyState::kFlagged:
          keep(&work->flagged.there, &work->flagged.copy, work->flagged.bytes, copy, bytes);
          break;
        case CopyState::kShort:
          keep(&work->shortCopy.there, &work->shortCopy.copy, work->shortCopy.bytes, copy, bytes);
          break;
        case CopyState::kMissing:
          break;
      }
      if (keepCopies_) work->copies.push_back(copy);
    }
    ++fileIndex;
  }
}

void SetAssembly::settleDisk(int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return;
  settled_[diskId] = true;
  if (images_[diskId] == 0) return;
  int fileIndex = firstFileOfDisk(diskId);
  for (int i = 0; i < planFor(diskId).fileCount; ++i, ++fileIndex) {
    AssembledFile& out = files_[fileIndex];
    out.lastImage = last_[diskId];
    Work* work = &work_[firstSector_[fileIndex]];
    for (int k = 0; k < out.sectorCount; ++k) {
      if (work[k].differs && !out.copiesDiffer) {
        out.copiesDiffer = true;
        out.differingSector = k;
        out.differingFirst = work[k].firstClean;
        out.differingSecond = work[k].differing;
      }
    }
    out.bytes.assign(static_cast<std::size_t>(out.cut.size), 0);
    out.state = AssembledState::kWhole;
    for (int k = 0; k < out.sectorCount; ++k) {
      const Work& sector = work[k];
      const std::uint8_t* bytes = sector.latest.bytes;
      SectorCopy chosen = sector.latest.copy;
      if (out.copiesDiffer) {
        // Taken whole from the last image, as it stands.
      } else if (sector.hasClean) {
        chosen = sector.lastClean;
        bytes = sector.reference;
      } else if (sector.flagged.there) {
        chosen = sector.flagged.copy;
        bytes = sector.flagged.bytes;
      } else if (sector.shortCopy.there) {
        chosen = sector.shortCopy.copy;
        bytes = sector.shortCopy.bytes;
      }
      out.chosen[k] = chosen;
      const int needed = plannedSector(out.cut, k).needed;
      const int taken = chosen.state == CopyState::kMissing ? 0 : std::min(chosen.bytes, needed);
      if (taken > 0) {
        std::memcpy(out.bytes.data() + static_cast<std::size_t>(k) * kPlanSectorBytes, bytes,
                    static_cast<std::size_t>(taken));
      }
      if (chosen.state == CopyState::kShort || chosen.state == CopyState::kMissing) {
        out.state = AssembledState::kIncomplete;
      } else if (chosen.state == CopyState::kFlagged && out.state == AssembledState::kWhole) {
        out.state = AssembledState::kFlagged;
      }
    }
  }
}

void SetAssembly::settleAll() {
  for (int id = 0; id < kDiskCount; ++id) settleDisk(id);
}

const SectorCopy& SetAssembly::latestCopy(int fileIndex, int sector) const {
  return work_[firstSector_[fileIndex] + sector].latest.copy;
}

const std::uint8_t* SetAssembly::latestBytes(int fileIndex, int sector) const {
  return work_[firstSector_[fileIndex] + sector].latest.bytes;
}

const std::vector<SectorCopy>& SetAssembly::copiesOf(int fileIndex, int sector) const {
  return work_[firstSector_[fileIndex] + sector].copies;
}

std::vector<SourceRun> AssembledFile::sources() const {
  std::vector<SourceRun> runs;
  for (int k = 0; k < sectorCount; ++k) {
    const SectorCopy& copy = chosen[k];
    if (copy.state == CopyState::kMissing) continue;
    if (!runs.empty() && runs.back().from == copy.from &&
        runs.back().first + runs.back().count == k) {
      ++runs.back().count;
    } else {
      runs.push_back({copy.from, k, 1});
    }
  }
  return runs;
}

bool AssembledFile::fromSeveralImages() const {
  const std::vector<SourceRun> runs = sources();
  for (const SourceRun& run : runs) {
    if (run.from != runs.front().from) return true;
  }
  return false;
}
