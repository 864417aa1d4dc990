// Writes the synthetic six-disk set (the disks of make_test_set --split) as SCP files, one a disk,
// each track read REVOLUTIONS times from the index by the tests' flux encoder: MFM at 250 kbit/s,
// 300 rpm, 25 ns ticks, 100 ns of jitter and a drift of 1 % a revolution.
//
//   bench_make_flux_set DIR REVOLUTIONS [NAME...]
//
// NAME picks disks by file name (program.scp game.scp data1.scp ... data4.scp); all six without.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d88_builder.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "image_flux.h"

namespace {

struct DiskFile {
  int id;
  const char* name;
};
constexpr DiskFile kDiskFiles[] = {{5, "program.scp"}, {0, "game.scp"},  {1, "data1.scp"},
                                   {2, "data2.scp"},   {3, "data3.scp"}, {4, "data4.scp"}};

d88test::Bytes scpOfDisk(int id, int revolutions) {
  const d88test::Image image = d88test::setDisk(id, id, true);
  fluxtest::ScpFile file;
  for (const auto& [index, track] : fluxtest::writtenTracks(image)) {
    fluxtest::FluxOptions options;
    options.revolutions = revolutions;
    options.jitterNs = 100;
    options.driftPerRevolution = 0.01;
    options.seed = static_cast<std::uint32_t>(id * 256 + index + 1);
    const FluxTrack flux = fluxtest::trackFlux(track, options);
    fluxtest::ScpTrack scp;
    scp.number = index;
    scp.revolutions = fluxtest::revolutionsOf(flux);
    file.tracks.push_back(std::move(scp));
  }
  return fluxtest::writeScp(file);
}

bool wanted(const char* name, int argc, char** argv) {
  if (argc <= 3) return true;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int revolutions = argc >= 3 ? std::atoi(argv[2]) : 0;
  if (argc < 3 || revolutions < 1 || revolutions > 255) {
    std::fprintf(stderr, "usage: bench_make_flux_set DIR REVOLUTIONS [NAME...]\n");
    return 1;
  }
  for (const DiskFile& disk : kDiskFiles) {
    if (!wanted(disk.name, argc, argv)) continue;
    const std::string path = std::string(argv[1]) + "/" + disk.name;
    if (!d88test::writeBytes(path, scpOfDisk(disk.id, revolutions))) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
