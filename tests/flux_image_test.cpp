// A dump read as copies of sectors: flux built in memory by the tests' encoder, wrapped in SCP,
// KryoFlux stream and HFE containers, and the sector images.

#include "flux_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "flux_containers.h"
#include "flux_encoder.h"
#include "image_flux.h"
#include "test_support.h"

namespace {

using fluxtest::Bytes;
using fluxtest::Encoding;
using fluxtest::FluxOptions;
using fluxtest::Track;

using fluxtest::dataTrack;
using fluxtest::DumpTrack;
using fluxtest::scpOf;

// One stream file: the options' ticks must be the default sample clock's.
Bytes streamOf(const Track& track, const FluxOptions& options) {
  // The options' seed serves both the jitter and the weak bits, so one seed gives the same flux
  // each time.
  return fluxtest::kryoFluxStreamOf(fluxtest::trackFlux(track, options));
}

// Takes the cells as written instead of flux: revolution 0 of the track with seed 1, so the file
// carries no jitter, drift or reading speed. The one track becomes the file's first, cylinder 0,
// whatever cylinder its sector IDs name.
Bytes hfeOf(const Track& track) {
  fluxtest::HfeFile file;
  file.bitRateKbps = track.rateKbps;
  file.sides = 1;
  const std::vector<std::uint8_t> cells = fluxtest::trackCells(track).cells;
  file.tracks = {{fluxtest::hfeCells(std::vector<bool>(cells.begin(), cells.end()))}};
  return fluxtest::writeHfe(file);
}

// The length in ns of one period of the sample clock, which is what FluxOptions::tickNs expects.
constexpr double kKfTickNs = 1e9 / kKfDefaultSampleClockHz;

// N is fixed at 1, which means 128 << 1 = 256 data bytes. A row with sectors of another size has
// to set n itself before it looks a sector up.
SectorId idOf(int c, int h, int r) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(r),
          1};
}

// The three KryoFlux kinds differ only in the drive tracks the streams are numbered by: cylinder c
// is given as c, as 2c, or as both 2c and 2c + 1.
enum class Container { kScp, kKryoFlux, kKryoFluxEveryOtherTrack, kKryoFluxEachTrackTwice, kHfe };

// What the dump gives for one sector of track (0, 0).
struct Expected {
  // The fields are filled by position in the rows, so their order matters. {16, 5, 5, 0} sets the
  // first four and leaves a whole, stable sector with a normal mark whose vote passes the CRC.
  int r = 1;
  // Copies count one per revolution read, including those in which no data was found: the sectors
  // without ID or data still expect three copies from three revolutions.
  int copies = 0;
  int goodCrc = 0;
  // The revolution of the copy chosen, -1 for none, and its state.
  int chosenRevolution = 0;
  FluxCopyState state = FluxCopyState::kWhole;
  bool deleted = false;
  bool unstable = false;
  // The vote over all copies passes the CRC.
  bool votedCrcGood = true;
};

// One dump and what is expected of it. The change is applied to cylinder 1 alone. An empty sector
// list, on the path for SCP and HFE, asks for a good copy of each sector of the changed track in
// each revolution.
struct Row {
  const char* name;
  Container container;
  std::function<void(Track&)> change;
  FluxOptions options;
  std::vector<Expected> sectors;
};

// The other options keep their defaults: read at 300 rpm, 25 ns ticks, no jitter, no drift, the
// index at cell 0.
FluxOptions revolutions(int count) {
  FluxOptions options;
  options.revolutions = count;
  return options;
}

std::vector<Row> rows() {
  std::vector<Row> rows;
  const auto none = [](Track&) {};
  const Expected clean{1, 5, 5, 0, FluxCopyState::kWhole, false, false, true};
  rows.push_back({"Clean", Container::kScp, none, revolutions(5), {clean, {16, 5, 5, 0}}});
  {
    FluxOptions options = revolutions(5);
    // At 250 kbps a cell is 1e6 / 500 = 2000 ns wide, so σ is 3% of a cell. The drift adds 1% to
    // the cell width per revolution, about 5% by the end of the fifth.
    options.jitterNs = 60;
    options.driftPerRevolution = 0.01;
    rows.push_back({"JitterAndDrift", Container::kScp, none, options, {clean, {16, 5, 5, 0}}});
  }
  // Bits 0 and 1 spoil revolutions 0 and 1, leaving three good copies of five. The first good one,
  // revolution 2, must be chosen over the earlier bad ones.
  rows.push_back({"BadCrcInTheFirstRevolutions",
                  Container::kScp,
                  [](Track& t) { t.sectors[2].badCrcRevolutions = 0b011; },
                  revolutions(5),
                  {{3, 5, 3, 2}, clean}});
  // Every revolution reads the same byte wrong: the vote keeps it, and the CRC still fails.
  rows.push_back({"BadCrcInEveryRevolution",
                  Container::kScp,
                  [](Track& t) { t.sectors[3].badCrcRevolutions = 0b11111; },
                  revolutions(5),
                  {{4, 5, 0, 0, FluxCopyState::kFlagged, false, false, false}}});
  // One revolution in three reads the byte wrong: the vote over five brings the sector back.
  rows.push_back({"VotedBackOverTheRevolutions",
                  Container::kScp,
                  [](Track& t) {
                    // Bits 0 and 2 spoil revolutions 0 and 2. Revolutions 1, 3 and 4 are good, so
                    // 1 is chosen, and the right byte wins the vote by three to two.
                    t.sectors[3].badCrcRevolutions = 0b00101;
                    // Here the data bytes are right and the CRC after them is inverted in all
                    // revolutions. Voting on the bytes cannot help, so the voted sector still
                    // fails.
                    t.sectors[4].badDataCrc = true;
                  },
                  revolutions(5),
                  {{4, 5, 3, 1}, {5, 5, 0, 0, FluxCopyState::kFlagged, false, false, false}}});
  rows.push_back({"WeakBits",
                  Container::kScp,
                  [](Track& t) {
                    // A byte takes 16 cells, so the random flux covers cells 1600 to 1727 of
                    // sector 6's data. It is drawn anew for each revolution, no copy passes its
                    // CRC, and the first flagged copy is chosen. Sector 1 is checked too, to show
                    // that the rest of the track still reads.
                    t.sectors[5].weakFrom = 100;
                    t.sectors[5].weakBytes = 8;
                  },
                  revolutions(5),
                  {{6, 5, 0, 0, FluxCopyState::kFlagged, false, false, false}, clean}});
  rows.push_back({"MissingIdAndMissingData",
                  Container::kScp,
                  [](Track& t) {
                    // The encoder fills the place of the absent field with gap bytes of the same
                    // length, so the sectors behind it keep their positions. Sector 9 is expected
                    // clean for that reason.
                    t.sectors[6].noId = true;
                    t.sectors[7].noData = true;
                  },
                  revolutions(3),
                  {{7, 3, 0, -1, FluxCopyState::kMissing, false, false, false},
                   {8, 3, 0, -1, FluxCopyState::kMissing, false, false, false},
                   {9, 3, 3, 0}}});
  // A deleted mark alone makes a copy flagged, not whole, although its CRC is good: the copies
  // still count as good and the status stays 0.
  rows.push_back({"DeletedMark",
                  Container::kScp,
                  [](Track& t) { t.sectors[8].deleted = true; },
                  revolutions(3),
                  {{9, 3, 3, 0, FluxCopyState::kFlagged, true, false, true}}});
  {
    // The index falls inside sector 8's data: revolution 0 begins with the end of a field whose
    // ID it never saw, and the last revolution's copy runs into the end of the stream.
    FluxOptions options = revolutions(4);
    // The index lies 64 bytes into the data of sectors[7], whose R is 8. The cell is found from
    // the lengths of fields and gaps, not from the data bytes.
    options.indexAtCell = fluxtest::acrossIndexCell(dataTrack(0, 0), 7);
    // Sector 8's ID now comes near the end of each revolution and its data runs on into the next.
    // The copies begun in revolutions 0, 1 and 2 are completed there; the fourth has no next
    // revolution, hence three good of four.
    rows.push_back(
        {"SectorAcrossTheIndex", Container::kScp, none, options, {{8, 4, 3, 0}, {1, 4, 4, 0}}});
  }
  {
    FluxOptions options = revolutions(3);
    options.readRpm = 300;
    rows.push_back({"WrittenAt360ReadAt300",
                    Container::kScp,
                    [](Track& t) {
                      // A cell written 1000 ns wide comes back as 1000 * 360 / 300 = 1200 ns. The
                      // facts must still report the 500 kbps it was written at, not the 417 it
                      // seems to have, and 300 rpm for the reading drive.
                      t.rateKbps = 500;
                      t.writtenRpm = 360;
                      // A revolution holds 60e9 / 360 / 1000 = 166667 cells, about 10416 bytes.
                      // Eight sectors of 1024 bytes fit in that with their gaps; sixteen would
                      // not.
                      t.sectors.resize(8);
                      for (fluxtest::Sector& s : t.sectors) s.n = 3;
                    },
                    options,
                    {}});
  }
  {
    FluxOptions options = revolutions(3);
    // The ticks must be set before the streams are made, as streamOf() counts its intervals in
    // them.
    options.tickNs = kKfTickNs;
    options.jitterNs = 40;
    rows.push_back(
        {"KryoFlux", Container::kKryoFlux, none, options, {{1, 3, 3, 0}, {16, 3, 3, 0}}});
    rows.push_back({"KryoFluxEveryOtherTrack",
                    Container::kKryoFluxEveryOtherTrack,
                    none,
                    options,
                    {{1, 3, 3, 0}}});
    // Each cylinder has two streams of three revolutions, so six copies. The change spoils
    // revolutions 0 and 1 in both streams, which leaves one good copy from each, the first of them
    // in revolution 2. Sector 2 is untouched and good in all six.
    rows.push_back({"KryoFluxEachTrackTwice",
                    Container::kKryoFluxEachTrackTwice,
                    [](Track& t) { t.sectors[0].badCrcRevolutions = 0b011; },
                    options,
                    {{1, 6, 2, 2}, {2, 6, 6, 0}}});
  }
  rows.push_back({"Hfe", Container::kHfe, none, revolutions(1), {{1, 1, 1, 0}, {16, 1, 1, 0}}});
  return rows;
}

class FluxImageTable : public ::testing::TestWithParam<Row> {};

// Builds the dump a row describes, wraps it in the row's container and compares what the image
// reports with the row. KryoFlux rows are opened from a list of streams and are checked inside
// their own case; SCP and HFE rows fill one file, which is opened and checked after the switch.
TEST_P(FluxImageTable, SectorFacts) {
  const Row& row = GetParam();
  // Cylinders 0 to 2 of head 0; the sector asked for is on cylinder 1, where the change is made.
  std::vector<DumpTrack> dump;
  for (int c = 0; c < 3; ++c) {
    DumpTrack track{c, 0, dataTrack(c, 0)};
    // Cylinders 0 and 2 stay as dataTrack() makes them, so a sector taken from the wrong cylinder
    // shows up as wrong bytes.
    if (c == 1) row.change(track.track);
    dump.push_back(track);
  }
  const int asked = 1;
  const Track& changed = dump[1].track;

  FluxImage image;
  // The bytes are kept outside the switch so that the pointer handed to MemorySource stays valid
  // until the test ends.
  Bytes file;
  std::vector<Bytes> streams;
  MemorySource source(nullptr, 0);
  switch (row.container) {
    case Container::kScp:
      file = scpOf(dump, row.options);
      break;
    case Container::kHfe: {
      // HFE holds one track here: cylinder 0 is the changed track.
      file = hfeOf(changed);
      break;
    }
    case Container::kKryoFlux:
    case Container::kKryoFluxEveryOtherTrack:
    case Container::kKryoFluxEachTrackTwice: {
      std::vector<KryoFluxInput> inputs;
      for (const DumpTrack& track : dump) {
        std::vector<int> driveTracks{track.cylinder};
        if (row.container == Container::kKryoFluxEveryOtherTrack)
          driveTracks = {2 * track.cylinder};
        if (row.container == Container::kKryoFluxEachTrackTwice) {
          // Cylinder 1 becomes drive tracks 2 and 3, both made from the same track and so with the
          // same sector IDs.
          driveTracks = {2 * track.cylinder, 2 * track.cylinder + 1};
        }
        for (int driveTrack : driveTracks) {
          FluxOptions options = row.options;
          // Each stream gets its own seed, so the two streams of one cylinder do not carry the
          // same jitter.
          options.seed = static_cast<std::uint32_t>(driveTrack + 1);
          streams.push_back(streamOf(track.track, options));
          inputs.push_back({driveTrack, 0, "", nullptr});
        }
      }
      std::vector<MemorySource> sources;
      sources.reserve(streams.size());
      for (std::size_t i = 0; i < streams.size(); ++i) {
        sources.emplace_back(streams[i].data(), streams[i].size());
      }
      // The pointers are taken once sources has its final size: a vector that grows past its
      // capacity moves its elements, and earlier pointers would dangle.
      for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].source = &sources[i];
      ASSERT_TRUE(image.openKryoFlux(inputs));
      const DriveStepping stepping =
          row.container == Container::kKryoFlux                  ? DriveStepping::kOneToOne
          : row.container == Container::kKryoFluxEveryOtherTrack ? DriveStepping::kEveryOtherTrack
                                                                 : DriveStepping::kEachTrackTwice;
      EXPECT_EQ(image.stepping(), stepping);
      // Tracks are counted as cylinders of the disk, not as streams: six streams that give each
      // track twice still make three.
      EXPECT_EQ(image.tracks().size(), 3u);
      for (const Expected& expected : row.sectors) {
        SCOPED_TRACE(expected.r);
        // The copies are asked for by cylinder 1 of the disk, whichever drive tracks the streams
        // came from.
        const std::vector<FluxSectorCopy> copies =
            image.copies(asked, 0, idOf(asked, 0, expected.r));
        const CopyChoice choice = chooseCopy(copies);
        EXPECT_EQ(choice.copies, expected.copies);
        EXPECT_EQ(choice.goodCrc, expected.goodCrc);
        // Stops here when nothing was chosen, since -1 would index outside copies.
        ASSERT_GE(choice.chosen, 0);
        EXPECT_EQ(copies[choice.chosen].revolution, expected.chosenRevolution);
        EXPECT_EQ(copies[choice.chosen].data, fluxtest::rawSectorBytes(asked, 0, expected.r));
      }
      return;
    }
  }
  if (!file.empty()) source = MemorySource(file.data(), file.size());
  ASSERT_TRUE(image.open(source));
  // The HFE file holds the changed track at cylinder 0 while its sector IDs still say cylinder 1.
  // Below, cylinder is the place on the disk and asked is the C of the ID.
  const int cylinder = row.container == Container::kHfe ? 0 : asked;

  const FluxTrackFacts facts = image.trackFacts(cylinder, 0);
  ASSERT_TRUE(facts.present);
  EXPECT_EQ(facts.revolutions, row.options.revolutions);
  EXPECT_EQ(facts.encoding, TrackEncoding::kMfm);
  EXPECT_EQ(facts.dataRateKbps, changed.rateKbps);
  // Only SCP is compared by speed: hfeOf() passes on cells and no reading speed.
  if (row.container == Container::kScp) {
    // A drifting drive is measured at its mean speed over the revolutions.
    const double drift = row.options.driftPerRevolution * row.options.revolutions / 2;
    // The cell width grows evenly from 1 to 1 + drift * revolutions, so its mean lies halfway.
    // With 0.01 over five revolutions that is 1.025, and 300 rpm is measured as about 292.7.
    EXPECT_NEAR(facts.rpm, row.options.readRpm / (1 + drift), 1);
  }
  ASSERT_EQ(facts.sectorsPerRevolution.size(), static_cast<std::size_t>(facts.revolutions));

  if (row.sectors.empty()) {
    // Every sector whole in every revolution.
    for (const fluxtest::Sector& sector : changed.sectors) {
      SectorId id = idOf(sector.c, sector.h, sector.r);
      // idOf() gives N = 1, but these sectors were changed to N = 3, and N is part of the ID
      // looked up.
      id.n = static_cast<std::uint8_t>(sector.n);
      const CopyChoice choice = chooseCopy(image.copies(cylinder, 0, id));
      EXPECT_EQ(choice.goodCrc, row.options.revolutions) << sector.r;
    }
    return;
  }
  for (const Expected& expected : row.sectors) {
    SCOPED_TRACE(expected.r);
    const std::vector<FluxSectorCopy> copies =
        image.copies(cylinder, 0, idOf(asked, 0, expected.r));
    const CopyChoice choice = chooseCopy(copies);
    EXPECT_EQ(choice.copies, expected.copies);
    EXPECT_EQ(choice.goodCrc, expected.goodCrc);
    EXPECT_EQ(choice.unstable, expected.unstable);
    // With no copy chosen there is no state, mark, status or data to compare, so those fields of
    // the row, and its vote, are not looked at.
    if (expected.chosenRevolution < 0) {
      EXPECT_EQ(choice.chosen, -1);
      continue;
    }
    ASSERT_GE(choice.chosen, 0);
    const FluxSectorCopy& chosen = copies[choice.chosen];
    EXPECT_EQ(chosen.revolution, expected.chosenRevolution);
    EXPECT_EQ(chosen.state, expected.state);
    EXPECT_EQ(chosen.deleted, expected.deleted);
    // A good copy is preferred to a bad one, so the chosen copy carries an error only when no copy
    // is good.
    EXPECT_EQ(chosen.status, expected.goodCrc > 0 ? 0 : kBadDataCrcStatus);
    if (expected.goodCrc > 0) {
      EXPECT_EQ(chosen.data, fluxtest::rawSectorBytes(asked, 0, expected.r));
    }
    // The vote takes in all copies, the bad ones too, and so can differ from the result of the
    // chosen copy.
    EXPECT_EQ(voteCopies(copies).crcGood, expected.votedCrcGood);
  }
  // Tracks are decoded as they are asked for, and only those.
  EXPECT_EQ(image.tracksHeld(), 1u);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, FluxImageTable, ::testing::ValuesIn(rows()),
                         [](const auto& row) { return std::string(row.param.name); });

// Copies made by hand, where the encoder cannot make them: two good reads that differ, and bad
// reads wrong at different places.
FluxSectorCopy handCopy(const Bytes& data, bool crcGood, std::uint16_t crc) {
  FluxSectorCopy copy;
  copy.state = crcGood ? FluxCopyState::kWhole : FluxCopyState::kFlagged;
  copy.status = crcGood ? 0 : kBadDataCrcStatus;
  copy.dataCrcGood = crcGood;
  copy.crcRead = true;
  copy.dataCrc = crc;
  copy.encoding = TrackEncoding::kMfm;
  copy.data = data;
  return copy;
}

// The CRC of a data field starts at FFFF and takes in the three A1 sync bytes and the mark FB
// before the data. A field with the deleted mark F8 would have another CRC for the same bytes.
std::uint16_t mfmDataCrc(const Bytes& data) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : {0xA1, 0xA1, 0xA1, 0xFB}) crc = fluxtest::detail::crcCcitt(crc, byte);
  for (std::uint8_t byte : data) crc = fluxtest::detail::crcCcitt(crc, byte);
  return crc;
}

TEST(FluxImageCopies, ChoiceAndVote) {
  const Bytes good = fluxtest::rawSectorBytes(3, 1, 5);
  const std::uint16_t crc = mfmDataCrc(good);
  Bytes wrongAt10 = good;
  // One bit in byte 10 and one in byte 200: no byte is wrong in both copies, so each wrong byte
  // stands alone against two right ones.
  wrongAt10[10] ^= 0x04;
  Bytes wrongAt200 = good;
  wrongAt200[200] ^= 0x80;

  // Bad reads wrong at different places: the vote brings the sector back.
  const std::vector<FluxSectorCopy> bad = {handCopy(wrongAt10, false, crc), FluxSectorCopy(),
                                           handCopy(wrongAt200, false, crc),
                                           handCopy(good, false, crc)};
  const CopyChoice badChoice = chooseCopy(bad);
  // With no good copy the first one that has data is taken.
  EXPECT_EQ(badChoice.chosen, 0);
  EXPECT_EQ(badChoice.goodCrc, 0);
  VotedSector voted = voteCopies(bad);
  EXPECT_EQ(voted.data, good);
  // The second copy is a default one without data and does not vote, which leaves three voters of
  // four copies.
  EXPECT_EQ(voted.voters, 3);
  EXPECT_TRUE(voted.crcGood);

  // Two against two: the tie goes to the copies given last.
  voted = voteCopies({handCopy(good, false, crc), handCopy(good, false, crc),
                      handCopy(wrongAt10, false, crc), handCopy(wrongAt10, false, crc)});
  EXPECT_EQ(voted.data, wrongAt10);
  EXPECT_FALSE(voted.crcGood);
  // Again two against two at byte 10, now with the copies alternating: the last copy is a good
  // one, so the good byte wins and the CRC passes.
  voted = voteCopies({handCopy(wrongAt10, false, crc), handCopy(good, false, crc),
                      handCopy(wrongAt10, false, crc), handCopy(good, false, crc)});
  EXPECT_EQ(voted.data, good);
  EXPECT_TRUE(voted.crcGood);

  // Good reads that differ: the first good one is taken, and the sector is unstable.
  const CopyChoice unstable =
      chooseCopy({handCopy(wrongAt10, false, crc), handCopy(good, true, crc),
                  handCopy(wrongAt200, true, crc)});
  // The index counts all copies given, so the bad read before the first good one makes it 1, not
  // 0.
  EXPECT_EQ(unstable.chosen, 1);
  EXPECT_EQ(unstable.goodCrc, 2);
  EXPECT_TRUE(unstable.unstable);
  // Two good reads with equal bytes are stable: it is a difference between good reads that makes a
  // sector unstable.
  EXPECT_FALSE(chooseCopy({handCopy(good, true, crc), handCopy(good, true, crc)}).unstable);

  // Default copies have no data, so there is nothing to choose and nobody to vote; an empty list
  // does not count as a good CRC either.
  EXPECT_EQ(chooseCopy({FluxSectorCopy(), FluxSectorCopy()}).chosen, -1);
  EXPECT_EQ(voteCopies({FluxSectorCopy()}).voters, 0);
  EXPECT_FALSE(voteCopies({}).crcGood);
}

TEST(FluxImageReRead, RangesOfCylinders) {
  // The input may be unsorted and hold duplicates: 17, 18, 18 and 19 merge into one range.
  EXPECT_EQ(formatRanges({19, 17, 0, 18, 18}), "0,17-19");
  EXPECT_EQ(formatRanges({}), "");
  EXPECT_EQ(formatRanges({5}), "5");
  // Two neighbours are already written as a range, 3-4, and a single cylinder stands alone.
  EXPECT_EQ(formatRanges({1, 3, 4, 6, 7, 8}), "1,3-4,6-8");
  // The places are pairs of cylinder and head. Cylinder 18 is named for both heads but listed
  // once, and 0 is added although no place names it.
  EXPECT_EQ(cylindersToReRead({{19, 1}, {17, 0}, {18, 0}, {18, 1}}),
            (std::vector<int>{0, 17, 18, 19}));
  // Cylinder 0 is read again even when no other is.
  EXPECT_EQ(cylindersToReRead({}), std::vector<int>{0});
}

// A whole 2D disk through SCP, and the same disk as a raw image: every sector read back as it
// was written. The disk's id sector is the best copy of track 0's first sector.
TEST(FluxImageRoundTrip, WholeDiskThroughScpAndRaw) {
  std::vector<DumpTrack> dump;
  for (int c = 0; c < kRaw2D.cylinders; ++c) {
    for (int h = 0; h < kRaw2D.heads; ++h) dump.push_back({c, h, dataTrack(c, h)});
  }
  FluxOptions options = revolutions(2);
  options.jitterNs = 50;
  const Bytes scp = scpOf(dump, options);
  const Bytes raw = fluxtest::rawImage();
  for (const Bytes* bytes : {&scp, &raw}) {
    MemorySource source(bytes->data(), bytes->size());
    FluxImage image;
    ASSERT_TRUE(image.open(source));
    ASSERT_EQ(image.tracks().size(), dump.size());
    // Failures are counted and checked once per image, so a broken decoder gives one message
    // instead of one for each sector.
    int wrong = 0;
    for (const TrackPlace& place : image.tracks()) {
      for (int r = 1; r <= kRaw2D.sectors; ++r) {
        const FluxSectorCopy copy =
            image.bestCopy(place.cylinder, place.head, idOf(place.cylinder, place.head, r));
        if (copy.state != FluxCopyState::kWhole ||
            copy.data != fluxtest::rawSectorBytes(place.cylinder, place.head, r)) {
          ++wrong;
        }
      }
      // Drops the decoded track once its sectors are compared, so the loop does not hold the whole
      // disk decoded; the check for zero held tracks below relies on this.
      image.forgetTrack(place.cylinder, place.head);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(image.tracksHeld(), 0u);
    // Track 0 was forgotten in the loop, so this also shows that a forgotten track is decoded
    // again when asked for.
    EXPECT_EQ(image.bestCopy(0, 0, {0, 0, 1, 1}).data, fluxtest::rawSectorBytes(0, 0, 1));
  }
}

// An IMD record gives one copy: its error and deleted types are kept as the states of flux.
TEST(FluxImageSectorImages, ImdRecordsAndFilesOfNoKind) {
  fluxtest::ImdTrack track;
  track.cylinder = 2;
  track.head = 1;
  // The order here sets the sector numbers, R = 1 to 4, and must match the order of the expected
  // table below.
  const std::vector<std::uint8_t> types = {kImdRecordNormal, kImdRecordError, kImdRecordDeleted,
                                           kImdRecordUnavailable};
  for (std::size_t i = 0; i < types.size(); ++i) {
    fluxtest::ImdSector sector;
    sector.c = 2;
    sector.h = 1;
    sector.r = static_cast<std::uint8_t>(i + 1);
    sector.type = types[i];
    sector.data = fluxtest::rawSectorBytes(2, 1, sector.r);
    track.sectors.push_back(sector);
  }
  const Bytes imd = fluxtest::writeImd({track});
  MemorySource source(imd.data(), imd.size());
  FluxImage image;
  ASSERT_TRUE(image.open(source));
  EXPECT_EQ(image.kind(), ImageKind::kImd);
  const struct {
    FluxCopyState state;
    std::uint8_t status;
    bool deleted;
  } expected[] = {{FluxCopyState::kWhole, 0, false},
                  {FluxCopyState::kFlagged, kBadDataCrcStatus, false},
                  {FluxCopyState::kFlagged, 0, true},
                  {FluxCopyState::kMissing, 0, false}};
  for (int r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    const std::vector<FluxSectorCopy> copies = image.copies(2, 1, idOf(2, 1, r));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].state, expected[r - 1].state);
    EXPECT_EQ(copies[0].status, expected[r - 1].status);
    EXPECT_EQ(copies[0].deleted, expected[r - 1].deleted);
    if (copies[0].state != FluxCopyState::kMissing) {
      EXPECT_EQ(copies[0].data, fluxtest::rawSectorBytes(2, 1, r));
    }
  }
  // No CRC bytes in an IMD file: a vote cannot prove its bytes.
  EXPECT_FALSE(voteCopies(image.copies(2, 1, idOf(2, 1, 2))).crcGood);
  // A track the file does not hold gives no copies at all, unlike the unavailable record above,
  // which gives one missing copy.
  EXPECT_TRUE(image.copies(0, 0, idOf(0, 0, 1)).empty());

  const Bytes nothing = {1, 2, 3};
  MemorySource other(nothing.data(), nothing.size());
  // The same image is opened again on purpose: a failed open must clear what the IMD file gave, so
  // sector 1 of cylinder 2, found above, is gone.
  EXPECT_FALSE(image.open(other));
  EXPECT_EQ(image.kind(), ImageKind::kUnknown);
  EXPECT_TRUE(image.copies(2, 1, idOf(2, 1, 1)).empty());
  EXPECT_FALSE(image.trackFacts(2, 1).present);
  EXPECT_FALSE(image.openKryoFlux({}));
}

// Files by their paths: an SCP file, a stream folder (its other files left out), one stream file
// alone, and a file of no kind, all known by their content and not their names.
TEST(FluxImageFiles, OpenedByPath) {
  const d88test::TempDir dir;
  FluxOptions options = revolutions(2);
  const Bytes scp = scpOf({{0, 0, dataTrack(0, 0)}, {0, 1, dataTrack(0, 1)}}, options);
  d88test::writeFile(dir.file("dump.d88"), scp);
  std::filesystem::create_directory(dir.path() / "streams");
  // Changed only after the SCP file was made with the default 25 ns ticks; the streams need the
  // sample clock's.
  options.tickNs = kKfTickNs;
  for (int h = 0; h < 2; ++h) {
    d88test::writeFile(dir.file("streams/track00." + std::to_string(h) + ".raw"),
                       streamOf(dataTrack(0, h), options));
  }
  d88test::writeFile(dir.file("streams/notes.txt"), {'h', 'i'});
  d88test::writeFile(dir.file("other.scp"), {'n', 'o', 'n', 'e'});

  FluxImage image;
  ASSERT_TRUE(image.openPath(dir.file("dump.d88")));
  EXPECT_EQ(image.kind(), ImageKind::kScp);
  EXPECT_EQ(image.bestCopy(0, 1, idOf(0, 1, 16)).data, fluxtest::rawSectorBytes(0, 1, 16));

  ASSERT_TRUE(image.openPath(dir.file("streams")));
  EXPECT_EQ(image.kind(), ImageKind::kKryoFluxStream);
  EXPECT_EQ(image.tracks(), (std::vector<TrackPlace>{{0, 0}, {0, 1}}));
  EXPECT_EQ(image.bestCopy(0, 1, idOf(0, 1, 3)).data, fluxtest::rawSectorBytes(0, 1, 3));
  // One copy for each of the two revolutions in the stream.
  EXPECT_EQ(image.copies(0, 1, idOf(0, 1, 3)).size(), 2u);

  ASSERT_TRUE(image.openPath(dir.file("streams/track00.1.raw")));
  EXPECT_EQ(image.tracks(), (std::vector<TrackPlace>{{0, 1}}));
  EXPECT_EQ(image.bestCopy(0, 1, idOf(0, 1, 1)).state, FluxCopyState::kWhole);

  EXPECT_FALSE(image.openPath(dir.file("other.scp")));
  EXPECT_FALSE(image.openPath(dir.file("streams/notes.txt")));
  EXPECT_FALSE(image.openPath(dir.file("absent.scp")));
  // Each failed open leaves the image empty: the track of the stream opened before is no longer
  // listed.
  EXPECT_TRUE(image.tracks().empty());
}

// Flux that other tools wrote from a D88 file gives its sectors: status, mark and bytes, and no
// sector the D88 file leaves out. Run by hand with TAVIK_FLUX_SAMPLES naming the folder that
// holds the samples; skipped otherwise.
TEST(FluxImageSamples, SameSectorsAsTheD88TheyCameFrom) {
  const char* folder = std::getenv("TAVIK_FLUX_SAMPLES");
  if (folder == nullptr) GTEST_SKIP() << "TAVIK_FLUX_SAMPLES is not set";
  const std::string base = std::string(folder) + "/";
  const std::pair<const char*, const char*> samples[] = {
      {"data2.d88", "data2.scp"},
      {"data2.d88", "data2-kryoflux"},
      {"data2.d88", "data2.hfe"},
      {"data4-damaged.d88", "data4-damaged.hfe"}};
  for (const auto& [d88Name, fluxName] : samples) {
    SCOPED_TRACE(fluxName);
    const Bytes d88 = d88test::readFile(base + d88Name);
    FluxImage image;
    ASSERT_TRUE(image.openPath(base + fluxName));
    // Reads a little-endian number from the highest byte down: the bytes 10 02 give 0x02 << 8 |
    // 0x10 = 0x0210. at() throws on an offset past the end of the file.
    const auto le = [&](std::size_t at, int bytes) {
      std::uint32_t value = 0;
      for (int i = bytes - 1; i >= 0; --i) value = value << 8 | d88.at(at + i);
      return value;
    };
    int sectors = 0;
    for (int t = 0; t < 164; ++t) {
      // The table of track offsets begins at 0x20 with four bytes a track, two heads to a
      // cylinder: entry 5 is at 0x34 and stands for cylinder 2, head 1. An offset of 0 means the
      // track is absent.
      const std::uint32_t offset = le(0x20 + 4 * t, 4);
      const int cylinder = t / 2;
      const int head = t % 2;
      int inD88 = 0;
      // The number of sectors is read from the track's first sector header, so offset stays fixed
      // while at moves on. The test for 0 comes first, or the file's own header would be read as a
      // sector.
      for (std::size_t at = offset, s = 0; offset != 0 && s < le(offset + 4, 2); ++s) {
        const SectorId id{d88.at(at), d88.at(at + 1), d88.at(at + 2), d88.at(at + 3)};
        const std::uint32_t size = le(at + 14, 2);
        const FluxSectorCopy copy = image.bestCopy(cylinder, head, id);
        EXPECT_EQ(copy.status, d88.at(at + 8)) << t << " " << int(id.r);
        EXPECT_EQ(copy.deleted, d88.at(at + 7) != 0) << t << " " << int(id.r);
        EXPECT_EQ(copy.data, Bytes(d88.begin() + at + 16, d88.begin() + at + 16 + size))
            << t << " " << int(id.r);
        // The next header follows the 16 header bytes and the data of this one.
        at += 16 + size;
        ++inD88;
        ++sectors;
      }
      const DecodedTrack* track = image.decoded(cylinder, head);
      int found = 0;
      if (track != nullptr) {
        for (const DecodedSector& sector : track->sectors) {
          // Counting only IDs with a good CRC in revolution 0 gives one per sector on the track,
          // however many revolutions the dump holds. An extra or a lost sector then shows as a
          // difference from the D88 count, and a track that is absent counts 0.
          found += sector.idCrcGood && sector.revolution == 0 ? 1 : 0;
        }
      }
      EXPECT_EQ(found, inD88) << t;
      image.forgetTrack(cylinder, head);
    }
    // Without this, a D88 file with an empty track table would pass with nothing compared.
    EXPECT_GT(sectors, 0);
  }
}

}  // namespace
