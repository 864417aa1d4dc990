#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d88_file.h"

// Long track walks, remembered by where they start, so that no header chain is walked twice: on
// bench/'s shared filler chain tavik-info --map --json takes about 18 ms, where walking each
// track's chain anew takes 7 to 11 s (bench/README.md).
//
// A walk is the run of sector headers a track's entry leads to: each header leads to the next
// one after its data, until one says it is the track's last (its sector count equals its place
// in the walk), cannot be read, or kMaxSectorsPerTrack were read. Only the file's bytes and the
// starting place decide it, so a track that many table entries share, in one image or in many,
// is one walk. Two walks that reach the same header at the same place in the walk go on alike
// from there, so a new walk that meets a remembered one keeps a link to it instead of its own
// copy. Only every kJoinStride-th place is looked up for that: two walks that meet keep meeting,
// so they are joined within kJoinStride headers. Each walk keeps its headers sorted by ID, so a
// sector is found without walking.
class TrackWalks {
 public:
  // Headers remembered at most; when a new walk would pass that, all are forgotten first.
  static constexpr int kMaxHeaders = 1 << 17;
  static_assert(kMaxHeaders >= kMaxSectorsPerTrack, "one walk always fits");
  static constexpr int kJoinStride = 64;
  // Places remembered at most (every kJoinStride-th header of each walk, its first included).
  static constexpr int kMaxPlaces = 1 << 12;
  static_assert(kMaxPlaces >= kMaxSectorsPerTrack / kJoinStride + 1, "one walk always fits");

  void clear();
  // The remembered walk from start, or -1.
  [[nodiscard]] int find(std::int64_t start) const;
  // Walks from start, reading the kSectorHeaderSize bytes of each header with
  // read(position, scratch, &held), which returns them (in scratch or elsewhere) or null when
  // they cannot be read whole, and sets held to the bytes that stand from there on (at least the
  // header's), and remembers the walk. Returns its index.
  template <typename Read>
  [[nodiscard]] int walk(std::int64_t start, Read read);

  // Headers in the walk.
  int length(int walk) const { return walks_[walk].length; }
  // The first header of the walk with this ID, as findSector looks for it: a header with a
  // sector count of 0 ends the search.
  [[nodiscard]] bool findSector(int walk, int c, int h, int r, int n, SectorHeader* found) const;
  // Calls visit(header) for the headers of the walk in order until it returns false.
  template <typename Visit>
  void forEach(int walk, Visit visit) const;

 private:
  // A header in 16 bytes: where its data start (below 2^40: an image offset and a track entry,
  // each below 2^31, and at most kMaxSectorsPerTrack sectors of at most 65,551 bytes) with its
  // density, deleted mark and status byte; its ID; its sector count and data size.
  struct Header {
    std::uint64_t placeAndFlags;
    std::uint32_t id;
    std::uint16_t sectorCount;
    std::uint16_t dataSize;
  };
  // The header whose bytes are raw, its data starting at dataOffset.
  static Header pack(const std::uint8_t* raw, std::int64_t dataOffset);
  // Headers one after another that are alike but for where they stand: the first, and its place
  // in the walk. Each stands one header and its data after the one before, so a filler chain of
  // one ID is one run, whatever its length.
  struct Run {
    Header first;
    int place;
    int count;
  };
  // The places of a run of headers with a sector count of 0.
  struct ZeroRun {
    int first;
    int last;
  };
  struct Walk {
    // Its own headers, in runs; then, where it met another walk, the rest of that one from
    // tailOffset.
    std::vector<Run> runs;
    int own = 0;
    int tail = -1;
    int tailOffset = 0;
    int length = 0;
    // (ID, place) of the first header of each ID in each stretch of kJoinStride of its own
    // headers, sorted; the places of those with a sector count of 0.
    std::vector<std::uint64_t> byId;
    std::vector<ZeroRun> zeros;
  };
  // Where a header stands in a remembered walk.
  struct Place {
    int walk;
    int offset;
  };

  static std::uint32_t packId(int c, int h, int r, int n);
  static SectorHeader unpack(const Header& header);
  // The same but for where they stand.
  static bool alike(const Header& a, const Header& b);
  // The own header of the walk at place, and the run that holds it.
  static Header nth(const Run& run, int place);
  static std::vector<Run>::const_iterator runAt(const Walk& walk, int place);
  // How many times the header previous stands from raw on, step apart, in the held bytes, at
  // place i and after, up to the next place looked up for a join and the last place its count
  // gives.
  static int repeatsHeld(const std::uint8_t* raw, std::int64_t held, std::int64_t step,
                         const std::uint8_t* previous, int i, int last);
  // Reads the walk from start into *walk, up to where it meets a remembered one, and the places
  // of its every kJoinStride-th header into *placed.
  template <typename Read>
  void readWalk(std::int64_t start, Read read, Walk* walk, std::vector<std::int64_t>* placed) const;
  // Remembers the walk read, whose places are placed; its index.
  int keep(Walk& walk, const std::vector<std::int64_t>& placed);
  [[nodiscard]] bool lookUp(std::int64_t position, int index, Place* place) const;
  void remember(std::int64_t position, int index, Place place);
  void finish(Walk& walk);

  std::vector<Walk> walks_;
  // Open addressing over (header position, place in its walk), for the meeting of walks.
  std::vector<std::uint64_t> keys_;
  std::vector<Place> slots_;
  int headers_ = 0;
  int places_ = 0;
};

inline std::uint32_t TrackWalks::packId(int c, int h, int r, int n) {
  return static_cast<std::uint32_t>(c) << 24 | static_cast<std::uint32_t>(h) << 16 |
         static_cast<std::uint32_t>(r) << 8 | static_cast<std::uint32_t>(n);
}

inline TrackWalks::Header TrackWalks::pack(const std::uint8_t* raw, std::int64_t dataOffset) {
  return {static_cast<std::uint64_t>(dataOffset) << 24 |
              std::uint64_t{SectorHeader::Density::get(raw)} << 16 |
              std::uint64_t{SectorHeader::Deleted::get(raw)} << 8 |
              std::uint64_t{SectorHeader::Status::get(raw)},
          packId(SectorHeader::C::get(raw), SectorHeader::H::get(raw), SectorHeader::R::get(raw),
                 SectorHeader::N::get(raw)),
          SectorHeader::Count::get(raw), SectorHeader::DataSize::get(raw)};
}

inline bool TrackWalks::alike(const Header& a, const Header& b) {
  constexpr std::uint64_t kFlags = 0xFFFFFF;
  return a.id == b.id && a.sectorCount == b.sectorCount && a.dataSize == b.dataSize &&
         (a.placeAndFlags & kFlags) == (b.placeAndFlags & kFlags);
}

inline TrackWalks::Header TrackWalks::nth(const Run& run, int place) {
  Header header = run.first;
  const std::uint64_t step = kSectorHeaderSize + std::uint64_t{run.first.dataSize};
  header.placeAndFlags += (static_cast<std::uint64_t>(place - run.place) * step) << 24;
  return header;
}

inline std::vector<TrackWalks::Run>::const_iterator TrackWalks::runAt(const Walk& walk, int place) {
  return std::upper_bound(walk.runs.begin(), walk.runs.end(), place,
                          [](int at, const Run& run) { return at < run.place; }) -
         1;
}

inline SectorHeader TrackWalks::unpack(const Header& header) {
  SectorHeader out;
  out.c = static_cast<int>(header.id >> 24);
  out.h = static_cast<int>(header.id >> 16 & 0xFF);
  out.r = static_cast<int>(header.id >> 8 & 0xFF);
  out.n = static_cast<int>(header.id & 0xFF);
  out.sectorCount = header.sectorCount;
  out.density = static_cast<int>(header.placeAndFlags >> 16 & 0xFF);
  out.deletedMark = static_cast<int>(header.placeAndFlags >> 8 & 0xFF);
  out.status = static_cast<int>(header.placeAndFlags & 0xFF);
  out.dataSize = header.dataSize;
  out.dataOffset = static_cast<std::int64_t>(header.placeAndFlags >> 24);
  return out;
}

template <typename Read>
int TrackWalks::walk(std::int64_t start, Read read) {
  Walk walk;
  // Room for the longest walk at once: only the pages it fills are ever touched, and nothing is
  // copied as it grows. A walk that ends up far shorter gives the room back in keep.
  walk.runs.reserve(kMaxSectorsPerTrack);
  // Where the headers at every kJoinStride-th place stand, for the walks that meet this one.
  std::vector<std::int64_t> placed;
  readWalk(start, read, &walk, &placed);
  if (headers_ + walk.own > kMaxHeaders || places_ + static_cast<int>(placed.size()) > kMaxPlaces) {
    // A tail into a walk that is about to be forgotten must go with it: walk afresh.
    const bool hadTail = walk.tail >= 0;
    clear();
    if (hadTail) return this->walk(start, read);
  }
  return keep(walk, placed);
}

inline int TrackWalks::repeatsHeld(const std::uint8_t* raw, std::int64_t held, std::int64_t step,
                                   const std::uint8_t* previous, int i, int last) {
  int end = std::min((i / kJoinStride + 1) * kJoinStride, kMaxSectorsPerTrack);
  if (last >= i) end = std::min(end, last + 1);
  int taken = 1;
  while (i + taken < end && held - taken * step >= kSectorHeaderSize &&
         std::memcmp(raw + taken * step, previous, kSectorHeaderSize) == 0) {
    ++taken;
  }
  return taken;
}

template <typename Read>
void TrackWalks::readWalk(std::int64_t start, Read read, Walk* walk,
                          std::vector<std::int64_t>* placed) const {
  std::int64_t position = start;
  // The bytes of the header before, and the step to the next header and the last place its
  // count gives: a filler chain repeats one header, which then needs no decoding to join its run,
  // and is counted where it stands in the bytes the last read held.
  std::uint8_t previous[kSectorHeaderSize] = {};
  std::int64_t step = 0;
  int last = -1;
  for (int i = 0; i < kMaxSectorsPerTrack; ++i) {
    Place met;
    if (i % kJoinStride == 0 && lookUp(position, i, &met)) {
      walk->tail = met.walk;
      walk->tailOffset = met.offset;
      break;
    }
    std::uint8_t scratch[kSectorHeaderSize];
    std::int64_t held = 0;
    const std::uint8_t* raw = read(position, scratch, &held);
    if (raw == nullptr) break;
    if (i % kJoinStride == 0) placed->push_back(position);
    int taken = 1;
    if (i > 0 && std::memcmp(raw, previous, kSectorHeaderSize) == 0) {
      taken = repeatsHeld(raw, held, step, previous, i, last);
      walk->runs.back().count += taken;
    } else {
      const Header header = pack(raw, position + kSectorHeaderSize);
      if (!walk->runs.empty() && alike(walk->runs.back().first, header)) {
        ++walk->runs.back().count;
      } else {
        Run& run = walk->runs.emplace_back();
        run.first = header;
        run.place = i;
        run.count = 1;
      }
      std::memcpy(previous, raw, kSectorHeaderSize);
      step = kSectorHeaderSize + header.dataSize;
      last = header.sectorCount - 1;
    }
    walk->own += taken;
    position += taken * step;
    i += taken - 1;
    if (i == last) break;
  }
}

template <typename Visit>
void TrackWalks::forEach(int walk, Visit visit) const {
  int offset = 0;
  while (walk >= 0) {
    const Walk& at = walks_[walk];
    if (offset < at.own) {
      for (auto run = runAt(at, offset); run != at.runs.end(); ++run) {
        for (int place = std::max(offset, run->place); place < run->place + run->count; ++place) {
          if (!visit(unpack(nth(*run, place)))) return;
        }
      }
    }
    offset = at.tailOffset;
    walk = at.tail;
  }
}
