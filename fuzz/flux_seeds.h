#pragma once

// Seed inputs for the flux and sector image readers' fuzzers, made with the tests' container
// writers: a few tracks and revolutions of each kind, and the odd fields their readers work
// round.

#include <string>
#include <utility>
#include <vector>

#include "flux_containers.h"
#include "flux_encoder.h"

namespace fluxtest {

inline std::vector<std::uint32_t> seedIntervals(int count, int seed) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(160 + 80 * static_cast<std::uint32_t>((i * 7 + seed) % 3));
  }
  return out;
}

// Name (with the kind's usual extension) and bytes of each seed.
inline std::vector<std::pair<std::string, Bytes>> fluxSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  ScpFile scp;
  for (int number : {0, 1, 3}) {
    ScpTrack track;
    track.number = number;
    track.revolutions = {seedIntervals(40, 0), {70000, 200, 300}, seedIntervals(30, 2)};
    scp.tracks.push_back(track);
  }
  seeds.emplace_back("three-tracks.scp", writeScp(scp));
  scp.heads = kScpHead0Only;
  scp.flags = 0;
  scp.resolution = 1;
  seeds.emplace_back("single-sided-not-cued.scp", writeScp(scp));

  KryoFluxStream stream;
  stream.intervals = seedIntervals(60, 1);
  stream.intervals.insert(stream.intervals.begin() + 20, {7, 0x1FF, 0x1234, 70000});
  stream.indexAt = {5, 30, 55};
  stream.nopEvery = 9;
  stream.sampleHz = 24027428.5714286;
  stream.indexHz = stream.sampleHz / 8;
  seeds.emplace_back("track00.0.raw", writeKryoFluxStream(stream));

  HfeFile hfe;
  const Bytes cells = hfeCells(cellsOfIntervals({2, 3, 4, 2, 2, 3, 4, 4, 3, 2, 2, 2}));
  hfe.tracks = {{cells, cells}, {cells, cells}};
  seeds.emplace_back("two-tracks.hfe", writeHfe(hfe));
  Bytes v3;
  for (std::uint8_t op : {kHfeOpNop, std::uint8_t{0x88}, kHfeOpSetBitRate, std::uint8_t{36},
                          std::uint8_t{0x44}, kHfeOpSetIndex, kHfeOpSkipBits, std::uint8_t{5},
                          std::uint8_t{0x05}, kHfeOpRand, std::uint8_t{0x80}}) {
    v3.push_back(hfeReversed(op));
  }
  hfe.v3 = true;
  hfe.tracks = {{v3, cells}};
  seeds.emplace_back("opcodes.hfe", writeHfe(hfe));

  ImdTrack imd;
  imd.cylinderMap = true;
  for (std::uint8_t type = 0; type <= kImdRecordDeletedErrorCompressed; ++type) {
    ImdSector sector;
    sector.r = static_cast<std::uint8_t>(type + 1);
    sector.type = type;
    sector.data = Bytes(256, type);
    imd.sectors.push_back(sector);
  }
  ImdTrack sized = imd;
  sized.cylinder = 1;
  sized.sizeCode = kImdSizeTable;
  sized.sectors.resize(2);
  seeds.emplace_back("record-types.imd", writeImd({imd, sized}));

  const std::string filler = "-=[BAD SECTOR]=-";
  Bytes raw(filler.begin(), filler.end());
  for (int i = 0; i < 256; ++i) raw.push_back(static_cast<std::uint8_t>(i));
  seeds.emplace_back("filler-and-bytes.2d", raw);

  // A short track the decoder finds sectors in, one of them bad in the first revolution and one
  // deleted, so that the copies of a dump are chosen and voted from the first run.
  Track encoded;
  encoded.writtenRpm = 3000;
  for (int r = 1; r <= 3; ++r) {
    Sector sector;
    sector.r = r;
    sector.n = 0;
    sector.data = Bytes(128, static_cast<std::uint8_t>(r * 17));
    encoded.sectors.push_back(sector);
  }
  encoded.sectors[0].badCrcRevolutions = 1;
  encoded.sectors[2].deleted = true;
  FluxOptions options;
  options.revolutions = 2;
  const FluxTrack flux = trackFlux(encoded, options);
  ScpTrack sectors;
  sectors.revolutions = {
      {flux.intervals.begin(), flux.intervals.begin() + flux.revolutionStarts[1]},
      {flux.intervals.begin() + flux.revolutionStarts[1], flux.intervals.end()}};
  ScpFile withSectors;
  withSectors.tracks = {sectors};
  seeds.emplace_back("encoded-sectors.scp", writeScp(withSectors));
  return seeds;
}

}  // namespace fluxtest
