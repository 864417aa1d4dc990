#pragma once

// What a put may change in a D88 file, worked out from the reader alone, for the tests and the
// fuzzers that check the copies of tavik --put.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "d88_file.h"
#include "set_plan.h"

namespace d88test {

// Which bytes of the D88 file a put may change: the data of the planned sectors of the last
// image of each disk id, as the reader finds them, but for any byte that is also an image header,
// a sector header, or the data of another sector of any track of any image.
inline std::vector<bool> plannedDataBytes(const std::string& path, std::size_t size) {
  std::vector<bool> planned(size, false), other(size, false);
  const auto mark = [&](std::vector<bool>& marks, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = std::max<std::int64_t>(from, 0);
         i < std::min<std::int64_t>(to, static_cast<std::int64_t>(size)); ++i) {
      marks[static_cast<std::size_t>(i)] = true;
    }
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
  std::vector<std::int64_t> plannedStarts;
  for (int id = 0; id < kDiskCount; ++id) {
    if (last[id] < 0) continue;
    readDiskId(file, last[id], idSector.data());
    for (const FileCut& cut : planFor(id)) {
      RunPosition at{cut.track, cut.c, cut.h, cut.r};
      for (int done = 0; done < cut.size; done += 128 << cut.n) {
        SectorHeader header;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &header)) {
          mark(planned, header.dataOffset, header.dataOffset + (128 << cut.n));
          plannedStarts.push_back(header.dataOffset);
        }
        at = file.nextInRun(at);
      }
    }
  }
  std::vector<SectorHeader> headers(kMaxSectorsPerTrack);
  for (int image = 0; image < file.imageCount(); ++image) {
    mark(other, file.imageOffset(image), file.imageOffset(image) + kImageHeaderSize);
    if (!file.selectImage(image)) continue;
    for (int track = 0; track < kTrackCount; ++track) {
      const int count =
          std::min(file.listSectors(track, headers.data(), static_cast<int>(headers.size())),
                   static_cast<int>(headers.size()));
      for (int s = 0; s < count; ++s) {
        const SectorHeader& header = headers[static_cast<std::size_t>(s)];
        mark(other, header.dataOffset - kSectorHeaderSize, header.dataOffset);
        if (std::find(plannedStarts.begin(), plannedStarts.end(), header.dataOffset) ==
            plannedStarts.end()) {
          mark(other, header.dataOffset, header.dataOffset + header.dataSize);
        }
      }
    }
  }
  for (std::size_t i = 0; i < size; ++i) planned[i] = planned[i] && !other[i];
  return planned;
}

}  // namespace d88test
