#include <algorithm>
#include <cstdio>
#include <map>

#include "copy_check.h"
#include "image_laying.h"
#include "put_parts.h"

namespace {

// The index among headers of the one whose data holds offset, or -1.
int holding(const std::vector<SectorHeader>& headers, std::int64_t offset) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].dataOffset >= 0 && headers[i].dataOffset <= offset &&
        offset < headers[i].dataOffset + headers[i].dataSize) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// True when the laid bytes of a target image, read again on their own from a temporary file,
// give every file put back into it, each sector it wrote whole and unflagged.
bool cutsBack(int id, const std::vector<FilePut>& puts, const std::vector<std::uint8_t>& bytes) {
  std::FILE* temporary = std::tmpfile();
  if (temporary == nullptr) return false;
  D88File check;
  if (std::fwrite(bytes.data(), 1, bytes.size(), temporary) != bytes.size() ||
      std::fflush(temporary) != 0) {
    std::fclose(temporary);
    return false;
  }
  if (!check.adopt(temporary) || check.imageCount() != 1) return false;
  std::vector<ExpectedFile> expected;
  const int first = firstFileOfDisk(id);
  for (std::size_t f = 0; f < puts.size(); ++f) {
    if (puts[f].verdict != Verdict::kPut) continue;
    ExpectedFile file;
    file.index = first + static_cast<int>(f);
    file.bytes = puts[f].bytes.data();
    file.written = true;
    file.wholeSectors = &puts[f].sectorsWritten;
    expected.push_back(file);
  }
  return imageCutsAs(check, 0, id, expected);
}

}  // namespace

void layTracks(D88File& file, int id, ImagePlace target, std::vector<FilePut>& puts,
               std::vector<LaidImage>& laidImages, std::int64_t* copySize) {
  bool any = false;
  for (const FilePut& put : puts) any |= put.verdict == Verdict::kPut && !put.laid.empty();
  if (!any) return;
  const auto refuse = [&puts] {
    for (FilePut& put : puts) {
      if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
      put.verdict = Verdict::kRefused;
      put.shortened = false;
      put.line = put.refusal;
      put.laidLines.clear();
    }
  };
  if (!file.selectImage(target.image)) return refuse();
  std::map<int, std::vector<LaidSector>> tracks;
  std::map<int, std::vector<SectorHeader>> headers;
  const auto trackOf = [&](int track) -> std::vector<LaidSector>* {
    const auto [at, isNew] = tracks.try_emplace(track);
    if (isNew) {
      std::vector<SectorHeader>& found = headers[track];
      found.resize(static_cast<std::size_t>(std::max(0, file.listSectors(track, nullptr, 0))));
      found.resize(static_cast<std::size_t>(std::max(
          0, std::min(file.listSectors(track, found.data(), static_cast<int>(found.size())),
                      static_cast<int>(found.size())))));
      // A count of 0 ends the track, as readTrack takes it.
      found.erase(std::find_if(found.begin(), found.end(),
                               [](const SectorHeader& header) { return header.sectorCount == 0; }),
                  found.end());
      if (readTrack(file, track, &at->second) != Laying::kLaid ||
          at->second.size() != found.size()) {
        return nullptr;
      }
    }
    return &at->second;
  };
  for (const FilePut& put : puts) {
    if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
    for (const auto& [sector, data] : put.laid) {
      std::vector<LaidSector>* sectors = trackOf(sector->at.track);
      if (sectors == nullptr) return refuse();
      std::vector<SectorHeader>& found = headers[sector->at.track];
      const int index = sector->found ? holding(found, sector->header.dataOffset) : -1;
      if (index >= 0) {
        LaidSector& resized = (*sectors)[static_cast<std::size_t>(index)];
        resized.data = data;
        resized.header[kSectorDeletedOffset] = 0;
        resized.header[kSectorStatusOffset] = 0;
      } else {
        const int density =
            sectors->empty() ? kDoubleDensity : sectors->front().header[kSectorDensityOffset];
        sectors->push_back(
            newSector(sector->at.c, sector->at.h, sector->at.r, put.cut.n, density, 0, 0, data));
        found.push_back({});
        found.back().dataOffset = -1;
      }
    }
  }
  // The other writes of files put back: into the laid sectors where their track is laid.
  std::vector<std::vector<bool>> inLaid(puts.size());
  for (std::size_t f = 0; f < puts.size(); ++f) {
    FilePut& put = puts[f];
    if (put.verdict != Verdict::kPut) continue;
    inLaid[f].assign(put.writes.size(), false);
    for (std::size_t i = 0; i < put.writes.size(); ++i) {
      const FileWrite& write = put.writes[i];
      const auto track = tracks.find(write.sector->at.track);
      if (track == tracks.end()) continue;
      const Patch& patch = write.patch;
      const int index = holding(headers[track->first], write.sector->header.dataOffset);
      if (index < 0) return refuse();
      const SectorHeader& header = headers[track->first][static_cast<std::size_t>(index)];
      LaidSector& laidSector = track->second[static_cast<std::size_t>(index)];
      if (write.flags) {
        laidSector.header[kSectorDeletedOffset] = 0;
        laidSector.header[kSectorStatusOffset] = 0;
        inLaid[f][i] = true;
        continue;
      }
      std::vector<std::uint8_t>& data = laidSector.data;
      const std::int64_t at = patch.offset - header.dataOffset;
      if (at + static_cast<std::int64_t>(patch.bytes.size()) >
          static_cast<std::int64_t>(data.size())) {
        return refuse();
      }
      std::copy(patch.bytes.begin(), patch.bytes.end(), data.begin() + at);
      inLaid[f][i] = true;
    }
  }
  LaidImage laid;
  laid.repair.target = target;
  for (auto& [track, sectors] : tracks) laid.repair.tracks.push_back({track, std::move(sectors)});
  std::vector<std::uint8_t> bytes;
  if (layImage(file, target.image, laid.repair.tracks, &bytes) != Laying::kLaid) {
    return refuse();
  }
  const std::int64_t start = file.imageOffset(target.image);
  laid.grown = static_cast<std::int64_t>(bytes.size()) - file.diskSize();
  for (int track = 0; track < kTrackCount; ++track) {
    if (!file.hasTrack(track) || tracks.count(track) != 0) continue;
    laid.moved[track] = readLe32(bytes.data() + kTrackTableOffset + kTrackEntrySize * track) -
                        (file.trackOffset(track) - start);
  }
  for (std::size_t f = 0; f < puts.size(); ++f) {
    const FilePut& put = puts[f];
    if (put.verdict != Verdict::kPut) continue;
    for (std::size_t i = 0; i < put.writes.size(); ++i) {
      if (inLaid[f][i]) continue;
      const Patch& patch = put.writes[i].patch;
      const std::int64_t at = patch.offset - start + laid.moved[put.writes[i].sector->at.track];
      std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + at);
    }
  }
  if (!cutsBack(id, puts, bytes)) return refuse();
  for (std::size_t f = 0; f < puts.size(); ++f) {
    FilePut& put = puts[f];
    if (put.verdict != Verdict::kPut) continue;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < put.writes.size(); ++i) {
      if (inLaid[f][i]) continue;
      if (kept != i) put.writes[kept] = std::move(put.writes[i]);
      ++kept;
    }
    put.writes.resize(kept);
  }
  // A copy past what a D88 file can hold could not be read again, nor put into.
  if (*copySize + laid.grown > kMaxWalkedBytes) return refuse();
  *copySize += laid.grown;
  laidImages.push_back(std::move(laid));
}
