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
// image of each disk id, as the reader finds them, but for any byte that is also an image header,
// a sector header, or the data of another sector of any track of any image.
inline std::vector<bool> plannedDataBytes(const std::string& path, std::size_t size) {
  // Ranges are counted where they start and end, and summed once: a crafted file walks the
  // same long runs of headers from many tracks.
  std::vector<int> planned(size + 1, 0), other(size + 1, 0);
  const auto mark = [&](std::vector<int>& marks, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(size));
    if (from >= to) return;
    ++marks[static_cast<std::size_t>(from)];
    --marks[static_cast<std::size_t>(to)];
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
      RunPosition at{cut.track, cut.c, cut.h, cut.r};
      for (int done = 0; done < cut.size; done += 128 << cut.n) {
        SectorHeader header;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &header) &&
            plannedStarts.insert(header.dataOffset).second) {
          mark(planned, header.dataOffset, header.dataOffset + (128 << cut.n));
        }
        at = file.nextInRun(at);
      }
    }
  }
  // Tracks of one start are one walk, in any image; a header whose bytes were looked at once is
  // not looked at again.
  std::set<std::int64_t> seen, starts;
  std::vector<SectorHeader> headers(kMaxSectorsPerTrack);
  for (int image = 0; image < file.imageCount(); ++image) {
    mark(other, file.imageOffset(image), file.imageOffset(image) + kImageHeaderSize);
    if (!file.selectImage(image)) continue;
    for (int track = 0; track < kTrackCount; ++track) {
      if (!file.hasTrack(track) || !starts.insert(file.trackOffset(track)).second) continue;
      const int count =
          std::min(file.listSectors(track, headers.data(), static_cast<int>(headers.size())),
                   static_cast<int>(headers.size()));
      for (int s = 0; s < count; ++s) {
        const SectorHeader& header = headers[static_cast<std::size_t>(s)];
        if (!seen.insert(header.dataOffset).second) continue;
        mark(other, header.dataOffset - kSectorHeaderSize, header.dataOffset);
        if (plannedStarts.count(header.dataOffset) == 0) {
          mark(other, header.dataOffset, header.dataOffset + header.dataSize);
        }
      }
    }
  }
  std::vector<bool> writable(size, false);
  int inPlanned = 0, inOther = 0;
  for (std::size_t i = 0; i < size; ++i) {
    inPlanned += planned[i];
    inOther += other[i];
    writable[i] = inPlanned > 0 && inOther == 0;
  }
  return writable;
}

}  // namespace d88test
