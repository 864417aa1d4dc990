#include "track_walks.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Slots of the table of places: twice the places it holds at most, so that probes stay short.
constexpr std::size_t kSlots = 2 * static_cast<std::size_t>(TrackWalks::kMaxPlaces);
constexpr std::uint64_t kEmpty = UINT64_MAX;

// A header's position and its place in a walk, in one key: positions stay below 2^40, places
// below 2^16.
std::uint64_t placeKey(std::int64_t position, int index) {
  return static_cast<std::uint64_t>(position) << 16 | static_cast<std::uint64_t>(index);
}

std::size_t slotOf(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) % kSlots;
}

}  // namespace

void TrackWalks::clear() {
  walks_.clear();
  std::vector<std::uint64_t>().swap(keys_);
  std::vector<Place>().swap(slots_);
  headers_ = 0;
  places_ = 0;
}

int TrackWalks::find(std::int64_t start) const {
  Place place;
  return lookUp(start, 0, &place) && place.offset == 0 ? place.walk : -1;
}

bool TrackWalks::lookUp(std::int64_t position, int index, Place* place) const {
  if (keys_.empty()) return false;
  const std::uint64_t key = placeKey(position, index);
  for (std::size_t slot = slotOf(key);; slot = (slot + 1) % kSlots) {
    if (keys_[slot] == kEmpty) return false;
    if (keys_[slot] == key) {
      *place = slots_[slot];
      return true;
    }
  }
}

void TrackWalks::remember(std::int64_t position, int index, Place place) {
  if (keys_.empty()) {
    keys_.assign(kSlots, kEmpty);
    slots_.resize(kSlots);
  }
  const std::uint64_t key = placeKey(position, index);
  std::size_t slot = slotOf(key);
  while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) % kSlots;
  keys_[slot] = key;
  slots_[slot] = place;
}

int TrackWalks::keep(Walk& walk, const std::vector<std::int64_t>& placed) {
  const int index = static_cast<int>(walks_.size());
  const int places = static_cast<int>(placed.size());
  for (int k = 0; k < places; ++k) {
    remember(placed[static_cast<std::size_t>(k)], k * kJoinStride, {index, k * kJoinStride});
  }
  if (walk.runs.size() * 2 < walk.runs.capacity()) walk.runs.shrink_to_fit();
  headers_ += walk.own;
  places_ += places;
  finish(walk);
  walks_.push_back(std::move(walk));
  return index;
}

void TrackWalks::finish(Walk& walk) {
  walk.length = walk.own + (walk.tail >= 0 ? walks_[walk.tail].length - walk.tailOffset : 0);
  // A search starts at the walk's start or where another walk joins it, at a multiple of
  // kJoinStride: so the first place of each ID in each stretch of kJoinStride headers is all it
  // needs. A filler chain of one ID keeps one entry a stretch.
  std::vector<std::uint32_t> seen;
  int stretch = -1;
  for (const Run& run : walk.runs) {
    const int last = run.place + run.count - 1;
    if (run.first.sectorCount == 0) walk.zeros.push_back({run.place, last});
    for (int at = run.place / kJoinStride; at <= last / kJoinStride; ++at) {
      if (at != stretch) {
        stretch = at;
        seen.clear();
      } else if (std::find(seen.begin(), seen.end(), run.first.id) != seen.end()) {
        continue;
      }
      seen.push_back(run.first.id);
      const int place = std::max(run.place, at * kJoinStride);
      walk.byId.push_back(std::uint64_t{run.first.id} << 32 | static_cast<std::uint32_t>(place));
    }
  }
  std::sort(walk.byId.begin(), walk.byId.end());
}

bool TrackWalks::findSector(int walk, int c, int h, int r, int n, SectorHeader* found) const {
  const std::uint64_t id = packId(c, h, r, n);
  int offset = 0;
  while (walk >= 0) {
    const Walk& at = walks_[walk];
    const auto zero =
        std::lower_bound(at.zeros.begin(), at.zeros.end(), offset,
                         [](const ZeroRun& run, int place) { return run.last < place; });
    const int zeroAt = zero != at.zeros.end() ? std::max(zero->first, offset) : INT_MAX;
    const auto match = std::lower_bound(at.byId.begin(), at.byId.end(),
                                        id << 32 | static_cast<std::uint32_t>(offset));
    const int matchAt = match != at.byId.end() && (*match >> 32) == id
                            ? static_cast<int>(*match & 0xFFFFFFFFu)
                            : INT_MAX;
    if (matchAt < zeroAt) {
      *found = unpack(nth(*runAt(at, matchAt), matchAt));
      return true;
    }
    // A count of 0 ends the search, on the sector with the ID too.
    if (zeroAt != INT_MAX) return false;
    offset = at.tailOffset;
    walk = at.tail;
  }
  return false;
}
