// A disk of the set dumped as flux, read through the assembly: the same files as its D88 image,
// each revolution a copy, the dump's copy the first whole, unflagged revolution.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "d88_sector_source.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "flux_image.h"
#include "flux_sector_source.h"
#include "set_assembly.h"
#include "set_plan.h"
#include "test_support.h"

namespace {

using d88test::Bytes;

constexpr int kDisk = 1;

// Where a planned sector of a file stands on its disk.
struct Planned {
  int track = 0;
  int r = 0;
};

Planned plannedOf(int fileIndex, int sector) {
  SetAssembly plan;
  const RunPosition at = plannedSector(plan.file(fileIndex).cut, sector).at;
  return {at.track, at.r};
}

using TrackChange = std::function<void(int track, fluxtest::Track&)>;

// An SCP dump of the builder's image, every track with its revolutions.
Bytes scpOf(const d88test::Image& image, int revolutions, const TrackChange& change = {}) {
  fluxtest::ScpFile file;
  fluxtest::FluxOptions options;
  options.revolutions = revolutions;
  options.jitterNs = 30;
  for (const auto& [track, sectors] : image.tracks) {
    fluxtest::Track written;
    for (const d88test::Sector& sector : sectors) {
      fluxtest::Sector flux;
      flux.c = sector.c;
      flux.h = sector.h;
      flux.r = sector.r;
      flux.n = sector.n;
      flux.data = sector.data;
      written.sectors.push_back(flux);
    }
    if (change) change(track, written);
    const FluxTrack read = fluxtest::trackFlux(written, options);
    fluxtest::ScpTrack scp;
    scp.number = track;
    for (std::size_t k = 0; k < read.revolutionStarts.size(); ++k) {
      const std::size_t end = k + 1 < read.revolutionStarts.size() ? read.revolutionStarts[k + 1]
                                                                   : read.intervals.size();
      scp.revolutions.emplace_back(read.intervals.begin() + read.revolutionStarts[k],
                                   read.intervals.begin() + end);
    }
    file.tracks.push_back(std::move(scp));
  }
  return fluxtest::writeScp(file);
}

// The set as one D88 image of the disk gives it.
void assembleD88(const d88test::Image& image, SetAssembly& assembly) {
  d88test::TempDir dir;
  const std::string path = dir.file("disk.d88");
  d88test::writeFile(path, d88test::buildImage(image));
  D88File file;
  ASSERT_TRUE(file.open(path.c_str()));
  std::vector<std::uint8_t> id(kIdSectorSize);
  ASSERT_EQ(readDiskId(file, 0, id.data()), kDisk);
  D88SectorSource source(file);
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
}

void assembleFlux(const Bytes& dump, SetAssembly& assembly) {
  MemorySource bytes(dump.data(), dump.size());
  FluxImage image;
  ASSERT_TRUE(image.open(bytes));
  FluxSectorSource source(image);
  std::vector<std::uint8_t> id(kIdSectorSize);
  ASSERT_EQ(source.readDiskId(id.data()), kDisk);
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
  EXPECT_LE(image.tracksHeld(), 1u);
}

void expectSameFiles(const SetAssembly& fromD88, const SetAssembly& fromFlux) {
  const int first = firstFileOfDisk(kDisk);
  for (int f = first; f < first + planFor(kDisk).fileCount; ++f) {
    SCOPED_TRACE(f);
    const AssembledFile& d88 = fromD88.file(f);
    const AssembledFile& flux = fromFlux.file(f);
    EXPECT_EQ(flux.state, d88.state);
    EXPECT_EQ(std::memcmp(fromFlux.bytesOf(f), fromD88.bytesOf(f), d88.cut.size), 0);
    for (int k = 0; k < d88.sectorCount; ++k) {
      EXPECT_EQ(flux.chosen[k].state, d88.chosen[k].state) << k;
      EXPECT_EQ(flux.chosen[k].dataOffset, -1);
    }
  }
}

TEST(FluxSetTest, AFluxDumpGivesTheFilesOfItsD88Image) {
  const d88test::Image image = d88test::setDisk(kDisk, kDisk, true);
  SetAssembly fromD88;
  assembleD88(image, fromD88);
  SetAssembly fromFlux;
  assembleFlux(scpOf(image, 2), fromFlux);
  expectSameFiles(fromD88, fromFlux);
  EXPECT_EQ(fromFlux.file(firstFileOfDisk(kDisk)).state, FileState::kWhole);
}

// A sector bad in some revolutions is whole from the first good one; bad in all, it is flagged
// as a D88 writer flags it; with no data mark in any, missing.
TEST(FluxSetTest, TheDumpsCopyIsTheFirstWholeRevolution) {
  const int file = firstFileOfDisk(kDisk);
  const Planned once = plannedOf(file, 0);
  const Planned always = plannedOf(file + 1, 0);
  const Planned never = plannedOf(file + 2, 1);
  d88test::Image image = d88test::setDisk(kDisk, kDisk);
  for (d88test::Sector& sector : image.tracks[always.track]) {
    if (sector.r == always.r) sector.status = kBadDataCrcStatus;
  }
  auto& neverTrack = image.tracks[never.track];
  for (std::size_t i = 0; i < neverTrack.size(); ++i) {
    if (neverTrack[i].r == never.r) neverTrack.erase(neverTrack.begin() + static_cast<long>(i));
  }
  SetAssembly fromD88;
  assembleD88(image, fromD88);

  const d88test::Image whole = d88test::setDisk(kDisk, kDisk);
  const Bytes dump = scpOf(whole, 3, [&](int track, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) {
      if (track == once.track && s.r == once.r) s.badCrcRevolutions = 0b001;
      if (track == always.track && s.r == always.r) s.badDataCrc = true;
      if (track == never.track && s.r == never.r) s.noData = true;
    }
  });
  SetAssembly fromFlux;
  assembleFlux(dump, fromFlux);
  expectSameFiles(fromD88, fromFlux);
  EXPECT_EQ(fromFlux.file(file).state, FileState::kWhole);
  EXPECT_EQ(fromFlux.file(file + 1).chosen[0].status, kBadDataCrcStatus);
  EXPECT_EQ(fromFlux.file(file + 2).chosen[1].state, CopyState::kMissing);

  MemorySource bytes(dump.data(), dump.size());
  FluxImage flux;
  ASSERT_TRUE(flux.open(bytes));
  FluxSectorSource source(flux);
  const SectorAddress at{once.track, once.track >> 1, once.track & 1, once.r, 1, 256};
  EXPECT_EQ(source.copyCount(at), 3);
  std::vector<std::uint8_t> data(256);
  EXPECT_EQ(source.readCopy(at, 0, data.data()).state, CopyState::kFlagged);
  EXPECT_EQ(source.readCopy(at, 1, data.data()).state, CopyState::kWhole);
  EXPECT_EQ(data, d88test::sectorBytes(kDisk, once.track, once.r));
}

TEST(FluxSetTest, ADumpWithoutItsIdSectorHasNoId) {
  d88test::Image image = d88test::setDisk(kDisk, kDisk);
  const Bytes dump = scpOf(image, 1, [](int track, fluxtest::Track& t) {
    if (track == 0) t.sectors[0].noData = true;
  });
  MemorySource bytes(dump.data(), dump.size());
  FluxImage flux;
  ASSERT_TRUE(flux.open(bytes));
  FluxSectorSource source(flux);
  std::vector<std::uint8_t> id(kIdSectorSize);
  EXPECT_EQ(source.readDiskId(id.data()), -1);
}

}  // namespace
