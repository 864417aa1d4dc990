#pragma once

// Seed inputs for the fuzzers, made with the tests' image builder: small disks of the set, odd
// sector sizes, interleaved tracks and a cut-off file; and for the flux decoder, tracks of the
// tests' flux encoder.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"
#include "flux_encoder.h"
#include "flux_input.h"

namespace d88test {

// A disk of the set holding only track 0 and the tracks its plan reads.
inline Image smallSetDisk(int diskId, bool interleaved) {
  // The row is the disk id, so diskId must be 0 to 5: disk 1 keeps tracks 9, 10 and 11.
  static const std::set<int> planTracks[] = {{24},         {9, 10, 11}, {10, 11, 12, 13, 14},
                                             {11, 12, 13}, {6, 7, 8},   {14, 17, 18, 25}};
  Image full = setDisk(diskId, diskId, interleaved);
  Image small;
  small.name = full.name;
  small.tracks[0] = full.tracks[0];
  for (int track : planTracks[diskId]) small.tracks[track] = full.tracks[track];
  return small;
}

inline Bytes smallSet(bool interleaved) {
  std::vector<Bytes> disks;
  // Disk 5 goes first, so an image's place in the file differs from its disk id.
  for (int id : {5, 0, 1, 2, 3, 4}) disks.push_back(buildImage(smallSetDisk(id, interleaved)));
  return concat(disks);
}

inline Image oddSizes() {
  Image image;
  image.name = "ODD-SIZES-16CHAR";
  image.mediaType = 0x20;
  Sector id;
  id.data = idSectorBytes(7, 0);
  image.tracks[0].push_back(id);
  for (int n = 0; n <= 3; ++n) {
    Sector s;
    s.r = 2 + n;
    s.n = n;
    // The length follows the size code: n = 0 gives 128 bytes of 0x40, n = 3 gives 1024 bytes of
    // 0x43.
    s.data = Bytes(static_cast<std::size_t>(128 << n), static_cast<std::uint8_t>(0x40 + n));
    image.tracks[0].push_back(s);
  }
  Sector shortData;
  shortData.c = 12;
  shortData.r = 5;
  // 100 bytes is less than even the smallest sector size, 128.
  shortData.data = Bytes(100, 0x55);
  image.tracks[24].push_back(shortData);
  Sector countZero = shortData;
  countZero.r = 6;
  countZero.count = 0;
  image.tracks[24].push_back(countZero);
  Sector wrongSize = shortData;
  wrongSize.r = 7;
  // The size field says 65535 while the data is still 100 bytes.
  wrongSize.dataSize = 0xFFFF;
  image.tracks[24].push_back(wrongSize);
  return image;
}

inline std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  seeds.emplace_back("small-set", smallSet(false));
  seeds.emplace_back("small-set-interleaved", smallSet(true));
  Bytes cut = smallSet(true);
  // Multiplying first keeps the fraction exact: 1000 bytes become 600.
  cut.resize(cut.size() * 3 / 5);
  seeds.emplace_back("small-set-cut-off", cut);
  seeds.emplace_back("odd-sizes", buildImage(oddSizes()));
  Image sizeZero;
  sizeZero.overrideDiskSize = true;
  seeds.emplace_back("disk-size-zero", buildImage(sizeZero));
  std::vector<Bytes> many;
  for (int i = 0; i < 65; ++i) {
    Image tiny;
    Sector id;
    id.data = idSectorBytes(i, i % 8);
    tiny.tracks[0].push_back(id);
    many.push_back(buildImage(tiny));
  }
  seeds.emplace_back("sixty-five-images", concat(many));
  return seeds;
}

// Tracks for the flux decoder's fuzzer (fuzz/flux_input.h): MFM at both rates and FM, with a
// bad CRC, a deleted mark and jitter.
inline std::vector<std::pair<std::string, Bytes>> fluxFuzzSeeds() {
  const auto track = [](fluxtest::Encoding encoding, int rateKbps, int sectors, int n) {
    fluxtest::Track result;
    result.encoding = encoding;
    result.rateKbps = rateKbps;
    for (int r = 1; r <= sectors; ++r) {
      fluxtest::Sector sector;
      sector.r = r;
      sector.n = n;
      sector.data = sectorBytes(9, 1, r);
      result.sectors.push_back(sector);
    }
    return result;
  };
  std::vector<std::pair<std::string, Bytes>> seeds;
  fluxtest::Track mfm = track(fluxtest::Encoding::kMfm, 250, kDiskSectors, 1);
  mfm.sectors[2].badCrcRevolutions = 1;
  mfm.sectors[5].deleted = true;
  fluxtest::FluxOptions two;
  two.revolutions = 2;
  two.jitterNs = 100;
  seeds.emplace_back("mfm-250", fluxfuzz::inputFromFlux(fluxtest::trackFlux(mfm, two)));
  fluxtest::FluxOptions one;
  one.revolutions = 1;
  seeds.emplace_back("mfm-500", fluxfuzz::inputFromFlux(fluxtest::trackFlux(
                                    track(fluxtest::Encoding::kMfm, 500, 8, 3), one)));
  seeds.emplace_back("fm-125", fluxfuzz::inputFromFlux(fluxtest::trackFlux(
                                   track(fluxtest::Encoding::kFm, 125, 16, 0), one)));
  return seeds;
}

}  // namespace d88test
