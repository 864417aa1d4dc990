// A disk of the set dumped as flux, read through the assembly: the same files as its D88 image,
// each revolution a copy, the dump's copy the first whole, unflagged revolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "byte_source.h"
#include "d88_sector_source.h"
#include "exit_status.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "flux_image.h"
#include "flux_sector_source.h"
#include "image_flux.h"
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

using fluxtest::scpOf;
using fluxtest::TrackChange;

// A KryoFlux stream folder of the builder's image: trackCC.H.raw, two revolutions each, both
// changed as change changes revolution 0, on the drive tracks that stepping gives.
void writeStreams(const d88test::Image& image, const std::string& folder,
                  DriveStepping stepping = DriveStepping::kOneToOne,
                  const TrackChange& change = {}) {
  d88test::fs::create_directory(folder);
  fluxtest::FluxOptions options;
  options.revolutions = 2;
  options.tickNs = 1e9 / kKfDefaultSampleClockHz;
  for (auto [track, written] : fluxtest::writtenTracks(image)) {
    if (change) change(track, 0, written);
    const int cylinder = track / 2;
    std::vector<int> driveTracks = {cylinder};
    if (stepping == DriveStepping::kEveryOtherTrack) driveTracks = {2 * cylinder};
    if (stepping == DriveStepping::kEachTrackTwice) driveTracks = {2 * cylinder, 2 * cylinder + 1};
    for (int driveTrack : driveTracks) {
      char name[32];
      std::snprintf(name, sizeof name, "track%02d.%d.raw", driveTrack, track % 2);
      d88test::writeFile(folder + "/" + name,
                         fluxtest::kryoFluxStreamOf(fluxtest::trackFlux(written, options)));
    }
  }
}

// A KryoFlux dump of the builder's image, one stream a track with its revolutions, by track.
std::vector<std::pair<int, Bytes>> streamsOf(const d88test::Image& image, int revolutions,
                                             const TrackChange& change) {
  std::vector<std::pair<int, Bytes>> streams;
  fluxtest::FluxOptions options;
  options.revolutions = 1;
  options.jitterNs = 30;
  options.tickNs = 1e9 / kKfDefaultSampleClockHz;
  for (const auto& [track, base] : fluxtest::writtenTracks(image)) {
    FluxTrack flux;
    for (int k = 0; k < revolutions; ++k) {
      fluxtest::Track written = base;
      change(track, k, written);
      options.seed = static_cast<std::uint32_t>(k + 1);
      const std::vector<std::uint32_t> one = fluxtest::trackFlux(written, options).intervals;
      flux.revolutionStarts.push_back(flux.intervals.size());
      flux.intervals.insert(flux.intervals.end(), one.begin(), one.end());
    }
    streams.emplace_back(track, fluxtest::kryoFluxStreamOf(flux));
  }
  return streams;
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

void assembleFlux(const Bytes& dump, SetAssembly& assembly, bool stopEarly = false) {
  MemorySource bytes(dump.data(), dump.size());
  FluxImage image;
  image.setStopEarly(stopEarly);
  ASSERT_TRUE(image.open(bytes));
  FluxSectorSource source(image);
  std::vector<std::uint8_t> id(kIdSectorSize);
  ASSERT_EQ(source.readDiskId(id.data()), kDisk);
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
  EXPECT_LE(image.tracksHeld(), 1u);
}

void assembleStreams(const std::vector<std::pair<int, Bytes>>& streams, SetAssembly& assembly,
                     bool stopEarly) {
  std::vector<MemorySource> sources;
  for (const auto& [track, bytes] : streams) sources.emplace_back(bytes.data(), bytes.size());
  std::vector<KryoFluxInput> inputs;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    inputs.push_back({streams[i].first / 2, streams[i].first % 2, "", &sources[i]});
  }
  FluxImage image;
  image.setStopEarly(stopEarly);
  ASSERT_TRUE(image.openKryoFlux(std::move(inputs)));
  FluxSectorSource source(image);
  std::vector<std::uint8_t> id(kIdSectorSize);
  ASSERT_EQ(source.readDiskId(id.data()), kDisk);
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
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
      EXPECT_FALSE(d88.chosen[k].voted);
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
  const Bytes dump = scpOf(whole, 3, [&](int track, int revolution, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) {
      if (track == once.track && s.r == once.r && revolution == 0) s.badCrcRevolutions = 1;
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
}

// The cut reads a track's revolutions only until its sectors are whole: it takes what reading
// them all takes, on a dump clean from the first revolution and on one whose sector is bad in
// the first two and good in the third, which the cut must read on to.
TEST(FluxSetTest, StoppingAtTheFirstWholeRevolutionTakesWhatReadingAllTakes) {
  const int file = firstFileOfDisk(kDisk);
  const Planned late = plannedOf(file, 0);
  const d88test::Image whole = d88test::setDisk(kDisk, kDisk);
  SetAssembly fromD88;
  assembleD88(whole, fromD88);
  const TrackChange none = [](int, int, fluxtest::Track&) {};
  const TrackChange goodLate = [&](int track, int revolution, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) {
      if (track == late.track && s.r == late.r && revolution < 2) s.badCrcRevolutions = 1;
    }
  };
  const Bytes clean = scpOf(whole, 3);
  const Bytes lateDump = scpOf(whole, 3, goodLate);
  for (const Bytes* dump : {&clean, &lateDump}) {
    SCOPED_TRACE(dump == &clean ? "clean" : "good in the third revolution");
    SetAssembly all;
    assembleFlux(*dump, all);
    SetAssembly early;
    assembleFlux(*dump, early, true);
    expectSameFiles(fromD88, all);
    expectSameFiles(all, early);
    EXPECT_EQ(early.file(file).state, FileState::kWhole);
  }
  for (const TrackChange* change : {&none, &goodLate}) {
    SCOPED_TRACE(change == &none ? "KryoFlux, clean" : "KryoFlux, good in the third revolution");
    const std::vector<std::pair<int, Bytes>> streams = streamsOf(whole, 3, *change);
    SetAssembly all;
    assembleStreams(streams, all, false);
    SetAssembly early;
    assembleStreams(streams, early, true);
    expectSameFiles(fromD88, all);
    expectSameFiles(all, early);
    EXPECT_EQ(early.file(file).state, FileState::kWhole);
  }

  MemorySource bytes(lateDump.data(), lateDump.size());
  FluxImage flux;
  flux.setStopEarly(true);
  ASSERT_TRUE(flux.open(bytes));
  const SectorId id{static_cast<std::uint8_t>(late.track >> 1),
                    static_cast<std::uint8_t>(late.track & 1), static_cast<std::uint8_t>(late.r),
                    1};
  const SectorId other{id.c, id.h, static_cast<std::uint8_t>(late.r == 1 ? 2 : 1), 1};
  const FluxSectorCopy first = flux.bestCopy(id.c, id.h, other);
  EXPECT_EQ(first.state, FluxCopyState::kWhole);
  EXPECT_EQ(first.revolution, 0);
  const FluxSectorCopy copy = flux.bestCopy(id.c, id.h, id);
  EXPECT_EQ(copy.state, FluxCopyState::kWhole);
  EXPECT_EQ(copy.revolution, 2);
  EXPECT_EQ(copy.data, d88test::sectorBytes(kDisk, late.track, late.r));
  // The counts read every revolution.
  const std::vector<FluxSectorCopy> copies = flux.copies(id.c, id.h, id);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].state, FluxCopyState::kFlagged);
  EXPECT_EQ(copies[1].state, FluxCopyState::kFlagged);
  EXPECT_EQ(flux.trackFacts(id.c, id.h).revolutions, 3);
}

// Three ways a revolution reads a sector with a bad CRC: the middle byte read wrong, the CRC
// written wrong, and the CRC of a field whose middle byte was written wrong but reads right.
enum class BadRead { kByte, kCrc, kOtherCrc };

void readBadly(fluxtest::Sector& sector, BadRead bad) {
  switch (bad) {
    case BadRead::kByte:
      sector.badCrcRevolutions = 1;
      break;
    case BadRead::kCrc:
      sector.badDataCrc = true;
      break;
    case BadRead::kOtherCrc:
      sector.data[sector.data.size() / 2] ^= 0x10;
      sector.badCrcRevolutions = 1;
      break;
  }
}

// A dump whose revolutions read the planned sector as reads gives, one a revolution.
Bytes dumpReading(const Planned& at, const std::vector<BadRead>& reads) {
  return scpOf(d88test::setDisk(kDisk, kDisk), static_cast<int>(reads.size()),
               [&](int track, int revolution, fluxtest::Track& t) {
                 for (fluxtest::Sector& s : t.sectors) {
                   if (track == at.track && s.r == at.r) readBadly(s, reads[revolution]);
                 }
               });
}

// No copy has a good CRC: the bytes go by a vote over every bad copy of every dump, ties to the
// last, and pass the CRC only with the last dump's copy among them. The cut, which reads the last
// dump first, votes in the same order.
TEST(FluxSetTest, SectorsThatNoCrcProvesAreVotedOverEveryDump) {
  const int file = firstFileOfDisk(kDisk);
  const Planned at = plannedOf(file, 0);
  const Bytes first = dumpReading(at, {BadRead::kCrc, BadRead::kOtherCrc});
  const Bytes second = dumpReading(at, {BadRead::kByte});
  const Bytes truth = d88test::sectorBytes(kDisk, at.track, at.r);
  const auto expectSector = [&](const SetAssembly& assembly, CopyState state, int status) {
    const SectorCopy& chosen = assembly.file(file).chosen[0];
    EXPECT_TRUE(chosen.voted);
    EXPECT_EQ(chosen.state, state);
    EXPECT_EQ(chosen.status, status);
    EXPECT_EQ(Bytes(assembly.bytesOf(file), assembly.bytesOf(file) + truth.size()), truth);
  };

  {
    SCOPED_TRACE("one dump");
    MemorySource bytes(first.data(), first.size());
    FluxImage image;
    ASSERT_TRUE(image.open(bytes));
    FluxSectorSource source(image);
    SetAssembly assembly;
    assembly.addImage(source, {0, 0}, kDisk);
    assembly.settleAll();
    expectSector(assembly, CopyState::kFlagged, kBadDataCrcStatus);
  }
  for (bool lastAhead : {false, true}) {
    SCOPED_TRACE(lastAhead ? "last dump read ahead" : "dumps in order");
    MemorySource firstBytes(first.data(), first.size());
    MemorySource secondBytes(second.data(), second.size());
    FluxImage firstImage;
    FluxImage secondImage;
    ASSERT_TRUE(firstImage.open(firstBytes));
    ASSERT_TRUE(secondImage.open(secondBytes));
    FluxSectorSource firstSource(firstImage);
    FluxSectorSource secondSource(secondImage);
    SetAssembly assembly;
    assembly.expectImage({0, 0}, kDisk);
    assembly.expectImage({1, 0}, kDisk);
    if (lastAhead) assembly.readLastAhead(secondSource, kDisk);
    assembly.addImage(firstSource, {0, 0}, kDisk);
    assembly.addImage(secondSource, {1, 0}, kDisk);
    assembly.settleAll();
    expectSector(assembly, CopyState::kWhole, 0);
    EXPECT_EQ(assembly.file(file).state, FileState::kWhole);
    EXPECT_EQ(assembly.file(file).chosen[0].from, (ImagePlace{1, 0}));
  }
}

// A good CRC anywhere, even under a deleted mark, leaves the bad copies unvoted.
TEST(FluxSetTest, AGoodCrcInAnyDumpTakesNoVote) {
  const int file = firstFileOfDisk(kDisk);
  const Planned at = plannedOf(file, 0);
  const Bytes bad = dumpReading(at, {BadRead::kByte, BadRead::kByte});
  const Bytes deleted =
      scpOf(d88test::setDisk(kDisk, kDisk), 1, [&](int track, int, fluxtest::Track& t) {
        for (fluxtest::Sector& s : t.sectors) {
          if (track == at.track && s.r == at.r) s.deleted = true;
        }
      });
  MemorySource badBytes(bad.data(), bad.size());
  MemorySource deletedBytes(deleted.data(), deleted.size());
  FluxImage badImage;
  FluxImage deletedImage;
  ASSERT_TRUE(badImage.open(badBytes));
  ASSERT_TRUE(deletedImage.open(deletedBytes));
  FluxSectorSource badSource(badImage);
  FluxSectorSource deletedSource(deletedImage);
  SetAssembly assembly;
  assembly.addImage(deletedSource, {0, 0}, kDisk);
  assembly.addImage(badSource, {1, 0}, kDisk);
  assembly.settleAll();
  const SectorCopy& chosen = assembly.file(file).chosen[0];
  EXPECT_FALSE(chosen.voted);
  EXPECT_EQ(chosen.from, (ImagePlace{1, 0}));
  EXPECT_EQ(chosen.status, kBadDataCrcStatus);
}

std::string tavikCommand() {
  return d88test::programCommand("TAVIK_COMMAND", TAVIK_PATH);
}

// tavik cuts a dump as one image, with one line, whether it is an SCP file, a KryoFlux folder or
// the folder's stream files given one by one, and writes the files the D88 image gives; --put
// takes no dump.
TEST(FluxSetTest, TavikCutsADumpAsOneImage) {
  const d88test::Image image = d88test::setDisk(kDisk, kDisk);
  d88test::TempDir dir;
  const std::string d88 = dir.file("disk.d88");
  const std::string scp = dir.file("disk.scp");
  const std::string streams = dir.file("streams");
  d88test::writeFile(d88, d88test::buildImage(image));
  d88test::writeFile(scp, scpOf(image, 2));
  writeStreams(image, streams);
  std::vector<std::string> streamFiles;
  for (const std::string& name : d88test::listFolder(streams)) {
    streamFiles.push_back(streams + "/" + name);
  }

  const auto cut = [&](const std::string& name, const std::vector<std::string>& args) {
    const std::string out = dir.file(name);
    d88test::fs::create_directory(out);
    const d88test::RunResult run = d88test::runProgram(tavikCommand(), out, args);
    EXPECT_EQ(run.status, 0) << name << run.err;
    return std::make_pair(out, run.out);
  };
  const auto [fromD88, d88Lines] = cut("d88", {d88});
  const std::vector<std::string> names = d88test::listFolder(fromD88);
  ASSERT_EQ(static_cast<int>(names.size()), planFor(kDisk).fileCount);
  const std::vector<std::pair<std::string, std::vector<std::string>>> dumps = {
      {"scp", {scp}}, {"folder", {streams}}, {"files", streamFiles}};
  for (const auto& [name, args] : dumps) {
    SCOPED_TRACE(name);
    const auto [folder, lines] = cut(name, args);
    EXPECT_EQ(lines, d88Lines);
    EXPECT_EQ(d88test::listFolder(folder), names);
    for (const std::string& file : names) {
      EXPECT_EQ(d88test::readFile(folder + "/" + file), d88test::readFile(fromD88 + "/" + file))
          << file;
    }
  }

  const d88test::RunResult put =
      d88test::runProgram(tavikCommand(), dir.path().string(), {"--put", "-o", "out.d88", scp},
                          d88test::Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(put.status, kExitUsageOrOpen);
  EXPECT_NE(put.err.find("--repair"), std::string::npos) << put.err;
  EXPECT_FALSE(d88test::fs::exists(dir.file("out.d88")));
  // A dump beside a D88 file is never copied into OUT as if it were one.
  const d88test::RunResult mixed = d88test::runProgram(tavikCommand(), dir.path().string(),
                                                       {"--repair", "-o", "mixed", d88, scp},
                                                       d88test::Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(mixed.status, kExitUsageOrOpen);
  EXPECT_NE(mixed.err.find("disk.scp"), std::string::npos) << mixed.err;
  EXPECT_FALSE(d88test::fs::exists(dir.file("mixed")));
  // Nor is OUT made among a stream folder's files, nor over a stream file given.
  const std::string first = d88test::listFolder(streams).front();
  const auto firstBytes = d88test::readFile(streams + "/" + first);
  const struct {
    std::string output;
    std::vector<std::string> inputs;
  } amongInputs[] = {
      {"streams/out.d88", {"streams"}},
      {"streams/" + first, {"streams"}},
      {streamFiles.front(), streamFiles},
  };
  for (const auto& [output, inputs] : amongInputs) {
    SCOPED_TRACE(output);
    std::vector<std::string> args = {"--repair", "-o", output};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const d88test::RunResult refused = d88test::runProgram(
        tavikCommand(), dir.path().string(), args, d88test::Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(refused.status, kExitUsageOrOpen) << refused.err;
    EXPECT_EQ(refused.err.rfind("tavik: " + output + " is one of the D88 files given: ", 0), 0u)
        << refused.err;
  }
  EXPECT_FALSE(d88test::fs::exists(streams + "/out.d88"));
  EXPECT_EQ(d88test::readFile(streams + "/" + first), firstBytes);
}

// A dump that holds nothing tavik reads, here a stream file without its trackCC.H.raw name, is a
// file with no disk of the set: said by name, and the others are cut as ever.
TEST(FluxSetTest, ADumpThatHoldsNothingReadableIsNoDisk) {
  const d88test::Image image = d88test::setDisk(kDisk, kDisk);
  d88test::TempDir dir;
  const std::string streams = dir.file("streams");
  writeStreams(image, streams);
  const std::string unnamed = dir.file("unnamed.d88");
  d88test::fs::copy_file(streams + "/" + d88test::listFolder(streams).front(), unnamed);
  const std::string scp = dir.file("disk.scp");
  d88test::writeFile(scp, scpOf(image, 2));
  const d88test::RunResult cut =
      d88test::runProgram(tavikCommand(), dir.path().string(), {unnamed, scp},
                          d88test::Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(cut.err.rfind(unnamed + " holds no disk of the set (", 0), 0u) << cut.err;
  // The streams folder and the two inputs beside the files cut.
  EXPECT_EQ(static_cast<int>(d88test::listFolder(dir.path().string()).size()),
            planFor(kDisk).fileCount + 3);
  const d88test::RunResult info = d88test::runProgram(
      d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH), dir.path().string(),
      {unnamed, scp}, d88test::Streams::kApart, "LC_ALL=C.UTF-8");
  // Read, not refused: the set is short of its other disks.
  EXPECT_EQ(info.status, kExitIncomplete) << info.err;
  EXPECT_NE(info.out.find("unnamed.d88"), std::string::npos) << info.out;
}

// A 40-track disk read on an 80-track drive, on every other track or on each track twice, is
// said by tavik-info as well as read.
TEST(FluxSetTest, TavikInfoSaysA40TrackDiskReadOnAn80TrackDrive) {
  const struct {
    DriveStepping stepping;
    const char* key;
    const char* said;
  } kCases[] = {
      {DriveStepping::kOneToOne, "one_to_one", nullptr},
      {DriveStepping::kEveryOtherTrack, "every_other_track",
       "a 40-track disk read on an 80-track drive (every other track)"},
      {DriveStepping::kEachTrackTwice, "each_track_twice",
       "a 40-track disk read on an 80-track drive (each track twice)"},
  };
  const std::string info = d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.key);
    d88test::TempDir dir;
    writeStreams(d88test::setDisk(kDisk, kDisk), dir.file("streams"), row.stepping);
    const auto run = [&](const std::vector<std::string>& args) {
      return d88test::runProgram(info, dir.path().string(), args, d88test::Streams::kApart,
                                 "LC_ALL=C.UTF-8")
          .out;
    };
    const nlohmann::json dump = nlohmann::json::parse(run({"--json", "streams"}))["images"][0];
    EXPECT_EQ(dump["drive_stepping"], row.key);
    const std::string text = run({"streams"});
    EXPECT_NE(text.find(": all " + std::to_string(planFor(kDisk).fileCount) + " files whole"),
              std::string::npos)
        << text;
    if (row.said == nullptr) {
      EXPECT_EQ(text.find("80-track drive"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(row.said), std::string::npos) << text;
    }
  }
}

// The tracks of a KryoFlux dump to read again are advised with DTC as well, one run of tracks a
// command, and for a 40-track disk read on an 80-track drive at the drive's tracks, with gw
// stepping twice.
TEST(FluxSetTest, TavikInfoAdvisesDtcToReadAKryoFluxDumpAgain) {
  const Planned bad = plannedOf(firstFileOfDisk(kDisk) + planFor(kDisk).fileCount - 1, 0);
  const int cylinder = bad.track / 2;
  ASSERT_GT(cylinder, 1);
  const auto change = [&](int track, int, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) s.badDataCrc |= track == bad.track && s.r == bad.r;
  };
  const auto dtc = [](int first, int last) {
    return "dtc -p -fretry/track -i0 -s" + std::to_string(first) + " -e" + std::to_string(last) +
           " -g2 -r10";
  };
  const std::string gw = "gw read --tracks=c=0," + std::to_string(cylinder);
  const struct {
    DriveStepping stepping;
    std::string gw;
    std::string dtc;
  } kCases[] = {
      {DriveStepping::kOneToOne, gw + " --revs=10 retry.scp",
       dtc(0, 0) + " && " + dtc(cylinder, cylinder)},
      {DriveStepping::kEveryOtherTrack, gw + ":step=2 --revs=10 retry.scp",
       dtc(0, 0) + " && " + dtc(2 * cylinder, 2 * cylinder)},
  };
  const std::string info = d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.dtc);
    d88test::TempDir dir;
    writeStreams(d88test::setDisk(kDisk, kDisk), dir.file("streams"), row.stepping, change);
    const auto run = [&](const std::vector<std::string>& args) {
      return d88test::runProgram(info, dir.path().string(), args, d88test::Streams::kApart,
                                 "LC_ALL=C.UTF-8")
          .out;
    };
    const nlohmann::json dump = nlohmann::json::parse(run({"--json", "streams"}))["images"][0];
    EXPECT_EQ(dump["re_read_command"], row.gw);
    EXPECT_EQ(dump["re_read_kryoflux_command"], row.dtc);
    const std::string text = run({"streams"});
    EXPECT_NE(text.find(row.gw + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("with a KryoFlux: " + row.dtc + "\n"), std::string::npos) << text;
  }
}

// The command tavik-info advises names every stream file of a dump given one by one, so that it
// cuts what the report counted.
TEST(FluxSetTest, TheAdvisedCommandNamesEveryStreamFile) {
  d88test::TempDir dir;
  const std::string streams = dir.file("streams");
  writeStreams(d88test::setDisk(kDisk, kDisk), streams);
  const std::string other = dir.file("game.d88");
  d88test::writeFile(other, d88test::buildImage(d88test::setDisk(kGameDiskId, kGameDiskId)));
  std::vector<std::string> args;
  for (const std::string& name : d88test::listFolder(streams)) args.push_back(streams + "/" + name);
  args.push_back(other);
  const d88test::RunResult info =
      d88test::runProgram(d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH),
                          dir.path().string(), args, d88test::Streams::kApart, "LC_ALL=C.UTF-8");
  const std::size_t advice = info.out.find("\n  tavik ");
  ASSERT_NE(advice, std::string::npos) << info.out;
  const std::string command = info.out.substr(advice, info.out.find('\n', advice + 1) - advice);
  for (const std::string& path : args) EXPECT_NE(command.find(path), std::string::npos) << path;
}

// tavik-info reports a dump as the one image of its disk: the files whole, flagged and not whole
// as the D88 image of the same reads gives them.
TEST(FluxSetTest, TavikInfoReportsADumpAsItsD88Image) {
  const int file = firstFileOfDisk(kDisk);
  const Planned flagged = plannedOf(file, 0);
  const Planned missing = plannedOf(file + 1, 0);
  const Planned once = plannedOf(file + 2, 0);
  d88test::Image image = d88test::setDisk(kDisk, kDisk);
  for (d88test::Sector& sector : image.tracks[flagged.track]) {
    if (sector.r == flagged.r) sector.status = kBadDataCrcStatus;
  }
  auto& sectors = image.tracks[missing.track];
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    if (sectors[i].r == missing.r) sectors.erase(sectors.begin() + static_cast<long>(i));
  }
  d88test::TempDir dir;
  d88test::writeFile(dir.file("disk.d88"), d88test::buildImage(image));
  const auto change = [&](int track, int revolution, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) {
      if (track == flagged.track && s.r == flagged.r) s.badDataCrc = true;
      if (track == missing.track && s.r == missing.r) s.noId = true;
      if (track == once.track && s.r == once.r && revolution == 1) s.badCrcRevolutions = 1;
    }
  };
  d88test::writeFile(dir.file("disk.scp"), scpOf(d88test::setDisk(kDisk, kDisk), 3, change));
  const std::string info = d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
  const auto run = [&](const std::vector<std::string>& args) {
    const d88test::RunResult result = d88test::runProgram(
        info, dir.path().string(), args, d88test::Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(result.status, kExitIncomplete) << result.err;
    return result.out;
  };
  // What follows the table of images.
  const auto files = [&](const std::string& name) {
    const std::string out = run({name});
    return out.substr(std::min(out.find("\n\n"), out.size()));
  };
  const std::string fromD88 = files("disk.d88");
  EXPECT_NE(fromD88.find("flagged"), std::string::npos) << fromD88;
  EXPECT_EQ(files("disk.scp"), fromD88);

  const nlohmann::json report = nlohmann::json::parse(run({"--json", "disk.scp"}));
  const nlohmann::json& dump = report["images"][0];
  EXPECT_EQ(dump["dump_kind"], "scp");
  EXPECT_EQ(dump["revolutions"], 3);
  struct Reads {
    Planned at;
    int goodCrc;
    bool voted;
  };
  std::vector<Reads> expected = {{flagged, 0, true}, {missing, 0, false}, {once, 2, false}};
  std::sort(expected.begin(), expected.end(), [](const Reads& a, const Reads& b) {
    return a.at.track != b.at.track ? a.at.track < b.at.track : a.at.r < b.at.r;
  });
  std::vector<Reads> found;
  for (const nlohmann::json& reads : dump["sector_reads"]) {
    EXPECT_EQ(reads["copies"], 3);
    EXPECT_FALSE(reads["unstable"].get<bool>());
    if (reads["good_crc"] == 3) continue;
    found.push_back({{reads["track"].get<int>(), reads["r"].get<int>()},
                     reads["good_crc"].get<int>(),
                     reads["voted"].get<bool>()});
  }
  std::sort(found.begin(), found.end(), [](const Reads& a, const Reads& b) {
    return a.at.track != b.at.track ? a.at.track < b.at.track : a.at.r < b.at.r;
  });
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].at.track, expected[i].at.track) << i;
    EXPECT_EQ(found[i].at.r, expected[i].at.r) << i;
    EXPECT_EQ(found[i].goodCrc, expected[i].goodCrc) << i;
    EXPECT_EQ(found[i].voted, expected[i].voted) << i;
  }
  // A D88 image's entry keeps its keys.
  EXPECT_FALSE(
      nlohmann::json::parse(run({"--json", "disk.d88"}))["images"][0].contains("dump_kind"));
}

// tavik-info on a dump of five revolutions: each track's revolutions, encoding, rate, speed and
// sectors in each revolution; each planned sector's good CRCs, whether it is unstable or voted, and
// its cell on the map; the command that reads again the track of a sector bad in every revolution,
// and, given a clean dump after it, how many sectors that one recovered.
TEST(FluxSetTest, TavikInfoTellsTheRevolutionsOfADump) {
  const int file = firstFileOfDisk(kDisk);
  const Planned weak = plannedOf(file, 0);
  const Planned unstable = plannedOf(file + 1, 0);
  const Planned voted = plannedOf(file + 2, 0);
  const Planned bad = plannedOf(file + 3, 0);
  const Planned unseen = plannedOf(file + 4, 0);
  const d88test::Image image = d88test::setDisk(kDisk, kDisk);
  constexpr int kRevolutions = 5;
  const std::vector<BadRead> votes = {BadRead::kCrc, BadRead::kOtherCrc, BadRead::kByte,
                                      BadRead::kOtherCrc, BadRead::kByte};
  const auto change = [&](int track, int revolution, fluxtest::Track& t) {
    for (fluxtest::Sector& s : t.sectors) {
      const auto is = [&](const Planned& at) { return track == at.track && s.r == at.r; };
      if (is(weak) && (revolution == 1 || revolution == 3)) s.badCrcRevolutions = 1;
      if (is(unstable) && revolution == 2) s.data[0] ^= 0x01;
      if (is(voted)) readBadly(s, votes[static_cast<std::size_t>(revolution)]);
      if (is(bad)) s.badDataCrc = true;
      if (is(unseen) && revolution == 0) s.noId = true;
    }
  };
  d88test::TempDir dir;
  d88test::writeFile(dir.file("first.scp"), scpOf(image, kRevolutions, change));
  d88test::writeFile(dir.file("again.scp"), scpOf(image, 2));
  const std::string info = d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
  const auto run = [&](const std::vector<std::string>& args) {
    return d88test::runProgram(info, dir.path().string(), args, d88test::Streams::kApart,
                               "LC_ALL=C.UTF-8")
        .out;
  };
  const nlohmann::json first =
      nlohmann::json::parse(run({"--json", "--map", "first.scp"}))["images"][0];

  for (const nlohmann::json& track : first["track_reads"]) {
    const int index = track["cylinder"].get<int>() * 2 + track["head"].get<int>();
    SCOPED_TRACE(index);
    EXPECT_EQ(track["revolutions"], kRevolutions);
    EXPECT_EQ(track["encoding"], "mfm");
    EXPECT_EQ(track["data_rate_kbps"], 250);
    EXPECT_NEAR(track["rpm"].get<double>(), 300, 3);
    // Given to two decimals.
    const double hundredths = track["rpm"].get<double>() * 100;
    EXPECT_NEAR(hundredths, std::round(hundredths), 1e-6);
    std::vector<int> expected(kRevolutions, static_cast<int>(image.tracks.at(index).size()));
    if (index == unseen.track) --expected[0];
    EXPECT_EQ(track["sectors_per_revolution"].get<std::vector<int>>(), expected);
  }
  EXPECT_EQ(first["track_reads"].size(), image.tracks.size());

  struct Facts {
    int goodCrc = -1;
    bool unstable = false;
    bool voted = false;
    bool whole = true;
    std::string cell;
  };
  const auto factsAt = [&](const Planned& at) {
    Facts facts;
    for (const nlohmann::json& reads : first["sector_reads"]) {
      if (reads["track"] != at.track || reads["r"] != at.r) continue;
      EXPECT_EQ(reads["copies"], kRevolutions);
      facts.goodCrc = reads["good_crc"].get<int>();
      facts.unstable = reads["unstable"].get<bool>();
      facts.voted = reads["voted"].get<bool>();
      facts.whole = reads["whole"].get<bool>();
    }
    for (const nlohmann::json& cell : first["map"]) {
      if (cell["track"] == at.track && cell["r"] == at.r) facts.cell = cell["cell"];
    }
    return facts;
  };
  const struct {
    const char* name;
    Planned at;
    Facts facts;
  } kCases[] = {
      {"weak", weak, {3, false, false, true, "planned_weak"}},
      {"unstable", unstable, {5, true, false, true, "planned_proved"}},
      {"voted", voted, {0, false, true, true, "planned_voted"}},
      {"bad in every revolution", bad, {0, false, true, false, "planned_flagged"}},
      {"missing in one revolution", unseen, {4, false, false, true, "planned_weak"}},
      {"read well", plannedOf(file + 5, 0), {5, false, false, true, "planned_proved"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const Facts facts = factsAt(row.at);
    EXPECT_EQ(facts.goodCrc, row.facts.goodCrc);
    EXPECT_EQ(facts.unstable, row.facts.unstable);
    EXPECT_EQ(facts.voted, row.facts.voted);
    EXPECT_EQ(facts.whole, row.facts.whole);
    EXPECT_EQ(facts.cell, row.facts.cell);
  }
  std::size_t planned = 0;
  for (int i = 0; i < planFor(kDisk).fileCount; ++i) {
    planned += static_cast<std::size_t>(plannedSectorCount(planFor(kDisk).files[i]));
  }
  EXPECT_EQ(first["sector_reads"].size(), planned);

  const int cylinder = bad.track / 2;
  const std::string cylinders = cylinder == 0   ? "0"
                                : cylinder == 1 ? "0-1"
                                                : "0," + std::to_string(cylinder);
  const std::string command = "gw read --tracks=c=" + cylinders + " --revs=10 retry.scp";
  EXPECT_EQ(first["re_read_sectors"], 1);
  EXPECT_EQ(first["re_read_command"], command);
  // An SCP file was not read with a KryoFlux.
  EXPECT_TRUE(first["re_read_kryoflux_command"].is_null());
  EXPECT_TRUE(first["recovered"].is_null());
  const std::string text = run({"first.scp"});
  EXPECT_NE(text.find("a good CRC in 3 of 5 revolutions"), std::string::npos) << text;
  EXPECT_NE(text.find("unstable"), std::string::npos) << text;
  EXPECT_NE(text.find("a good CRC in 0 of 5 revolutions, voted\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a good CRC in 0 of 5 revolutions, voted, but the voted bytes fail the CRC"),
            std::string::npos)
      << text;
  // The dump on its own gives the voted sector's file whole, as the set takes it.
  EXPECT_NE(text.find(": 15 of 16 files whole"), std::string::npos) << text;
  EXPECT_NE(text.find("revolutions: 5, sectors in each: " +
                      std::to_string(image.tracks.at(unseen.track).size() - 1)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("1 planned sectors are whole in no copy; to read their tracks again, and "
                      "cylinder 0 for the disk id: " +
                      command),
            std::string::npos)
      << text;
  const std::string map = run({"--map", "first.scp"});
  EXPECT_NE(map.find("~ planned, weak"), std::string::npos) << map;

  // The clean dump after it makes the bad sector whole: nothing is left to read again.
  const nlohmann::json both = nlohmann::json::parse(run({"--json", "first.scp", "again.scp"}));
  const nlohmann::json& again = both["images"][1];
  EXPECT_EQ(again["earlier_not_whole"], 1);
  EXPECT_EQ(again["recovered"], 1);
  EXPECT_EQ(again["re_read_sectors"], 0);
  EXPECT_TRUE(again["re_read_command"].is_null());
  EXPECT_EQ(both["images"][0]["re_read_sectors"], 0);
  const std::string told = run({"first.scp", "again.scp"});
  EXPECT_NE(
      told.find("of the planned sectors whole in no earlier copy, this dump recovered 1 of 1"),
      std::string::npos)
      << told;
  EXPECT_EQ(told.find("gw read"), std::string::npos) << told;
}

// A dump of many revolutions, each a bad copy of every sector: the first ones read 0x11, the
// later ones 0x22.
class ManyBadReads : public SectorSource {
 public:
  ManyBadReads(int first, int later) : first_(first), later_(later) {}
  SectorRead read(const SectorAddress& at, std::uint8_t* dest) override {
    SectorRead copy;
    copy.state = CopyState::kFlagged;
    copy.status = kBadDataCrcStatus;
    copy.dataSize = at.needed;
    copy.bytes = at.needed;
    std::memset(dest, 0x11, static_cast<std::size_t>(at.needed));
    return copy;
  }
  bool crcCopies(const SectorAddress& at, std::vector<FluxSectorCopy>& out) override {
    out.clear();
    for (int k = 0; k < first_ + later_; ++k) {
      FluxSectorCopy copy;
      copy.revolution = k;
      copy.state = FluxCopyState::kFlagged;
      copy.status = kBadDataCrcStatus;
      copy.data.assign(static_cast<std::size_t>(at.needed), k < first_ ? 0x11 : 0x22);
      out.push_back(copy);
    }
    return true;
  }

 private:
  int first_;
  int later_;
};

// The vote keeps the last kMaxVoteCopies bad copies of a sector, so that the last reads count.
TEST(FluxSetTest, TheVoteKeepsTheLastCopies) {
  const int later = kMaxVoteCopies / 2 + 1;
  const int first = kMaxVoteCopies;
  ASSERT_GT(first, later);
  ManyBadReads source(first, later);
  SetAssembly assembly;
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
  const int file = firstFileOfDisk(kDisk);
  EXPECT_TRUE(assembly.file(file).chosen[0].voted);
  EXPECT_EQ(assembly.file(file).chosen[0].state, CopyState::kFlagged);
  EXPECT_EQ(assembly.bytesOf(file)[0], 0x22);
}

TEST(FluxSetTest, ADumpWithoutItsIdSectorHasNoId) {
  d88test::Image image = d88test::setDisk(kDisk, kDisk);
  const Bytes dump = scpOf(image, 1, [](int track, int, fluxtest::Track& t) {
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

// tavik --repair of dumps alone writes one D88 file whose image of the disk holds the copies
// chosen across every dump: a voted sector whole, a flagged one 0xB0, a deleted mark kept, the
// copy of an earlier dump where the last one reads badly or finds no ID, and a sector missing in
// every copy left out. Cut, it gives the files the dumps give, and tavik-info the same whole,
// not-whole and flagged files.
TEST(FluxSetTest, RepairWritesTheDumpsAsOneD88File) {
  const int file = firstFileOfDisk(kDisk);
  const Planned voted = plannedOf(file, 0);
  const Planned flagged = plannedOf(file + 1, 0);
  const Planned missing = plannedOf(file + 2, 1);
  const Planned earlier = plannedOf(file + 3, 0);
  const Planned deleted = plannedOf(file + 4, 0);
  const Planned lacking = plannedOf(file + 5, 0);
  const auto dump = [&](bool last, int revolutions) {
    const std::vector<BadRead> votes =
        last ? std::vector<BadRead>{BadRead::kByte, BadRead::kByte}
             : std::vector<BadRead>{BadRead::kCrc, BadRead::kOtherCrc};
    return scpOf(d88test::setDisk(kDisk, kDisk), revolutions,
                 [&](int track, int revolution, fluxtest::Track& t) {
                   for (fluxtest::Sector& s : t.sectors) {
                     const auto is = [&](const Planned& p) {
                       return track == p.track && s.r == p.r;
                     };
                     if (is(voted)) readBadly(s, votes[static_cast<std::size_t>(revolution)]);
                     if (is(flagged)) s.badDataCrc = true;
                     if (is(missing)) s.noData = true;
                     if (is(earlier) && last) s.badDataCrc = true;
                     if (is(deleted)) s.deleted = true;
                     if (is(lacking) && last) s.noId = true;
                   }
                 });
  };
  d88test::TempDir dir;
  d88test::writeFile(dir.file("a.scp"), dump(false, 2));
  d88test::writeFile(dir.file("b.scp"), dump(true, 1));
  const auto tavik = [&](const std::vector<std::string>& args, const std::string& in = "") {
    const std::string where = in.empty() ? dir.path().string() : dir.file(in);
    if (!in.empty()) d88test::fs::create_directory(where);
    return d88test::runProgram(tavikCommand(), where, args, d88test::Streams::kApart,
                               "LC_ALL=C.UTF-8");
  };

  const d88test::RunResult dry =
      tavik({"--repair", "--dry-run", "-o", "dry.d88", "a.scp", "b.scp"});
  EXPECT_EQ(dry.status, kExitIncomplete) << dry.err;
  EXPECT_NE(dry.err.find("b.scp"), std::string::npos) << dry.err;
  EXPECT_FALSE(d88test::fs::exists(dir.file("dry.d88")));
  EXPECT_EQ(tavik({"--repair", "-o", "b.scp", "a.scp", "b.scp"}).status, kExitUsageOrOpen);

  const d88test::RunResult repair = tavik({"--repair", "-o", "out.d88", "a.scp", "b.scp"});
  EXPECT_EQ(repair.status, kExitIncomplete) << repair.err;
  ASSERT_TRUE(d88test::fs::exists(dir.file("out.d88"))) << repair.err;

  const d88test::RunResult fromFlux = tavik({"../a.scp", "../b.scp"}, "flux");
  const d88test::RunResult fromD88 = tavik({"../out.d88"}, "d88");
  EXPECT_EQ(fromD88.status, fromFlux.status);
  const std::vector<std::string> names = d88test::listFolder(dir.file("flux"));
  EXPECT_EQ(static_cast<int>(names.size()), planFor(kDisk).fileCount);
  EXPECT_EQ(d88test::listFolder(dir.file("d88")), names);
  for (const std::string& name : names) {
    EXPECT_EQ(d88test::readFile(dir.file("d88/" + name)),
              d88test::readFile(dir.file("flux/" + name)))
        << name;
  }

  const std::string info = d88test::programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
  const auto verdict = [&](const std::vector<std::string>& args) {
    const d88test::RunResult result = d88test::runProgram(
        info, dir.path().string(), args, d88test::Streams::kApart, "LC_ALL=C.UTF-8");
    const std::string out = result.out;
    return out.substr(std::min(out.rfind("\n", out.size() - 2), out.size()));
  };
  const std::string d88Verdict = verdict({"out.d88"});
  EXPECT_NE(d88Verdict.find("flagged"), std::string::npos) << d88Verdict;
  EXPECT_EQ(d88Verdict, verdict({"a.scp", "b.scp"}));

  D88File out;
  ASSERT_TRUE(out.open(dir.file("out.d88").c_str()));
  EXPECT_EQ(out.imageCount(), 1);
  std::vector<std::uint8_t> id(kIdSectorSize);
  ASSERT_EQ(readDiskId(out, 0, id.data()), kDisk);
  D88SectorSource source(out);
  SetAssembly assembly;
  assembly.addImage(source, {0, 0}, kDisk);
  assembly.settleAll();
  const Bytes truth = d88test::sectorBytes(kDisk, voted.track, voted.r);
  EXPECT_EQ(assembly.file(file).chosen[0].state, CopyState::kWhole);
  EXPECT_EQ(Bytes(assembly.bytesOf(file), assembly.bytesOf(file) + truth.size()), truth);
  EXPECT_EQ(assembly.file(file + 1).chosen[0].status, kBadDataCrcStatus);
  EXPECT_EQ(assembly.file(file + 2).chosen[1].state, CopyState::kMissing);
  EXPECT_EQ(assembly.file(file + 3).chosen[0].state, CopyState::kWhole);
  EXPECT_TRUE(assembly.file(file + 4).chosen[0].deleted);
  EXPECT_EQ(assembly.file(file + 5).chosen[0].state, CopyState::kWhole);
  EXPECT_NE(repair.err.find("added from image 0 of a.scp"), std::string::npos) << repair.err;

  // A dump of the bad tracks read again, with track 0 for the disk id, comes last: the image
  // takes every other track from the earlier dumps.
  d88test::Image retry = d88test::setDisk(kDisk, kDisk);
  for (auto it = retry.tracks.begin(); it != retry.tracks.end();) {
    it = it->first == 0 || it->first == voted.track ? std::next(it) : retry.tracks.erase(it);
  }
  d88test::writeFile(dir.file("c.scp"), scpOf(retry, 1));
  const d88test::RunResult again =
      tavik({"--repair", "-o", "again.d88", "a.scp", "b.scp", "c.scp"});
  const d88test::RunResult threeDumps = tavik({"../a.scp", "../b.scp", "../c.scp"}, "three");
  EXPECT_EQ(again.status, threeDumps.status) << again.err;
  const d88test::RunResult fromAgain = tavik({"../again.d88"}, "again");
  EXPECT_EQ(fromAgain.status, threeDumps.status);
  EXPECT_EQ(d88test::listFolder(dir.file("again")), names);
  for (const std::string& name : names) {
    EXPECT_EQ(d88test::readFile(dir.file("again/" + name)),
              d88test::readFile(dir.file("three/" + name)))
        << name;
  }
}
