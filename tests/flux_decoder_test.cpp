// The flux decoder on tracks the tests' flux encoder writes, with every fault a dump shows, and
// on flux no drive writes.

#include "flux_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "flux_encoder.h"

namespace {

using fluxtest::Encoding;
using fluxtest::FluxOptions;
using fluxtest::Track;

// A track of count sectors R 1 to count of 128 << n bytes, each of its own bytes.
Track sectorsTrack(Encoding encoding, int rateKbps, int count, int n, int track = 5) {
  Track result;
  result.encoding = encoding;
  result.rateKbps = rateKbps;
  for (int r = 1; r <= count; ++r) {
    fluxtest::Sector sector;
    sector.c = track / 2;
    sector.h = track % 2;
    sector.r = r;
    sector.n = n;
    for (int part = 0; part < (128 << n) / d88test::kDiskSectorSize; ++part) {
      const d88test::Bytes bytes = d88test::sectorBytes(part, track, r);
      sector.data.insert(sector.data.end(), bytes.begin(), bytes.end());
    }
    if (sector.data.empty()) {
      sector.data = d88test::sectorBytes(0, track, r);
      sector.data.resize(128 << n);
    }
    result.sectors.push_back(sector);
  }
  return result;
}

Track mfm2d() {
  return sectorsTrack(Encoding::kMfm, 250, 16, 1);
}

// What the decoder must find of one sector; the others are good in every revolution.
struct SectorFacts {
  int r;
  // Revolutions whose copy has a good ID and data CRC; -1 for every revolution.
  int goodCopies = -1;
  bool deleted = false;
  // No ID of it is found.
  bool missing = false;
  // Its ID is found, with no data after it.
  bool noData = false;
  // The revolutions of its good copies, where the row says.
  std::vector<int> goodRevolutions;
};

SectorFacts goodCopies(int r, int copies, std::vector<int> revolutions = {}) {
  SectorFacts facts;
  facts.r = r;
  facts.goodCopies = copies;
  facts.goodRevolutions = std::move(revolutions);
  return facts;
}

SectorFacts deletedMark(int r) {
  SectorFacts facts = goodCopies(r, -1);
  facts.deleted = true;
  return facts;
}

SectorFacts missing(int r) {
  SectorFacts facts = goodCopies(r, 0);
  facts.missing = true;
  return facts;
}

SectorFacts withoutData(int r) {
  SectorFacts facts = goodCopies(r, 0);
  facts.noData = true;
  return facts;
}

struct Case {
  std::string name;
  std::function<Track()> track;
  FluxOptions options;
  Encoding encoding;
  int rateKbps;
  double rpm;
  std::vector<SectorFacts> facts;
};

void PrintTo(const Case& row, std::ostream* out) {
  *out << row.name;
}

FluxOptions revolutions(int count) {
  FluxOptions options;
  options.revolutions = count;
  return options;
}

std::vector<Case> cases() {
  std::vector<Case> rows;
  rows.push_back({"Mfm250Clean", mfm2d, revolutions(3), Encoding::kMfm, 250, 300, {}});
  {
    FluxOptions options = revolutions(5);
    options.jitterNs = 150;
    options.driftPerRevolution = 0.03;
    options.seed = 7;
    rows.push_back({"Mfm250JitterAndDrift", mfm2d, options, Encoding::kMfm, 250, 0, {}});
  }
  {
    FluxOptions options = revolutions(4);
    options.jitterNs = 100;
    options.driftPerRevolution = -0.04;
    rows.push_back({"Mfm250SpeedingUp", mfm2d, options, Encoding::kMfm, 250, 0, {}});
  }
  rows.push_back({"Mfm500TwoHd",
                  [] { return sectorsTrack(Encoding::kMfm, 500, 8, 3); },
                  revolutions(2),
                  Encoding::kMfm,
                  500,
                  300,
                  {}});
  {
    // A 2HD disk written at 360 rpm, read at 300: every interval 1.2 times its width.
    FluxOptions options = revolutions(3);
    options.jitterNs = 50;
    rows.push_back({"Mfm500At360ReadAt300",
                    [] {
                      Track track = sectorsTrack(Encoding::kMfm, 500, 8, 3);
                      track.writtenRpm = 360;
                      return track;
                    },
                    options,
                    Encoding::kMfm,
                    500,
                    300,
                    {}});
  }
  {
    FluxOptions options = revolutions(3);
    options.jitterNs = 100;
    rows.push_back({"Mfm250At360ReadAt300",
                    [] {
                      Track track = sectorsTrack(Encoding::kMfm, 250, 8, 1);
                      track.writtenRpm = 360;
                      return track;
                    },
                    options,
                    Encoding::kMfm,
                    250,
                    300,
                    {}});
  }
  {
    FluxOptions options = revolutions(3);
    options.jitterNs = 200;
    rows.push_back({"Fm125",
                    [] { return sectorsTrack(Encoding::kFm, 125, 16, 0); },
                    options,
                    Encoding::kFm,
                    125,
                    300,
                    {}});
  }
  {
    FluxOptions options = revolutions(2);
    options.tickNs = 41.619;
    rows.push_back({"Fm250KryofluxTicks",
                    [] { return sectorsTrack(Encoding::kFm, 250, 26, 0); },
                    options,
                    Encoding::kFm,
                    250,
                    300,
                    {}});
  }
  rows.push_back({"BadCrcInRevolutionsOneAndThree",
                  [] {
                    Track track = mfm2d();
                    track.sectors[4].badCrcRevolutions = 0b1010;
                    return track;
                  },
                  revolutions(5),
                  Encoding::kMfm,
                  250,
                  300,
                  {goodCopies(5, 3, {0, 2, 4})}});
  rows.push_back({"BadCrcEveryRevolution",
                  [] {
                    Track track = mfm2d();
                    track.sectors[1].badDataCrc = true;
                    return track;
                  },
                  revolutions(3),
                  Encoding::kMfm,
                  250,
                  300,
                  {goodCopies(2, 0)}});
  rows.push_back({"DeletedMark",
                  [] {
                    Track track = mfm2d();
                    track.sectors[6].deleted = true;
                    return track;
                  },
                  revolutions(3),
                  Encoding::kMfm,
                  250,
                  300,
                  {deletedMark(7)}});
  rows.push_back({"FmDeletedMark",
                  [] {
                    Track track = sectorsTrack(Encoding::kFm, 125, 16, 0);
                    track.sectors[2].deleted = true;
                    return track;
                  },
                  revolutions(2),
                  Encoding::kFm,
                  125,
                  300,
                  {deletedMark(3)}});
  rows.push_back({"MissingId",
                  [] {
                    Track track = mfm2d();
                    track.sectors[3].noId = true;
                    return track;
                  },
                  revolutions(3),
                  Encoding::kMfm,
                  250,
                  300,
                  {missing(4)}});
  rows.push_back({"IdWithoutData",
                  [] {
                    Track track = mfm2d();
                    track.sectors[10].noData = true;
                    return track;
                  },
                  revolutions(3),
                  Encoding::kMfm,
                  250,
                  300,
                  {withoutData(11)}});
  {
    FluxOptions options = revolutions(4);
    options.jitterNs = 80;
    rows.push_back({"WeakBits",
                    [] {
                      Track track = mfm2d();
                      track.sectors[8].weakFrom = 100;
                      track.sectors[8].weakBytes = 16;
                      return track;
                    },
                    options,
                    Encoding::kMfm,
                    250,
                    300,
                    {goodCopies(9, 0)}});
  }
  {
    // The index falls inside the data of R 8: its ID ends each revolution and its data opens the
    // next, so the last revolution's copy is cut short by the end of the stream.
    FluxOptions options = revolutions(3);
    options.indexAtCell = fluxtest::acrossIndexCell(mfm2d(), 7);
    rows.push_back({"SectorAcrossTheIndex",
                    mfm2d,
                    options,
                    Encoding::kMfm,
                    250,
                    300,
                    {goodCopies(8, 2, {0, 1})}});
  }
  return rows;
}

class FluxDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(FluxDecoderTable, FindsEverySectorAsWritten) {
  const Case& row = GetParam();
  const Track track = row.track();
  const FluxTrack flux = fluxtest::trackFlux(track, row.options);
  const DecodedTrack decoded = decodeTrack(flux);

  EXPECT_EQ(decoded.encoding,
            row.encoding == Encoding::kMfm ? TrackEncoding::kMfm : TrackEncoding::kFm);
  EXPECT_EQ(decoded.dataRateKbps, row.rateKbps);
  EXPECT_EQ(decoded.revolutions, row.options.revolutions);
  double expectedRpm = row.rpm;
  if (expectedRpm == 0) {
    double ns = 0;
    for (double revolution : flux.revolutionNs) ns += revolution;
    expectedRpm = 60e9 * row.options.revolutions / ns;
  }
  EXPECT_NEAR(decoded.rpm, expectedRpm, 0.01);

  std::map<int, SectorFacts> facts;
  for (const fluxtest::Sector& sector : track.sectors) facts[sector.r] = goodCopies(sector.r, -1);
  for (const SectorFacts& fact : row.facts) facts[fact.r] = fact;
  std::map<int, const fluxtest::Sector*> written;
  for (const fluxtest::Sector& sector : track.sectors) written[sector.r] = &sector;

  for (const auto& [r, fact] : facts) {
    SCOPED_TRACE("R " + std::to_string(r));
    int ids = 0;
    std::vector<int> goodRevolutions;
    for (const DecodedSector& sector : decoded.sectors) {
      if (sector.r != r || !sector.idCrcGood) continue;
      ++ids;
      const fluxtest::Sector& source = *written[r];
      EXPECT_EQ(sector.c, source.c);
      EXPECT_EQ(sector.h, source.h);
      EXPECT_EQ(sector.n, source.n);
      EXPECT_EQ(sector.hasData, !fact.noData);
      if (sector.hasData) {
        EXPECT_EQ(sector.deleted, fact.deleted);
      }
      if (sector.hasData && sector.dataCrcGood) {
        goodRevolutions.push_back(sector.revolution);
        fluxtest::Bytes data = source.data;
        data.resize(std::size_t{128} << source.n, 0);
        EXPECT_EQ(sector.data, data);
      }
    }
    if (fact.missing) {
      EXPECT_EQ(ids, 0);
      continue;
    }
    EXPECT_GE(ids, fact.goodCopies < 0 ? row.options.revolutions : fact.goodCopies);
    const int good = fact.goodCopies < 0 ? row.options.revolutions : fact.goodCopies;
    EXPECT_EQ(static_cast<int>(goodRevolutions.size()), good);
    if (!fact.goodRevolutions.empty()) {
      EXPECT_EQ(goodRevolutions, fact.goodRevolutions);
    }
  }
  // Nothing is found that was not written.
  for (const DecodedSector& sector : decoded.sectors) {
    if (sector.idCrcGood) {
      EXPECT_EQ(written.count(sector.r), 1u) << int{sector.r};
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, FluxDecoderTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) { return row.param.name; });

// A 2D track of 16 sectors of 256 bytes, read once, gives the bytes it was written with, in the
// order they lie on the track, each in revolution 0.
TEST(FluxDecoderTest, RoundTripOfA2dTrack) {
  Track track;
  for (int i = 0; i < d88test::kDiskSectors; ++i) {
    fluxtest::Sector sector;
    sector.c = 17;
    sector.h = 1;
    sector.r = d88test::kInterleave[i];
    sector.data = d88test::sectorBytes(3, 35, sector.r);
    track.sectors.push_back(sector);
  }
  const DecodedTrack decoded = decodeTrack(fluxtest::trackFlux(track, revolutions(1)));
  ASSERT_EQ(decoded.sectors.size(), track.sectors.size());
  for (std::size_t i = 0; i < track.sectors.size(); ++i) {
    const DecodedSector& sector = decoded.sectors[i];
    EXPECT_EQ(sector.revolution, 0);
    EXPECT_EQ(sector.c, 17);
    EXPECT_EQ(sector.h, 1);
    EXPECT_EQ(sector.r, track.sectors[i].r);
    EXPECT_EQ(sector.n, 1);
    EXPECT_TRUE(sector.idCrcGood && sector.hasData && sector.dataCrcGood && !sector.deleted);
    EXPECT_EQ(sector.data, track.sectors[i].data);
  }
}

// The cells of a track, as a container of cells (HFE) holds them, read back as flux whose tick
// is one cell: every sector is there, and the packed bytes hold the cells in the order asked.
TEST(FluxDecoderTest, CellsOfATrackReadAsFlux) {
  const Track track = mfm2d();
  const fluxtest::TrackCells written = fluxtest::trackCells(track);
  ASSERT_EQ(written.cells.size(), fluxtest::cellsPerRevolution(track));
  EXPECT_EQ(written.cells.size(), 100000u);
  FluxTrack flux;
  flux.tickNs = fluxtest::cellNs(track);
  std::uint32_t run = 0;
  for (std::uint8_t cell : written.cells) {
    ++run;
    if (cell != 0) {
      flux.intervals.push_back(run);
      run = 0;
    }
  }
  const DecodedTrack decoded = decodeTrack(flux);
  EXPECT_EQ(decoded.dataRateKbps, 250);
  ASSERT_EQ(decoded.sectors.size(), track.sectors.size());
  for (const DecodedSector& sector : decoded.sectors) EXPECT_TRUE(sector.dataCrcGood);

  const std::vector<std::uint8_t> cells = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(fluxtest::packCells(cells), (fluxtest::Bytes{0x80, 0x40}));
  EXPECT_EQ(fluxtest::packCells(cells, true), (fluxtest::Bytes{0x01, 0x02}));
}

// The flux of cells as written, each cell cellTicks ticks of 25 ns.
FluxTrack fluxOfCells(const std::vector<std::uint8_t>& cells, std::uint32_t cellTicks) {
  FluxTrack flux;
  std::uint32_t run = 0;
  for (std::uint8_t cell : cells) {
    run += cellTicks;
    if (cell != 0) {
      flux.intervals.push_back(run);
      run = 0;
    }
  }
  return flux;
}

// The data bytes of cells from start: the data cell of each pair, the highest bit first.
fluxtest::Bytes dataOfCells(const std::vector<std::uint8_t>& cells, std::size_t start,
                            std::size_t size) {
  fluxtest::Bytes bytes(size, 0);
  for (std::size_t b = 0; b < size; ++b) {
    for (int bit = 0; bit < 8; ++bit) {
      const std::size_t cell = start + 16 * b + 2 * static_cast<std::size_t>(bit) + 1;
      if (cell < cells.size() && cells[cell] != 0)
        bytes[b] |= static_cast<std::uint8_t>(0x80 >> bit);
    }
  }
  return bytes;
}

// Stretches without flux inside data fields, one longer than a byte's cells and one past the
// longest interval counted (32 cells): each field holds the cells read as they came, the one
// past the longest as that many cells, and the sectors after them are read whole.
TEST(FluxDecoderTest, StretchesWithoutFluxInAField) {
  const Track track = mfm2d();
  const fluxtest::TrackCells written = fluxtest::trackCells(track);
  std::vector<std::uint8_t> cells = written.cells;
  std::vector<std::uint8_t> read = cells;
  const std::size_t longer = written.dataCells[4] + 16 * 100;
  std::fill(cells.begin() + longer, cells.begin() + longer + 20, 0);
  std::fill(read.begin() + longer, read.begin() + longer + 20, 0);
  // The stretch past the longest count: the cells from the last transition before it to the
  // first after it read as 32.
  const std::size_t past = written.dataCells[9] + 16 * 50;
  std::fill(cells.begin() + past, cells.begin() + past + 60, 0);
  std::size_t before = past;
  while (cells[before - 1] == 0) --before;
  std::size_t after = past + 60;
  while (cells[after] == 0) ++after;
  read = cells;
  read.erase(read.begin() + before, read.begin() + after);
  read.insert(read.begin() + before, 31, 0);
  std::fill(read.begin() + longer, read.begin() + longer + 20, 0);

  const DecodedTrack decoded = decodeTrack(fluxOfCells(cells, 80));
  ASSERT_EQ(decoded.sectors.size(), track.sectors.size());
  for (std::size_t s = 0; s < decoded.sectors.size(); ++s) {
    SCOPED_TRACE("sector " + std::to_string(s));
    const DecodedSector& sector = decoded.sectors[s];
    EXPECT_TRUE(sector.idCrcGood && sector.hasData && sector.dataCrcRead);
    if (s == 4 || s == 9) {
      EXPECT_FALSE(sector.dataCrcGood);
      const std::vector<std::uint8_t>& source = s == 4 ? cells : read;
      EXPECT_EQ(sector.data, dataOfCells(source, written.dataCells[s], sector.data.size()));
    } else {
      EXPECT_TRUE(sector.dataCrcGood);
      EXPECT_EQ(sector.data, track.sectors[s].data);
    }
  }
}

// Weak bits read differently in each revolution, and never with a good CRC.
TEST(FluxDecoderTest, WeakBitsDifferEachRevolution) {
  Track track = mfm2d();
  track.sectors[2].weakFrom = 10;
  track.sectors[2].weakBytes = 8;
  const DecodedTrack decoded = decodeTrack(fluxtest::trackFlux(track, revolutions(3)));
  std::vector<fluxtest::Bytes> copies;
  for (const DecodedSector& sector : decoded.sectors) {
    if (sector.r == 3 && sector.hasData) copies.push_back(sector.data);
  }
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_NE(copies[0], copies[1]);
  EXPECT_NE(copies[1], copies[2]);
}

// Without the revolutions' times the speed comes from the intervals themselves.
TEST(FluxDecoderTest, RpmFromTheIntervalsWhenTheDumpGivesNoTimes) {
  FluxTrack flux = fluxtest::trackFlux(mfm2d(), revolutions(2));
  flux.revolutionNs.assign(2, 0);
  EXPECT_NEAR(decodeTrack(flux).rpm, 300, 0.1);
  flux.revolutionNs.clear();
  flux.revolutionStarts.clear();
  const DecodedTrack one = decodeTrack(flux);
  EXPECT_EQ(one.revolutions, 1);
  EXPECT_NEAR(one.rpm, 150, 0.1);
}

// Flux no drive writes gives a track, never a crash or a hang, and no sector from noise.
TEST(FluxDecoderTest, HostileFlux) {
  const auto decodes = [](const FluxTrack& flux) { return decodeTrack(flux); };
  FluxTrack empty;
  EXPECT_TRUE(decodes(empty).sectors.empty());
  EXPECT_EQ(decodes(empty).revolutions, 0);

  FluxTrack zeros;
  zeros.intervals.assign(100000, 0);
  EXPECT_TRUE(decodes(zeros).sectors.empty());

  FluxTrack huge;
  huge.intervals.assign(100000, std::numeric_limits<std::uint32_t>::max());
  EXPECT_TRUE(decodes(huge).sectors.empty());

  FluxTrack noise;
  std::mt19937 random(3);
  for (int i = 0; i < 1000000; ++i) noise.intervals.push_back(1 + random() % 400);
  noise.revolutionStarts = {0, 900000, 5, 2000000, 10};
  noise.revolutionNs = {-1, std::nan(""), 1e300};
  const DecodedTrack noisy = decodes(noise);
  EXPECT_EQ(noisy.revolutions, 5);
  for (const DecodedSector& sector : noisy.sectors) EXPECT_FALSE(sector.idCrcGood);

  // A good track behind ticks no reader gives.
  FluxTrack badTicks = fluxtest::trackFlux(mfm2d(), revolutions(1));
  for (double tick :
       {0.0, -25.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300, 1e300}) {
    badTicks.tickNs = tick;
    EXPECT_TRUE(decodes(badTicks).sectors.empty()) << tick;
  }

  // Revolution starts past the end or out of order still give every sector once.
  FluxTrack shuffled = fluxtest::trackFlux(mfm2d(), revolutions(2));
  shuffled.revolutionStarts = {shuffled.intervals.size() * 2, 3};
  const DecodedTrack read = decodes(shuffled);
  EXPECT_EQ(read.revolutions, 2);
  EXPECT_EQ(read.sectors.size(), 32u);
}

}  // namespace
