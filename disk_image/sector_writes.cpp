#include "sector_writes.h"

#include <algorithm>
#include <unordered_set>

namespace {

struct Range {
  std::int64_t start;
  std::int64_t end;
  std::size_t write;
};

// Checks each write against its own sector's data size, its image's disk size and the file's end;
// returns the bytes of the writes that write any, sorted by where they start, and in *longest the
// most bytes one of them writes.
std::vector<Range> writeRanges(D88File& file, const std::vector<SectorWrite>& writes,
                               std::vector<WriteCheck>* checks, std::int64_t* longest) {
  std::vector<Range> ranges;
  *longest = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const SectorWrite& write = writes[i];
    const std::int64_t start = write.sector.dataOffset + write.from;
    const std::int64_t end = start + write.size;
    WriteCheck& check = (*checks)[i];
    check.image = write.image;
    const bool selected = file.selectImage(write.image);
    const std::int64_t imageStart = file.imageOffset(write.image);
    if (write.from < -kSectorHeaderSize || write.from + write.size > write.sector.dataSize) {
      check.clash = WriteClash::kPastSectorData;
    } else if (!selected || start < imageStart + kImageHeaderSize ||
               end > imageStart + file.diskSize()) {
      check.clash = WriteClash::kPastDiskSize;
    } else if (end > file.fileSize()) {
      check.clash = WriteClash::kPastFileEnd;
    }
    if (write.size > 0) {
      ranges.push_back({start, end, i});
      *longest = std::max(*longest, write.size);
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  return ranges;
}

// The writes as the image headers and sectors of a walk meet them.
struct WrittenBytes {
  const std::vector<SectorWrite>& writes;
  const std::vector<Range>& ranges;
  std::int64_t longest;
  std::vector<WriteCheck>& checks;
  // Where the first write starts and the last one ends: most of what a walk meets lies outside,
  // and is passed over at once.
  std::int64_t first;
  std::int64_t last;

  // Marks every write that [start, end) overlaps, unless the bytes are its own sector's header or
  // data.
  void meet(std::int64_t start, std::int64_t end, WriteClash clash, int image, int track,
            const SectorHeader* met) {
    if (end <= start || end <= first || start >= last) return;
    auto at = std::lower_bound(ranges.begin(), ranges.end(), start - longest + 1,
                               [](const Range& r, std::int64_t value) { return r.start < value; });
    for (; at != ranges.end() && at->start < end; ++at) {
      if (at->end <= start) continue;
      WriteCheck& check = checks[at->write];
      if (check.clash != WriteClash::kNone) continue;
      if (met != nullptr && met->dataOffset == writes[at->write].sector.dataOffset) {
        continue;
      }
      check.clash = clash;
      check.image = image;
      check.track = track;
      if (met != nullptr) check.met = *met;
    }
  }
};

// Meets the writes with every image header and every sector of every track of the file.
void meetEveryTrack(D88File& file, WrittenBytes& written) {
  // A walk goes on alike from a header it reaches at the same place as an earlier walk did, and
  // tracks that start at one place, in any image, are one walk: each is looked at once, so that
  // a crafted file's many tracks into one long chain cost the chain once. Meeting a header again
  // changes no check, so the places kept are only a shortcut: of a walk longer than kFirstListed
  // headers, every place among its first headers, as most walks end or meet an earlier one among
  // them, and every kFirstListed-th after, as two walks that meet keep meeting; and at most
  // kMaxReached of them, all forgotten when there would be more, so that chains that never meet
  // cost no memory. A walk meets another at a place and index only when it goes on as that one
  // does, so a shorter walk is never met by a long one, and the usual tracks keep no place.
  constexpr int kFirstListed = 64;
  constexpr std::size_t kMaxReached = 1 << 16;
  std::vector<SectorHeader> first(kFirstListed), all;
  std::unordered_set<std::int64_t> starts;
  std::unordered_set<std::uint64_t> reached;
  for (int image = 0; image < file.imageCount(); ++image) {
    const std::int64_t imageStart = file.imageOffset(image);
    written.meet(imageStart, imageStart + kImageHeaderSize, WriteClash::kImageHeader, image, -1,
                 nullptr);
    if (!file.selectImage(image)) continue;
    for (int track = 0; track < kTrackCount; ++track) {
      if (!file.hasTrack(track) || !starts.insert(file.trackOffset(track)).second) continue;
      const int count = file.listSectors(track, first.data(), kFirstListed);
      const SectorHeader* headers = first.data();
      for (int s = 0; s < count; ++s) {
        if (s == kFirstListed) {
          all.resize(static_cast<std::size_t>(count));
          headers = all.data();
          if (file.listSectors(track, all.data(), count) < count) break;
        }
        const SectorHeader& header = headers[s];
        if (count > kFirstListed && (s < kFirstListed || s % kFirstListed == 0)) {
          if (reached.size() == kMaxReached) reached.clear();
          // Data offsets stay below 2^40, places below 2^16.
          if (!reached
                   .insert(static_cast<std::uint64_t>(header.dataOffset) << 16 |
                           static_cast<std::uint64_t>(s))
                   .second) {
            break;
          }
        }
        written.meet(header.dataOffset - kSectorHeaderSize, header.dataOffset,
                     WriteClash::kSectorHeader, image, track, &header);
        written.meet(header.dataOffset, header.dataOffset + header.dataSize,
                     WriteClash::kSectorData, image, track, &header);
      }
    }
  }
}

}  // namespace

std::vector<WriteCheck> checkSectorWrites(D88File& file, const std::vector<SectorWrite>& writes) {
  std::vector<WriteCheck> checks(writes.size());
  std::int64_t longest = 0;
  const std::vector<Range> ranges = writeRanges(file, writes, &checks, &longest);
  if (ranges.empty()) return checks;
  std::int64_t last = 0;
  for (const Range& range : ranges) last = std::max(last, range.end);
  WrittenBytes written{writes, ranges, longest, checks, ranges.front().start, last};
  meetEveryTrack(file, written);
  return checks;
}
