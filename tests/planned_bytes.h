#pragma once

// What a put may change in a D88 file, worked out from the reader alone, for the tests and the
// fuzzers that check the copies of tavik --put.

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "d88_file.h"
#include "set_plan.h"

namespace d88test {

// Which bytes of the D88 file a put may change: the data of the planned sectors of the last
// image of each disk id, as the reader finds them, and the deleted mark and status of their
// headers, but for any byte that is also an image header, another sector header, or the data of
// another sector of any track of any image.
inline std::vector<bool> plannedDataBytes(const std::string& path, std::size_t size) {
  // Each range's start and end, summed once in order: a crafted file walks the same long runs of
  // headers from many tracks, and the bytes of a whole set are many.
  struct Edge {
    std::int64_t at;
    int planned;
    int other;
    bool operator<(const Edge& e) const { return at < e.at; }
  };
  std::vector<Edge> edges;
  const auto mark = [&](bool planned, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(size));
    if (from >= to) return;
    edges.push_back({from, planned ? 1 : 0, planned ? 0 : 1});
    edges.push_back({to, planned ? -1 : 0, planned ? 0 : -1});
  };
  D88File file;
  if (!file.open(path.c_str())) std::abort();
  std::vector<std::uint8_t> idSector(kBufferSize);
  int last[kDiskCount];
  std::fill(last, last + kDiskCount, -1);
  for (int image = 0; image < file.imageCount(); ++image) {
    const int id = readDiskId(file, image, idSector.data());
    if (id >= 0 && id < kDiskCount) last[id] = image;
  }
  std::set<std::int64_t> plannedStarts;
  for (int id = 0; id < kDiskCount; ++id) {
    if (last[id] < 0) continue;
    readDiskId(file, last[id], idSector.data());
    for (const FileCut& cut : planFor(id)) {
      for (int k = 0; k < plannedSectorCount(cut); ++k) {
        const RunPosition at = plannedSector(cut, k).at;
        SectorHeader header;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &header) &&
            plannedStarts.insert(header.dataOffset).second) {
          mark(true, header.dataOffset, header.dataOffset + (128 << cut.n));
          mark(true, header.dataOffset - kSectorHeaderSize + SectorHeader::Deleted::kOffset,
               header.dataOffset - kSectorHeaderSize + SectorHeader::Status::kOffset + 1);
        }
      }
    }
  }
  // Tracks of one start are one walk, in any image; a header whose bytes were looked at once is
  // not looked at again.
  std::set<std::int64_t> seen, starts;
  std::vector<SectorHeader> headers(64);
  for (int image = 0; image < file.imageCount(); ++image) {
    mark(false, file.imageOffset(image), file.imageOffset(image) + kImageHeaderSize);
    if (!file.selectImage(image)) continue;
    for (int track = 0; track < kTrackCount; ++track) {
      if (!file.hasTrack(track) || !starts.insert(file.trackOffset(track)).second) continue;
      int count = file.listSectors(track, headers.data(), static_cast<int>(headers.size()));
      if (count > static_cast<int>(headers.size())) {
        headers.resize(static_cast<std::size_t>(count));
        count = file.listSectors(track, headers.data(), count);
      }
      count = std::min(count, static_cast<int>(headers.size()));
      for (int s = 0; s < count; ++s) {
        const SectorHeader& header = headers[static_cast<std::size_t>(s)];
        if (!seen.insert(header.dataOffset).second) continue;
        const std::int64_t start = header.dataOffset - kSectorHeaderSize;
        if (plannedStarts.count(header.dataOffset) == 0) {
          mark(false, start, header.dataOffset + header.dataSize);
        } else {
          mark(false, start, start + SectorHeader::Deleted::kOffset);
          mark(false, start + SectorHeader::Status::kOffset + 1, header.dataOffset);
        }
      }
    }
  }
  std::sort(edges.begin(), edges.end());
  std::vector<bool> writable(size, false);
  int inPlanned = 0, inOther = 0;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    inPlanned += edges[e].planned;
    inOther += edges[e].other;
    const std::int64_t end = e + 1 < edges.size() ? edges[e + 1].at : edges[e].at;
    if (inPlanned > 0 && inOther == 0) {
      for (std::int64_t i = edges[e].at; i < end; ++i) writable[static_cast<std::size_t>(i)] = true;
    }
  }
  return writable;
}

}  // namespace d88test
