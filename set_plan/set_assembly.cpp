#include "set_assembly.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the bytes of the flagged, the short and the latest copy stand in a sector's side bytes.
constexpr int kSideFlagged = 0;
constexpr int kSideShort = 1;
constexpr int kSideLatest = 2;
constexpr int kSideCopies = 3;

const std::uint8_t kZeros[kPlanSectorBytes] = {};

}  // namespace

// What is kept of one planned sector while its images come in: the first whole, unflagged copy's
// bytes (in bytes_), against which every later one is compared (copies that agree with it agree
// with each other), and the last copy of each kind. That is all a choice needs, so the memory
// stays the same for any number of images. The bytes of a copy that is not whole, or differs, go
// to room made for the sector when it first has one: an undamaged set needs none.
struct SetAssembly::Work {
  bool hasClean = false;
  SectorCopy lastClean;
  ImagePlace firstClean;
  bool differs = false;
  ImagePlace differing;
  bool hasFlagged = false;
  SectorCopy flagged;
  bool hasShort = false;
  SectorCopy shortCopy;
  // The copy of the last image added, whose bytes are the first clean copy's when it agrees.
  SectorCopy latest;
  bool latestIsReference = false;
  std::unique_ptr<std::uint8_t[]> side;
  std::vector<SectorCopy> copies;
  // Some copy was whole or had a good CRC: the sector takes no vote, and keeps no bad copies.
  bool proved = false;
  // The bad copies read with a CRC, at most kMaxVoteCopies, and the last image that gave one.
  std::vector<FluxSectorCopy> votes;
  ImagePlace votedFrom;
  int needed = 0;

  std::uint8_t* sideBytes(int which) {
    if (side == nullptr) side.reset(new std::uint8_t[kSideCopies * kPlanSectorBytes]);
    return side.get() + which * kPlanSectorBytes;
  }
  const std::uint8_t* keptBytes(int which) const {
    return side == nullptr ? kZeros : side.get() + which * kPlanSectorBytes;
  }
};

SetAssembly::SetAssembly(bool keepCopies)
    : keepCopies_(keepCopies),
      work_(new Work[kSetSectorCount]),
      bytes_(new std::uint8_t[kSetSectorCount * kPlanSectorBytes]) {
  for (int id = 0; id < kDiskCount; ++id) {
    int index = firstFileOfDisk(id);
    for (const FileCut& cut : planFor(id)) {
      files_[index].cut = cut;
      files_[index].diskId = id;
      files_[index].sectorCount = plannedSectorCount(cut);
      files_[index].chosen.resize(static_cast<std::size_t>(files_[index].sectorCount));
      firstSector_[index] = firstSectorOfFile(index);
      ++index;
    }
  }
}

SetAssembly::~SetAssembly() = default;

// The last image of a disk, read before the others: the copy of each of the disk's sectors and
// its bytes, and which files it holds whole and unflagged.
struct SetAssembly::Ahead {
  ImagePlace place;
  std::vector<SectorCopy> copies;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::vector<bool> clean;
  // For each sector, whether the image proves it, and its bad copies for the vote.
  std::vector<bool> proved;
  std::vector<std::vector<FluxSectorCopy>> votes;
};

namespace {

// Where each sector of the disk's files stands and what is asked of its source.
template <typename Each>
void forEachSector(int diskId, Each each) {
  int fileIndex = firstFileOfDisk(diskId);
  for (const FileCut& cut : planFor(diskId)) {
    const int first = firstSectorOfFile(fileIndex);
    for (int k = 0; k < plannedSectorCount(cut); ++k) {
      const SectorInPlan planned = plannedSector(cut, k);
      const RunPosition& at = planned.at;
      each(fileIndex, first + k, SectorAddress{at.track, at.c, at.h, at.r, cut.n, planned.needed});
    }
    ++fileIndex;
  }
}

SectorCopy readCopy(SectorSource& source, const SectorAddress& at, ImagePlace place,
                    std::uint8_t* bytes) {
  SectorCopy copy;
  static_cast<SectorRead&>(copy) = source.read(at, bytes);
  copy.from = place;
  if (copy.state == CopyState::kMissing) copy.bytes = 0;
  // Bytes the copy does not hold are zeros in every file.
  std::memset(bytes + copy.bytes, 0, static_cast<std::size_t>(kPlanSectorBytes - copy.bytes));
  return copy;
}

// The copies of a sector that read gave no whole one of: true when one of them has a good CRC
// after all (a deleted mark), else the bad ones a vote takes go to votes.
bool gatherVotes(SectorSource& source, const SectorAddress& at, const SectorCopy& copy,
                 std::vector<FluxSectorCopy>& votes) {
  votes.clear();
  if (copy.state == CopyState::kWhole) return true;
  std::vector<FluxSectorCopy> all;
  if (!source.crcCopies(at, all)) return false;
  for (FluxSectorCopy& one : all) {
    if (one.state == FluxCopyState::kMissing) continue;
    if (one.dataCrcGood) {
      votes.clear();
      return true;
    }
    votes.push_back(std::move(one));
  }
  if (votes.size() > static_cast<std::size_t>(kMaxVoteCopies)) {
    votes.erase(votes.begin(), votes.end() - kMaxVoteCopies);
  }
  return false;
}

}  // namespace

void SetAssembly::noteLast(ImagePlace place, int diskId) {
  const ImagePlace last = last_[diskId];
  if (last.input < place.input || (last.input == place.input && last.image < place.image)) {
    last_[diskId] = place;
  }
}

void SetAssembly::expectImage(ImagePlace place, int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return;
  noteLast(place, diskId);
}

void SetAssembly::readLastAhead(SectorSource& source, int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId] || ahead_[diskId] != nullptr) {
    return;
  }
  auto ahead = std::make_unique<Ahead>();
  ahead->place = last_[diskId];
  const int first = firstSectorOfFile(firstFileOfDisk(diskId));
  int count = 0;
  forEachSector(diskId, [&](int, int, const SectorAddress&) { ++count; });
  ahead->bytes.reset(new std::uint8_t[static_cast<std::size_t>(count) * kPlanSectorBytes]);
  ahead->clean.assign(static_cast<std::size_t>(planFor(diskId).fileCount), true);
  ahead->proved.assign(static_cast<std::size_t>(count), true);
  ahead->votes.resize(static_cast<std::size_t>(count));
  const int firstFile = firstFileOfDisk(diskId);
  forEachSector(diskId, [&](int fileIndex, int sector, const SectorAddress& at) {
    std::uint8_t* bytes =
        ahead->bytes.get() + static_cast<std::size_t>(sector - first) * kPlanSectorBytes;
    ahead->copies.push_back(readCopy(source, at, ahead->place, bytes));
    work_[sector].needed = at.needed;
    const std::size_t i = static_cast<std::size_t>(sector - first);
    ahead->proved[i] = gatherVotes(source, at, ahead->copies.back(), ahead->votes[i]);
    if (ahead->copies.back().state != CopyState::kWhole) {
      ahead->clean[static_cast<std::size_t>(fileIndex - firstFile)] = false;
    }
  });
  ahead_[diskId] = std::move(ahead);
}

bool SetAssembly::readsImage(ImagePlace place, int diskId) const {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return false;
  const Ahead* ahead = ahead_[diskId].get();
  if (ahead == nullptr || ahead->place == place) return true;
  return std::find(ahead->clean.begin(), ahead->clean.end(), false) != ahead->clean.end();
}

void SetAssembly::addImage(SectorSource& source, ImagePlace place, int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return;
  ++images_[diskId];
  noteLast(place, diskId);
  const Ahead* ahead = ahead_[diskId].get();
  if (ahead != nullptr && ahead->place == place) {
    takeAhead(diskId);
    return;
  }
  const int firstFile = firstFileOfDisk(diskId);
  forEachSector(diskId, [&](int fileIndex, int sector, const SectorAddress& at) {
    if (ahead != nullptr && ahead->clean[static_cast<std::size_t>(fileIndex - firstFile)]) return;
    const SectorCopy copy = readCopy(source, at, place, scratch_);
    work_[sector].needed = at.needed;
    if (!work_[sector].proved) {
      std::vector<FluxSectorCopy> votes;
      const bool proved = gatherVotes(source, at, copy, votes);
      takeVotes(sector, place, proved, votes);
    }
    takeCopy(sector, copy, scratch_);
  });
}

void SetAssembly::takeAhead(int diskId) {
  const Ahead& ahead = *ahead_[diskId];
  const int first = firstSectorOfFile(firstFileOfDisk(diskId));
  for (std::size_t i = 0; i < ahead.copies.size(); ++i) {
    takeVotes(first + static_cast<int>(i), ahead.place, ahead.proved[i], ahead_[diskId]->votes[i]);
    takeCopy(first + static_cast<int>(i), ahead.copies[i],
             ahead.bytes.get() + i * kPlanSectorBytes);
  }
  ahead_[diskId].reset();
}

void SetAssembly::takeVotes(int sector, ImagePlace place, bool proved,
                            std::vector<FluxSectorCopy>& votes) {
  Work& work = work_[sector];
  if (work.proved) return;
  if (proved) {
    work.proved = true;
    std::vector<FluxSectorCopy>().swap(work.votes);
    return;
  }
  if (votes.empty()) return;
  work.votedFrom = place;
  for (FluxSectorCopy& copy : votes) work.votes.push_back(std::move(copy));
  if (work.votes.size() > static_cast<std::size_t>(kMaxVoteCopies)) {
    work.votes.erase(work.votes.begin(), work.votes.end() - kMaxVoteCopies);
  }
}

bool SetAssembly::votesOn(int sector, const SectorCopy& chosen, std::uint8_t* slot,
                          SectorCopy* voted) const {
  const Work& work = work_[sector];
  if (work.proved || work.votes.empty() || chosen.from != work.votedFrom) return false;
  const VotedSector vote = voteCopies(work.votes);
  *voted = chosen;
  // A vote of one copy is that copy.
  voted->voted = work.votes.size() > 1;
  voted->deleted = vote.deleted;
  voted->status = vote.crcGood ? 0 : kBadDataCrcStatus;
  voted->dataSize = static_cast<int>(vote.data.size());
  voted->bytes = std::min(voted->dataSize, work.needed);
  if (voted->bytes < work.needed) {
    voted->state = CopyState::kShort;
  } else {
    voted->state = vote.crcGood && !vote.deleted ? CopyState::kWhole : CopyState::kFlagged;
  }
  std::memcpy(slot, vote.data.data(), static_cast<std::size_t>(voted->bytes));
  std::memset(slot + voted->bytes, 0, static_cast<std::size_t>(kPlanSectorBytes - voted->bytes));
  return true;
}

void SetAssembly::takeCopy(int sector, const SectorCopy& copy, const std::uint8_t* bytes) {
  Work& work = work_[sector];
  std::uint8_t* reference = bytes_.get() + static_cast<std::size_t>(sector) * kPlanSectorBytes;
  const ImagePlace place = copy.from;
  work.latest = copy;
  work.latestIsReference = false;
  switch (copy.state) {
    case CopyState::kWhole:
      if (!work.hasClean) {
        work.hasClean = true;
        work.firstClean = place;
        std::memcpy(reference, bytes, kPlanSectorBytes);
        work.latestIsReference = true;
      } else if (std::memcmp(reference, bytes, kPlanSectorBytes) == 0) {
        work.latestIsReference = true;
      } else if (!work.differs) {
        work.differs = true;
        work.differing = place;
      }
      work.lastClean = copy;
      break;
    case CopyState::kFlagged:
      work.hasFlagged = true;
      work.flagged = copy;
      std::memcpy(work.sideBytes(kSideFlagged), bytes, kPlanSectorBytes);
      break;
    case CopyState::kShort:
      work.hasShort = true;
      work.shortCopy = copy;
      std::memcpy(work.sideBytes(kSideShort), bytes, kPlanSectorBytes);
      break;
    case CopyState::kMissing:
      break;
  }
  if (!work.latestIsReference && (copy.state != CopyState::kMissing || work.side != nullptr)) {
    std::memcpy(work.sideBytes(kSideLatest), bytes, kPlanSectorBytes);
  }
  if (keepCopies_) work.copies.push_back(copy);
}

void SetAssembly::settleDisk(int diskId) {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return;
  // The earlier images left out what the last one holds clean: a last image read ahead whose
  // turn never came is taken all the same.
  if (ahead_[diskId] != nullptr) {
    ++images_[diskId];
    takeAhead(diskId);
  }
  settled_[diskId] = true;
  if (images_[diskId] == 0) return;
  int fileIndex = firstFileOfDisk(diskId);
  for (int i = 0; i < planFor(diskId).fileCount; ++i, ++fileIndex) {
    AssembledFile& out = files_[fileIndex];
    out.lastImage = last_[diskId];
    const int first = firstSector_[fileIndex];
    for (int k = 0; k < out.sectorCount; ++k) {
      const Work& sector = work_[first + k];
      if (sector.differs && !out.copiesDiffer) {
        out.copiesDiffer = true;
        out.differingSector = k;
        out.differingFirst = sector.firstClean;
        out.differingSecond = sector.differing;
      }
    }
    out.state = FileState::kWhole;
    for (int k = 0; k < out.sectorCount; ++k) {
      const Work& sector = work_[first + k];
      std::uint8_t* slot = bytes_.get() + static_cast<std::size_t>(first + k) * kPlanSectorBytes;
      // The slot holds the first clean copy, which is the one chosen when there is one.
      SectorCopy chosen = sector.latest;
      const std::uint8_t* bytes = sector.latestIsReference ? slot : sector.keptBytes(kSideLatest);
      if (out.copiesDiffer) {
        // Taken whole from the last image, as it stands.
      } else if (sector.hasClean) {
        chosen = sector.lastClean;
        bytes = slot;
      } else if (sector.hasFlagged) {
        chosen = sector.flagged;
        bytes = sector.keptBytes(kSideFlagged);
      } else if (sector.hasShort) {
        chosen = sector.shortCopy;
        bytes = sector.keptBytes(kSideShort);
      }
      if (bytes != slot) std::memcpy(slot, bytes, kPlanSectorBytes);
      if (!out.copiesDiffer && !sector.hasClean) votesOn(first + k, chosen, slot, &chosen);
      std::vector<FluxSectorCopy>().swap(work_[first + k].votes);
      out.chosen[k] = chosen;
      out.state = withSector(out.state, chosen.state);
    }
  }
}

void SetAssembly::settleAll() {
  for (int id = 0; id < kDiskCount; ++id) settleDisk(id);
}

const SectorCopy& SetAssembly::latestCopy(int fileIndex, int sector) const {
  return work_[firstSector_[fileIndex] + sector].latest;
}

const std::uint8_t* SetAssembly::latestBytes(int fileIndex, int sector) const {
  const int at = firstSector_[fileIndex] + sector;
  const Work& work = work_[at];
  if (work.latestIsReference) return bytes_.get() + static_cast<std::size_t>(at) * kPlanSectorBytes;
  return work.keptBytes(kSideLatest);
}

bool SetAssembly::anyCopyHolds(int fileIndex, int sector) const {
  const Work& work = work_[firstSector_[fileIndex] + sector];
  return work.hasClean || work.hasFlagged || work.hasShort;
}

const std::uint8_t* SetAssembly::bytesOf(int fileIndex) const {
  return bytes_.get() + static_cast<std::size_t>(firstSector_[fileIndex]) * kPlanSectorBytes;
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
