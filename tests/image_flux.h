#pragma once

// The tests' images as flux: the tracks a drive writes of a builder's image, and a FluxTrack
// cut into what the containers hold, its revolutions or a KryoFlux stream file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "d88_builder.h"
#include "flux_containers.h"
#include "flux_encoder.h"

namespace fluxtest {

// The builder's image as a drive writes its tracks, by track index.
inline std::vector<std::pair<int, Track>> writtenTracks(const d88test::Image& image) {
  std::vector<std::pair<int, Track>> tracks;
  for (const auto& [track, sectors] : image.tracks) {
    Track written;
    for (const d88test::Sector& sector : sectors) {
      written.sectors.push_back({sector.c, sector.h, sector.r, sector.n, sector.data});
    }
    tracks.emplace_back(track, std::move(written));
  }
  return tracks;
}

// The intervals of each revolution, as an SCP track holds them.
inline std::vector<std::vector<std::uint32_t>> revolutionsOf(const FluxTrack& flux) {
  std::vector<std::vector<std::uint32_t>> revolutions;
  for (std::size_t k = 0; k < flux.revolutionStarts.size(); ++k) {
    const std::size_t end =
        k + 1 < flux.revolutionStarts.size() ? flux.revolutionStarts[k + 1] : flux.intervals.size();
    revolutions.emplace_back(flux.intervals.begin() + flux.revolutionStarts[k],
                             flux.intervals.begin() + end);
  }
  return revolutions;
}

// Changes the track as revolution revolution reads it.
using TrackChange = std::function<void(int track, int revolution, Track&)>;

// An SCP dump of the builder's image, every track read revolutions times with a little jitter.
inline Bytes scpOf(const d88test::Image& image, int revolutions, const TrackChange& change = {}) {
  ScpFile file;
  FluxOptions options;
  options.revolutions = 1;
  options.jitterNs = 30;
  for (const auto& [track, base] : writtenTracks(image)) {
    ScpTrack scp;
    scp.number = track;
    for (int k = 0; k < revolutions; ++k) {
      Track written = base;
      if (change) change(track, k, written);
      options.seed = static_cast<std::uint32_t>(k + 1);
      scp.revolutions.push_back(trackFlux(written, options).intervals);
    }
    file.tracks.push_back(std::move(scp));
  }
  return writeScp(file);
}

// A 2D track as the set's data disks hold it: 16 sectors of 256 bytes (rawSectorBytes), MFM at
// 250 kbit/s.
inline Track dataTrack(int c, int h) {
  Track track;
  for (int r = 1; r <= 16; ++r) {
    Sector sector;
    sector.c = c;
    sector.h = h;
    sector.r = r;
    sector.data = rawSectorBytes(c, h, r);
    track.sectors.push_back(sector);
  }
  return track;
}

// One track of a dump, and where the drive read it.
struct DumpTrack {
  int cylinder = 0;
  int head = 0;
  Track track;
};

// An SCP dump of the tracks, each written with options; with seedEachTrack each track's jitter
// takes a seed of its own.
inline Bytes scpOf(const std::vector<DumpTrack>& tracks, const FluxOptions& options,
                   bool seedEachTrack = false) {
  ScpFile file;
  for (const DumpTrack& dump : tracks) {
    ScpTrack scp;
    scp.number = dump.cylinder * 2 + dump.head;
    FluxOptions written = options;
    if (seedEachTrack) written.seed = static_cast<std::uint32_t>(scp.number + 1);
    scp.revolutions = revolutionsOf(trackFlux(dump.track, written));
    file.tracks.push_back(std::move(scp));
  }
  return writeScp(file);
}

// One stream file of the flux, an index at each revolution's start and at its end; the flux's
// ticks must be the default sample clock's.
inline Bytes kryoFluxStreamOf(const FluxTrack& flux) {
  KryoFluxStream stream;
  stream.intervals = flux.intervals;
  stream.indexAt = flux.revolutionStarts;
  stream.indexAt.push_back(flux.intervals.size());
  return writeKryoFluxStream(stream);
}

}  // namespace fluxtest
