/*
 * Reads tracks of an image into memory on demand, lets their sectors be changed or added to there,
 * and gives them up in track order.
 */
#include "laying.h"

#include <utility>

std::vector<LaidSector>* TrackLaying::sectors(int track, Laying* why) {
  const auto [at, isNew] = tracks_.try_emplace(track);
  if (isNew) {
    *why = readTrack(file_, track, &at->second);
    if (*why != Laying::kLaid) {
      // The empty entry made above must go, or holds() would report a track that was not read and
      // the next ask would return it.
      tracks_.erase(at);
      return nullptr;
    }
  }
  return &at->second;
}

std::vector<LaidTrack> TrackLaying::take() {
  std::vector<LaidTrack> laid;
  for (auto& [track, sectors] : tracks_) laid.push_back({track, std::move(sectors)});
  tracks_.clear();
  return laid;
}

void setSector(LaidSector& sector, const std::vector<std::uint8_t>& data, int deletedMark,
               int status) {
  sector.data = data;
  SectorHeader::Deleted::put(sector.header, deletedMark);
  SectorHeader::Status::put(sector.header, status);
}

void addSector(std::vector<LaidSector>& sectors, const RunPosition& at, int n,
               const std::vector<std::uint8_t>& data, int deletedMark, int status) {
  // An empty track has no sector to take the density from, so double density is used.
  const int density =
      sectors.empty() ? kDoubleDensity : SectorHeader::Density::get(sectors.front().header);
  sectors.push_back(newSector(at.c, at.h, at.r, n, density, deletedMark, status, data));
}
