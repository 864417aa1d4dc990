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
// stays the same for any number of images. What only a sector with a copy that is not whole, or
// differs, needs is made for the sector when it first needs it: an
// undamaged set cut needs none, and the cut touches a third of the memory.
struct SetAssembly::Rare {
  bool hasFlagged = false;
  SectorCopy flagged;
  bool hasShort = false;
  SectorCopy shortCopy;
  std::unique_ptr<std::uint8_t[]> side;
  // The bad copies read with a CRC, at most kMaxVoteCopies, and the last image that gave one.
  std::vector<FluxSectorCopy> votes;
  ImagePlace votedFrom;
};

struct SetAssembly::Work {
  bool hasClean = false;
  bool differs = false;
  // The copy of the last image added, whose bytes are the first clean copy's when it agrees.
  bool latestIsReference = false;
  // Some copy was whole or had a good CRC: the sector takes no vote, and keeps no bad copies.
  bool proved = false;
  int needed = 0;
  ImagePlace firstClean;
  ImagePlace differing;
  SectorCopy lastClean;
  SectorCopy latest;
  std::unique_ptr<Rare> rare;

  Rare& rareOnes() {
    if (rare == nullptr) rare = std::make_unique<Rare>();
    return *rare;
  }
  bool hasFlagged() const { return rare != nullptr && rare->hasFlagged; }
  bool hasShort() const { return rare != nullptr && rare->hasShort; }
  bool hasSide() const { return rare != nullptr && rare->side != nullptr; }
  bool hasVotes() const { return rare != nullptr && !rare->votes.empty(); }
  std::uint8_t* sideBytes(int which) {
    Rare& kept = rareOnes();
    if (kept.side == nullptr) kept.side.reset(new std::uint8_t[kSideCopies * kPlanSectorBytes]);
    return kept.side.get() + which * kPlanSectorBytes;
  }
  const std::uint8_t* keptBytes(int which) const {
    return hasSide() ? rare->side.get() + which * kPlanSectorBytes : kZeros;
  }
};

SetAssembly::SetAssembly()
    : work_(new Work[kSetSectorCount]),
      bytes_(new std::uint8_t[kSetSectorCount * kPlanSectorBytes]) {
  // The files in the set's order, each one's sectors after the one before (firstSectorOfFile).
  int index = 0;
  int sector = 0;
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      files_[index].cut = cut;
      files_[index].diskId = id;
      files_[index].sectorCount = plannedSectorCount(cut);
      files_[index].chosen.resize(static_cast<std::size_t>(files_[index].sectorCount));
      firstSector_[index] = sector;
      sector += files_[index].sectorCount;
      ++index;
    }
  }
}

SetAssembly::~SetAssembly() = default;

// The last image of a disk, read before the others: which files it holds whole and unflagged,
// and the copies of the sectors of the other files, with their bytes, taken at its turn (those of
// the files it holds so are taken at once, as no earlier image is read of them).
struct SetAssembly::Ahead {
  ImagePlace place;
  std::vector<bool> clean;
  bool allClean = true;
  // For each sector kept, where it stands in the set, its copy and whether the image proves it,
  // and its bad copies for the vote; its bytes, kPlanSectorBytes for each, in bytes.
  struct Kept {
    int sector = 0;
    SectorCopy copy;
    bool proved = true;
    std::vector<FluxSectorCopy> votes;
  };
  std::vector<Kept> kept;
  std::vector<std::uint8_t> bytes;
};

namespace {

// Where sector k of the file stands and what is asked of its source.
SectorAddress addressOf(const FileCut& cut, int k) {
  const SectorInPlan planned = plannedSector(cut, k);
  const RunPosition& at = planned.at;
  return SectorAddress{at.track, at.c, at.h, at.r, cut.n, planned.needed};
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
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId] || ahead_[diskId] != nullptr ||
      images_[diskId] > 0) {
    return;
  }
  auto ahead = std::make_unique<Ahead>();
  ahead->place = last_[diskId];
  ahead->clean.assign(static_cast<std::size_t>(planFor(diskId).fileCount), true);
  const int firstFile = firstFileOfDisk(diskId);
  SectorCopy copies[kMaxFileSectors];
  bool proved[kMaxFileSectors];
  std::vector<FluxSectorCopy> votes[kMaxFileSectors];
  for (int fileIndex = firstFile; fileIndex < firstFile + planFor(diskId).fileCount; ++fileIndex) {
    const AssembledFile& file = files_[fileIndex];
    const int first = firstSector_[fileIndex];
    bool clean = true;
    // Read straight into the file's bytes: no copy of the disk is read before this one.
    for (int k = 0; k < file.sectorCount; ++k) {
      const SectorAddress address = addressOf(file.cut, k);
      copies[k] = readCopy(source, address, ahead->place, slot(first + k));
      work_[first + k].needed = address.needed;
      proved[k] = gatherVotes(source, address, copies[k], votes[k]);
      clean = clean && copies[k].state == CopyState::kWhole;
    }
    ahead->clean[static_cast<std::size_t>(fileIndex - firstFile)] = clean;
    ahead->allClean = ahead->allClean && clean;
    for (int k = 0; k < file.sectorCount; ++k) {
      if (clean) {
        takeVotes(first + k, ahead->place, proved[k], votes[k]);
        takeCopy(first + k, copies[k], slot(first + k));
        continue;
      }
      ahead->kept.push_back({first + k, copies[k], proved[k], std::move(votes[k])});
      ahead->bytes.insert(ahead->bytes.end(), slot(first + k), slot(first + k) + kPlanSectorBytes);
    }
  }
  ahead_[diskId] = std::move(ahead);
}

bool SetAssembly::readsImage(ImagePlace place, int diskId) const {
  if (diskKindOf(diskId) == DiskKind::kNone || settled_[diskId]) return false;
  const Ahead* ahead = ahead_[diskId].get();
  return ahead == nullptr || ahead->place == place || !ahead->allClean;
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
  if (ahead != nullptr && ahead->allClean) return;
  const int firstFile = firstFileOfDisk(diskId);
  for (int fileIndex = firstFile; fileIndex < firstFile + planFor(diskId).fileCount; ++fileIndex) {
    if (ahead != nullptr && ahead->clean[static_cast<std::size_t>(fileIndex - firstFile)]) continue;
    const AssembledFile& file = files_[fileIndex];
    for (int k = 0; k < file.sectorCount; ++k) {
      const int sector = firstSector_[fileIndex] + k;
      const SectorAddress at = addressOf(file.cut, k);
      const SectorCopy copy = readCopy(source, at, place, scratch_);
      work_[sector].needed = at.needed;
      if (!work_[sector].proved) {
        std::vector<FluxSectorCopy> votes;
        const bool proved = gatherVotes(source, at, copy, votes);
        takeVotes(sector, place, proved, votes);
      }
      takeCopy(sector, copy, scratch_);
    }
  }
}

void SetAssembly::takeAhead(int diskId) {
  Ahead& ahead = *ahead_[diskId];
  for (std::size_t i = 0; i < ahead.kept.size(); ++i) {
    Ahead::Kept& kept = ahead.kept[i];
    takeVotes(kept.sector, ahead.place, kept.proved, kept.votes);
    takeCopy(kept.sector, kept.copy, ahead.bytes.data() + i * kPlanSectorBytes);
  }
  ahead_[diskId].reset();
}

void SetAssembly::takeVotes(int sector, ImagePlace place, bool proved,
                            std::vector<FluxSectorCopy>& votes) {
  Work& work = work_[sector];
  if (work.proved) return;
  if (proved) {
    work.proved = true;
    if (work.rare != nullptr) std::vector<FluxSectorCopy>().swap(work.rare->votes);
    return;
  }
  if (votes.empty()) return;
  Rare& rare = work.rareOnes();
  rare.votedFrom = place;
  for (FluxSectorCopy& copy : votes) rare.votes.push_back(std::move(copy));
  if (rare.votes.size() > static_cast<std::size_t>(kMaxVoteCopies)) {
    rare.votes.erase(rare.votes.begin(), rare.votes.end() - kMaxVoteCopies);
  }
}

bool SetAssembly::votesOn(int sector, const SectorCopy& chosen, std::uint8_t* slot,
                          SectorCopy* voted) const {
  const Work& work = work_[sector];
  if (work.proved || !work.hasVotes() || chosen.from != work.rare->votedFrom) return false;
  const VotedSector vote = voteCopies(work.rare->votes);
  *voted = chosen;
  // A vote of one copy is that copy.
  voted->voted = work.rare->votes.size() > 1;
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
  std::uint8_t* reference = slot(sector);
  const ImagePlace place = copy.from;
  work.latest = copy;
  work.latestIsReference = false;
  switch (copy.state) {
    case CopyState::kWhole:
      if (!work.hasClean) {
        work.hasClean = true;
        work.firstClean = place;
        // A copy read ahead stands there already.
        if (bytes != reference) std::memcpy(reference, bytes, kPlanSectorBytes);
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
      work.rareOnes().hasFlagged = true;
      work.rare->flagged = copy;
      std::memcpy(work.sideBytes(kSideFlagged), bytes, kPlanSectorBytes);
      break;
    case CopyState::kShort:
      work.rareOnes().hasShort = true;
      work.rare->shortCopy = copy;
      std::memcpy(work.sideBytes(kSideShort), bytes, kPlanSectorBytes);
      break;
    case CopyState::kMissing:
      break;
  }
  if (!work.latestIsReference && (copy.state != CopyState::kMissing || work.hasSide())) {
    std::memcpy(work.sideBytes(kSideLatest), bytes, kPlanSectorBytes);
  }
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
      std::uint8_t* const slot = this->slot(first + k);
      // The slot holds the first clean copy, which is the one chosen when there is one.
      SectorCopy chosen = sector.latest;
      const std::uint8_t* bytes = sector.latestIsReference ? slot : sector.keptBytes(kSideLatest);
      if (out.copiesDiffer) {
        // Taken whole from the last image, as it stands.
      } else if (sector.hasClean) {
        chosen = sector.lastClean;
        bytes = slot;
      } else if (sector.hasFlagged()) {
        chosen = sector.rare->flagged;
        bytes = sector.keptBytes(kSideFlagged);
      } else if (sector.hasShort()) {
        chosen = sector.rare->shortCopy;
        bytes = sector.keptBytes(kSideShort);
      }
      if (bytes != slot) std::memcpy(slot, bytes, kPlanSectorBytes);
      if (!out.copiesDiffer && !sector.hasClean) votesOn(first + k, chosen, slot, &chosen);
      if (sector.rare != nullptr) std::vector<FluxSectorCopy>().swap(sector.rare->votes);
      out.chosen[static_cast<std::size_t>(k)] = chosen;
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
  if (work.latestIsReference) return slot(at);
  return work.keptBytes(kSideLatest);
}

bool SetAssembly::anyCopyHolds(int fileIndex, int sector) const {
  const Work& work = work_[firstSector_[fileIndex] + sector];
  return work.hasClean || work.hasFlagged() || work.hasShort();
}

const std::uint8_t* SetAssembly::bytesOf(int fileIndex) const {
  return slot(firstSector_[fileIndex]);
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
