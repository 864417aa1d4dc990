// A D88 image written from a dump: flux built in memory by the tests' encoder, wrapped in SCP
// and HFE, converted, and read back with the D88 reader.

#include "d88_from_flux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "d88_file.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "image_flux.h"
#include "test_support.h"

namespace {

using fluxtest::Bytes;
using fluxtest::FluxOptions;
using fluxtest::Track;

using fluxtest::dataTrack;
using fluxtest::DumpTrack;

// Each track of these dumps takes a seed of its own.
Bytes seededScpOf(const std::vector<DumpTrack>& tracks, const FluxOptions& options) {
  return fluxtest::scpOf(tracks, options, true);
}

// One revolution of each track; every track of the file at the first track's bit rate.
Bytes hfeOf(const std::vector<DumpTrack>& tracks) {
  fluxtest::HfeFile file;
  // The bit rate comes from the first dump track, so the list must not be empty.
  file.bitRateKbps = tracks.front().track.rateKbps;
  for (const DumpTrack& dump : tracks) {
    // Cylinders may come in any order or leave gaps: each resize adds cylinders with two empty
    // sides. With nothing stored yet, cylinder 1 grows the list to 2 entries, and cylinder 0 stays
    // empty unless a dump track fills it.
    if (file.tracks.size() <= static_cast<std::size_t>(dump.cylinder)) {
      file.tracks.resize(static_cast<std::size_t>(dump.cylinder) + 1, std::vector<Bytes>(2));
    }
    // The encoder gives one byte per cell and hfeCells takes bits, so the copy into a vector<bool>
    // turns nonzero cells into set bits.
    const std::vector<std::uint8_t> cells = fluxtest::trackCells(dump.track).cells;
    file.tracks[dump.cylinder][dump.head] =
        fluxtest::hfeCells(std::vector<bool>(cells.begin(), cells.end()));
  }
  return fluxtest::writeHfe(file);
}

// A sector as the written image holds it.
struct Written {
  SectorHeader header;
  Bytes data;
};

// The image's tracks, each with its sectors in track order.
struct Opened {
  // Stays -1 when openImage could not open the image, so a check of the media type shows the
  // failure.
  int mediaType = -1;
  std::string name;
  std::int32_t diskSize = 0;
  // Keyed by the number in the D88 table, cylinder * 2 + head. A track the image lacks has no
  // entry, so at() on it throws and count() is the way to ask.
  std::map<int, std::vector<Written>> tracks;
};

// Goes through a real file because D88File opens a path. An image that cannot be opened or has no
// first disk gives the defaults: media type -1, no name, no tracks.
Opened openImage(const Bytes& image) {
  Opened opened;
  // Declared before the D88File, so it is destroyed after it and the directory outlives the
  // reader.
  d88test::TempDir dir;
  const std::string path = dir.file("out.d88");
  d88test::writeFile(path, image);
  D88File file;
  if (!file.open(path.c_str()) || !file.selectImage(0)) return opened;
  opened.mediaType = file.mediaType();
  opened.name = file.diskName();
  opened.diskSize = file.diskSize();
  for (int track = 0; track < kTrackCount; ++track) {
    if (!file.hasTrack(track)) continue;
    std::vector<SectorHeader> headers(256);
    // The reader gets room for 256 headers. The count it returns is capped at that number before
    // the resize, so no made-up header is added when a track claims more.
    const int count = file.listSectors(track, headers.data(), static_cast<int>(headers.size()));
    headers.resize(static_cast<std::size_t>(std::min<int>(count, 256)));
    std::vector<Written>& sectors = opened.tracks[track];
    for (const SectorHeader& header : headers) {
      Bytes data(static_cast<std::size_t>(header.dataSize));
      // The buffer is cut to the number of bytes read, so a short read shows up as shorter data
      // and fails the comparison with the expected bytes.
      data.resize(static_cast<std::size_t>(
          file.readSectorData(header, data.data(), static_cast<int>(data.size()))));
      sectors.push_back({header, data});
    }
  }
  return opened;
}

// Converts into an empty output, which is why the reported byte count must equal the image's size.
// It uses EXPECT and not ASSERT because a function that returns a value cannot hold a gtest
// ASSERT; the image comes back even after a failed check.
Bytes convert(FluxImage& dump, const D88FromFluxOptions& options = {}) {
  Bytes image;
  const D88FromFluxResult result = writeD88FromFlux(dump, options, &image);
  EXPECT_EQ(result.refusal, D88FromFluxRefusal::kNone);
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(image.size()));
  return image;
}

// Cylinder 0 head 0 holds every fault; head 1 of cylinder 0 no ID at all; cylinder 1 is clean.
std::vector<DumpTrack> faultyDump() {
  std::vector<DumpTrack> dump;
  for (int c = 0; c < 2; ++c) {
    for (int h = 0; h < 2; ++h) dump.push_back({c, h, dataTrack(c, h)});
  }
  // Index i is the sector with R i + 1, so faults[3] is R 4. The reference points into dump[0], so
  // nothing may be added to dump while it is in use.
  std::vector<fluxtest::Sector>& faults = dump[0].track.sectors;
  // One bit per revolution: only bit 1 is set, so R 3 has a clean copy in another revolution and
  // kTrackZero expects it with normal status.
  faults[2].badCrcRevolutions = 0b010;
  faults[3].badDataCrc = true;
  faults[4].deleted = true;
  // R 6 keeps its ID but has no data, so the converter finds it and counts it as left out. R 7
  // below loses its ID and is not counted at all.
  faults[5].noData = true;
  faults[6].noId = true;
  faults[7].deleted = true;
  faults[7].badDataCrc = true;
  // With no ID on cylinder 0 head 1, that track gets no place in the image: four dumped tracks
  // become three written ones.
  for (fluxtest::Sector& sector : dump[1].track.sectors) sector.noId = true;
  return dump;
}

// What a sector of track 0 is written as: status, deleted mark; R 6 and 7 are left out.
struct ExpectedSector {
  int r;
  int status;
  bool deleted;
};
// R 10 to 15 have no row here; the test covers them through the count of 14 sectors. R 8 carries
// two faults at once and must keep both marks.
const ExpectedSector kTrackZero[] = {{1, kStatusNormal, false}, {2, kStatusNormal, false},
                                     {3, kStatusNormal, false}, {4, kStatusDataCrcError, false},
                                     {5, kStatusNormal, true},  {8, kStatusDataCrcError, true},
                                     {9, kStatusNormal, false}, {16, kStatusNormal, false}};

enum class Container { kScp, kHfe };

// Runs the same expectations on both containers, so SCP with several revolutions and HFE with one
// must lead to the same image.
class D88FromFluxContainers : public ::testing::TestWithParam<Container> {};

TEST_P(D88FromFluxContainers, EverySectorAsTheDumpGivesIt) {
  const Bytes file = GetParam() == Container::kScp ? seededScpOf(faultyDump(), FluxOptions{})
                                                   : hfeOf(faultyDump());
  // The source takes a pointer and a length, so the bytes are declared first and outlive both the
  // source and the dump. The other tests keep this order too.
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  Bytes image;
  D88FromFluxOptions options;
  // 26 characters, of which the image keeps the first 16: "A NAME LONGER TH".
  options.name = "A NAME LONGER THAN SIXTEEN";
  const D88FromFluxResult result = writeD88FromFlux(dump, options, &image);
  ASSERT_EQ(result.refusal, D88FromFluxRefusal::kNone);
  EXPECT_EQ(result.tracks, 3);
  // Three tracks of 16 make 48, less R 6 and R 7 of track 0, so 46.
  EXPECT_EQ(result.sectors, 3 * 16 - 2);
  // R 4 and R 8. R 3 does not count, since a clean copy was chosen for it.
  EXPECT_EQ(result.badStatus, 2);
  // R 5 and R 8; R 8 is counted under the bad status as well.
  EXPECT_EQ(result.deleted, 2);
  // R 6 has an ID and no data; R 7 no ID, so it is never found.
  EXPECT_EQ(result.leftOut, 1);
  // The conversion must release the decoded tracks before it returns.
  EXPECT_EQ(dump.tracksHeld(), 0u);

  const Opened opened = openImage(image);
  EXPECT_EQ(opened.mediaType, kMedia2D);
  EXPECT_EQ(opened.name, "A NAME LONGER TH");
  EXPECT_EQ(opened.diskSize, static_cast<std::int32_t>(image.size()));
  ASSERT_EQ(opened.tracks.size(), 3u);
  EXPECT_EQ(opened.tracks.count(1), 0u);
  const std::vector<Written>& zero = opened.tracks.at(0);
  ASSERT_EQ(zero.size(), 14u);
  // Holds pointers into opened, which does not change afterwards. Looking up by R keeps the checks
  // of track 0 independent of sector order.
  std::map<int, const Written*> byR;
  for (const Written& sector : zero) byR[sector.header.r] = &sector;
  EXPECT_EQ(byR.count(6), 0u);
  EXPECT_EQ(byR.count(7), 0u);
  for (const ExpectedSector& expected : kTrackZero) {
    SCOPED_TRACE(expected.r);
    // Must come before byR[...] is used: operator[] would insert a null pointer for a missing R,
    // and the next line would dereference it.
    ASSERT_EQ(byR.count(expected.r), 1u);
    const SectorHeader& header = byR[expected.r]->header;
    EXPECT_EQ(header.status, expected.status);
    EXPECT_EQ(header.deletedMark, expected.deleted ? kDeletedDataMark : 0);
    EXPECT_EQ(header.density, kDoubleDensity);
    // The header carries the number of sectors written, 14, and not the 16 that were on the flux.
    EXPECT_EQ(header.sectorCount, 14);
    // Holds for R 4 and R 8 too: a bad data CRC changes the status, while the bytes are written as
    // they were read.
    EXPECT_EQ(byR[expected.r]->data, fluxtest::rawSectorBytes(0, 0, expected.r));
  }
  // Tracks 2 and 3 are heads 0 and 1 of cylinder 1. Their sectors must stand in order R 1 to 16,
  // as index r - 1 assumes.
  for (int track : {2, 3}) {
    const std::vector<Written>& sectors = opened.tracks.at(track);
    ASSERT_EQ(sectors.size(), 16u);
    for (int r = 1; r <= 16; ++r) {
      const Written& sector = sectors[static_cast<std::size_t>(r - 1)];
      EXPECT_EQ(sector.header.c, track / 2);
      EXPECT_EQ(sector.header.h, track % 2);
      EXPECT_EQ(sector.header.r, r);
      EXPECT_EQ(sector.header.n, 1);
      EXPECT_EQ(sector.header.status, kStatusNormal);
      EXPECT_EQ(sector.data, fluxtest::rawSectorBytes(track / 2, track % 2, r));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, D88FromFluxContainers,
                         ::testing::Values(Container::kScp, Container::kHfe),
                         [](const ::testing::TestParamInfo<Container>& param) {
                           // The returned text ends the test's name, where gtest accepts only
                           // letters, digits and underscores.
                           return param.param == Container::kScp ? "Scp" : "Hfe";
                         });

// A sector whose ID a later revolution reads first stands where that revolution found it, after
// the sector it followed there; the density byte follows the track's encoding.
TEST(D88FromFlux, OrderOfTheRevolutionsAndDensity) {
  Track full;
  full.encoding = fluxtest::Encoding::kFm;
  full.rateKbps = 125;
  // The interleaved order matters: sorting by R, or adding late sectors at the end, would give a
  // different list and fail the last check.
  for (int r : {1, 5, 2, 6, 3, 7, 4, 8}) {
    fluxtest::Sector sector;
    sector.r = r;
    sector.n = 0;
    sector.data = fluxtest::rawSectorBytes(0, 0, r);
    full.sectors.push_back(sector);
  }
  // The first revolution reads no ID of R 1 and R 7; the second reads all of them.
  Track first = full;
  // Indexes 0 and 5 are R 1 and R 7. The first revolution thus gives 5, 2, 6, 3, 4, 8; the second
  // puts 1 at the front, with nothing before it, and 7 after 3, which makes 1, 5, 2, 6, 3, 7, 4,
  // 8.
  first.sectors[0].noId = true;
  first.sectors[5].noId = true;
  FluxOptions one;
  one.revolutions = 1;
  fluxtest::ScpFile scp;
  scp.tracks.resize(1);
  // Each variant is encoded as a single revolution and both are stacked on one SCP track, so the
  // reader sees them as two revolutions of the same track.
  for (const Track* track : {&first, &full}) {
    scp.tracks[0].revolutions.push_back(
        fluxtest::revolutionsOf(fluxtest::trackFlux(*track, one)).front());
  }
  const Bytes file = fluxtest::writeScp(scp);
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  const Opened opened = openImage(convert(dump));
  ASSERT_EQ(opened.tracks.count(0), 1u);
  std::vector<int> order;
  for (const Written& sector : opened.tracks.at(0)) {
    order.push_back(sector.header.r);
    EXPECT_EQ(sector.header.density, kSingleDensity);
    // Size code 0 means 128 bytes, so only the first 128 of the expected bytes are compared.
    const Bytes expected = fluxtest::rawSectorBytes(0, 0, sector.header.r);
    EXPECT_EQ(sector.data, Bytes(expected.begin(), expected.begin() + 128));
  }
  EXPECT_EQ(order, (std::vector<int>{1, 5, 2, 6, 3, 7, 4, 8}));
}

TEST(D88FromFlux, MediaTypeFromTheShapeOfTheDisk) {
  // The rows sit on both sides of the limit: kMost48TpiCylinders is still 2D, one more is 2DD. 500
  // kbit/s decides before the heads and cylinders do, so 80 cylinders with one head is 2HD, and a
  // disk with nothing on it falls back to 2D.
  const struct {
    FluxDiskShape shape;
    int mediaType;
  } cases[] = {
      {{40, 2, 250}, kMedia2D},  {{kMost48TpiCylinders, 2, 250}, kMedia2D},
      {{40, 1, 250}, kMedia1D},  {{40, 2, 125}, kMedia2D},
      {{80, 2, 250}, kMedia2DD}, {{kMost48TpiCylinders + 1, 2, 250}, kMedia2DD},
      {{80, 1, 250}, kMedia1DD}, {{77, 2, 500}, kMedia2HD},
      {{80, 1, 500}, kMedia2HD}, {{0, 0, 0}, kMedia2D},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(mediaTypeOfDisk(row.shape), row.mediaType)
        << row.shape.cylinders << " " << row.shape.heads << " " << row.shape.fastestKbps;
  }

  // From the flux: a 500 kbit/s track makes it 2HD, a dump of head 0 alone single-sided.
  std::vector<DumpTrack> fast{{0, 0, dataTrack(0, 0)}};
  fast[0].track.rateKbps = 500;
  // The track on cylinder 60 is what makes this 1DD and not 1D, though the cylinders between are
  // not in the dump.
  std::vector<DumpTrack> oneSide{{0, 0, dataTrack(0, 0)}, {60, 0, dataTrack(60, 0)}};
  for (const auto& [tracks, mediaType] :
       {std::make_pair(fast, kMedia2HD), std::make_pair(oneSide, kMedia1DD)}) {
    const Bytes file = seededScpOf(tracks, FluxOptions{});
    MemorySource source(file.data(), file.size());
    FluxImage dump;
    ASSERT_TRUE(dump.open(source));
    EXPECT_EQ(openImage(convert(dump)).mediaType, mediaType);
    D88FromFluxOptions options;
    // A media type given in the options wins over the one found from the flux: both dumps must
    // come out as 2DD. This is also a second conversion of the same open dump.
    options.mediaType = kMedia2DD;
    EXPECT_EQ(openImage(convert(dump, options)).mediaType, kMedia2DD);
  }
}

// The override sees each sector with the dump's copies, one decoded track held at a time, and
// its sector is the one written.
TEST(D88FromFlux, OverrideGivesTheSectorWritten) {
  const Bytes file = seededScpOf(faultyDump(), FluxOptions{});
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  const Bytes voted(256, 0xE5);
  int seen = 0;
  D88FromFluxOptions options;
  // Called for each sector whose ID was found, before it is written, and whatever it leaves in
  // *sector is what goes into the image. It returns void, so ASSERT is allowed inside, but a
  // failed one ends only this call and not the test.
  options.override = [&](const FluxSectorAt& at, D88SectorOut* sector) {
    ++seen;
    EXPECT_LE(dump.tracksHeld(), 1u);
    EXPECT_EQ(at.track, at.place.cylinder * 2 + at.place.head);
    ASSERT_NE(at.copies, nullptr);
    // One copy per revolution, three here, even for R 6, whose data no revolution holds.
    EXPECT_EQ(at.copies->size(), 3u);
    if (at.track != 0) return;
    if (at.id.r == 6) {
      // Missing in every revolution: given here.
      EXPECT_FALSE(sector->present);
      EXPECT_EQ(at.choice.chosen, -1);
      *sector = {true, kStatusDataCrcError, false, voted};
    } else if (at.id.r == 4) {
      // The sector arrives filled in with the converter's own choice, here the bad copy; the
      // override then replaces status, deleted mark and data together.
      EXPECT_EQ(sector->status, kStatusDataCrcError);
      *sector = {true, kStatusNormal, true, voted};
    } else if (at.id.r == 1) {
      // Clearing present drops a sector that the dump reads well.
      sector->present = false;
    }
  };
  const Opened opened = openImage(convert(dump, options));
  // 47 calls: track 0 without R 7, whose ID is missing, then the two tracks of cylinder 1. R 6 is
  // included although it has no data; cylinder 0 head 1 adds none.
  EXPECT_EQ(seen, 16 - 1 + 16 + 16);
  std::map<int, const Written*> byR;
  for (const Written& sector : opened.tracks.at(0)) byR[sector.header.r] = &sector;
  EXPECT_EQ(byR.count(1), 0u);
  ASSERT_EQ(byR.count(6), 1u);
  EXPECT_EQ(byR[6]->data, voted);
  EXPECT_EQ(byR[6]->header.status, kStatusDataCrcError);
  ASSERT_EQ(byR.count(4), 1u);
  EXPECT_EQ(byR[4]->data, voted);
  EXPECT_EQ(byR[4]->header.status, kStatusNormal);
  EXPECT_EQ(byR[4]->header.deletedMark, kDeletedDataMark);
  // R 2 was not touched by the override, so it keeps the dump's data.
  EXPECT_EQ(byR[2]->data, fluxtest::rawSectorBytes(0, 0, 2));
}

// A refusal leaves what stood in the output as it was.
TEST(D88FromFlux, RefusalsLeaveTheOutputAsItWas) {
  const Bytes file = seededScpOf({{0, 0, dataTrack(0, 0)}, {1, 0, dataTrack(1, 0)}}, FluxOptions{});
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  const Bytes before{1, 2, 3};
  // Size of an image with one track of 16 sectors of 256 bytes, each with its own header.
  const std::int64_t oneTrack = kImageHeaderSize + 16 * (kSectorHeaderSize + 256);

  struct Row {
    const char* name;
    std::int64_t maxBytes;
    bool hugeSector;
    D88FromFluxRefusal refusal;
  };
  // The limit covers the whole output, including the 3 bytes already in it, hence the 3 in the
  // first rows. It is inclusive: the first row leaves room for exactly both tracks. A limit above
  // kMaxWalkedBytes is accepted and is no reason to refuse by itself.
  const Row rows[] = {
      {"Fits", 3 + oneTrack + 16 * (kSectorHeaderSize + 256), false, D88FromFluxRefusal::kNone},
      {"SecondTrackPastTheLimit", 3 + oneTrack, false, D88FromFluxRefusal::kTooLarge},
      {"NoRoomForTheHeader", 3 + kImageHeaderSize - 1, false, D88FromFluxRefusal::kTooLarge},
      {"PastTheReachOfOffsets", kMaxWalkedBytes + 1, false, D88FromFluxRefusal::kNone},
      {"SectorPastItsSizeField", kMaxWalkedBytes, true, D88FromFluxRefusal::kSectorTooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes out = before;
    D88FromFluxOptions options;
    options.maxBytes = row.maxBytes;
    if (row.hugeSector) {
      options.override = [](const FluxSectorAt&, D88SectorOut* sector) {
        // 0x10000 is 65536, one more than a 16-bit size field can hold.
        sector->data.resize(0x10000);
      };
    }
    const D88FromFluxResult result = writeD88FromFlux(dump, options, &out);
    EXPECT_EQ(result.refusal, row.refusal);
    if (row.refusal != D88FromFluxRefusal::kNone) {
      EXPECT_EQ(out, before);
    } else {
      // The image is appended after what was there, and result.bytes counts only the appended
      // part.
      EXPECT_EQ(out.size(), before.size() + static_cast<std::size_t>(result.bytes));
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), before);
    }
    // Checked after refusals as well: stopping early must not leave a decoded track held.
    EXPECT_EQ(dump.tracksHeld(), 0u);
  }

  // An image that was never opened is refused, and nothing is written.
  FluxImage closed;
  Bytes out;
  EXPECT_EQ(writeD88FromFlux(closed, D88FromFluxOptions{}, &out).refusal,
            D88FromFluxRefusal::kNothingOpen);
  EXPECT_TRUE(out.empty());
}

// A sector image's records: the state each records, and the density of its track's mode.
TEST(D88FromFlux, ImdRecords) {
  fluxtest::ImdTrack mfm;
  mfm.cylinder = 2;
  mfm.head = 1;
  // The records become R 1 to 5 in this order. The last has no data, so four sectors are expected
  // in the image.
  const std::uint8_t types[] = {kImdRecordNormal, kImdRecordError, kImdRecordDeletedError,
                                kImdRecordDeleted, kImdRecordUnavailable};
  for (std::uint8_t type : types) {
    fluxtest::ImdSector sector;
    sector.c = 2;
    sector.h = 1;
    sector.r = static_cast<std::uint8_t>(mfm.sectors.size() + 1);
    sector.type = type;
    sector.data = fluxtest::rawSectorBytes(2, 1, sector.r);
    mfm.sectors.push_back(sector);
  }
  fluxtest::ImdTrack fm;
  // Mode 2 is an FM mode, and with size code 0 the sector has 128 bytes. The other track keeps the
  // default mode, which must come out as double density.
  fm.mode = 2;
  fm.cylinder = 3;
  fm.sizeCode = 0;
  fm.sectors.push_back({3, 0, 1, kImdRecordNormal, Bytes(128, 0x5A)});
  const Bytes file = fluxtest::writeImd({mfm, fm});
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  const Opened opened = openImage(convert(dump));
  EXPECT_EQ(opened.mediaType, kMedia2D);
  ASSERT_EQ(opened.tracks.size(), 2u);
  // Cylinder 2 head 1 is track 5; the FM track on cylinder 3 head 0 is track 6.
  const std::vector<Written>& sectors = opened.tracks.at(5);
  const struct {
    int status;
    int deletedMark;
  } expected[] = {{kStatusNormal, 0},
                  {kStatusDataCrcError, 0},
                  {kStatusDataCrcError, kDeletedDataMark},
                  {kStatusNormal, kDeletedDataMark}};
  // Stops here on any other count, since the loop indexes expected, which has four rows.
  ASSERT_EQ(sectors.size(), 4u);
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sectors[i].header.r, static_cast<int>(i) + 1);
    EXPECT_EQ(sectors[i].header.status, expected[i].status);
    EXPECT_EQ(sectors[i].header.deletedMark, expected[i].deletedMark);
    EXPECT_EQ(sectors[i].header.density, kDoubleDensity);
    EXPECT_EQ(sectors[i].data, fluxtest::rawSectorBytes(2, 1, sectors[i].header.r));
  }
  ASSERT_EQ(opened.tracks.at(6).size(), 1u);
  EXPECT_EQ(opened.tracks.at(6)[0].header.density, kSingleDensity);
  EXPECT_EQ(opened.tracks.at(6)[0].data, Bytes(128, 0x5A));
}

// A track past the table's 164 entries is left out and named.
TEST(D88FromFlux, TrackBeyondTheTable) {
  // 164 / 2 is cylinder 82, whose head 0 would be track 164: the first number past the table,
  // which ends at 163.
  const int past = kTrackCount / 2;
  const Bytes file =
      seededScpOf({{0, 0, dataTrack(0, 0)}, {past, 0, dataTrack(past, 0)}}, FluxOptions{});
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  Bytes image;
  const D88FromFluxResult result = writeD88FromFlux(dump, D88FromFluxOptions{}, &image);
  // A track that does not fit is no refusal: the rest is written, and the place left out is
  // reported in beyondTable.
  EXPECT_EQ(result.refusal, D88FromFluxRefusal::kNone);
  EXPECT_EQ(result.tracks, 1);
  ASSERT_EQ(result.beyondTable.size(), 1u);
  EXPECT_EQ(result.beyondTable[0], (TrackPlace{past, 0}));
  EXPECT_EQ(openImage(image).tracks.size(), 1u);
}

// A disk the builder makes, its sectors written as flux, read back as SCP and written as D88,
// is the image it was, byte for byte: IDs, their order, headers and data.
TEST(D88FromFlux, RoundTripThroughScp) {
  d88test::Image disk = d88test::setDisk(2, 0x42, true);
  std::vector<DumpTrack> tracks;
  for (const auto& [number, sectors] : disk.tracks) {
    // Undoes cylinder * 2 + head: track 3 becomes cylinder 1, head 1.
    DumpTrack dump{number / 2, number % 2, {}};
    for (const d88test::Sector& sector : sectors) {
      fluxtest::Sector flux;
      flux.c = sector.c;
      flux.h = sector.h;
      flux.r = sector.r;
      flux.n = sector.n;
      flux.data = sector.data;
      dump.track.sectors.push_back(flux);
    }
    tracks.push_back(dump);
  }
  FluxOptions options;
  options.revolutions = 2;
  // Shifts the flux transitions a little, so the decoder has to recover the exact bytes from
  // uneven timing.
  options.jitterNs = 50;
  const Bytes file = seededScpOf(tracks, options);
  MemorySource source(file.data(), file.size());
  FluxImage dump;
  ASSERT_TRUE(dump.open(source));
  D88FromFluxOptions convertOptions;
  // Flux carries no disk name, so it is passed in; without it the headers would differ.
  convertOptions.name = disk.name;
  const Bytes image = convert(dump, convertOptions);
  const Bytes original = d88test::buildImage(disk);
  ASSERT_EQ(image.size(), original.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both images. The size was
  // checked first, which tells a wrong layout from wrong content.
  EXPECT_TRUE(image == original);
}

// Flux that other tools wrote gives the D88 image it came from, byte for byte but the name. Run
// by hand with TAVIK_FLUX_SAMPLES naming the samples' folder; TAVIK_D88_OUT, when set, names a
// folder to keep the images written in. Skipped otherwise.
TEST(D88FromFluxSamples, TheD88TheyCameFrom) {
  const char* folder = std::getenv("TAVIK_FLUX_SAMPLES");
  if (folder == nullptr) GTEST_SKIP() << "TAVIK_FLUX_SAMPLES is not set";
  const char* keep = std::getenv("TAVIK_D88_OUT");
  const std::string base = std::string(folder) + "/";
  const std::pair<const char*, const char*> samples[] = {
      {"data2.d88", "data2.scp"},
      {"data2.d88", "data2-kryoflux"},
      {"data2.d88", "data2.hfe"},
      {"data4-damaged.d88", "data4-damaged.hfe"}};
  for (const auto& [d88Name, fluxName] : samples) {
    SCOPED_TRACE(fluxName);
    Bytes d88 = d88test::readFile(base + d88Name);
    // The name is read from the header below, so a file shorter than a header must stop the test
    // here.
    ASSERT_GE(d88.size(), static_cast<std::size_t>(kImageHeaderSize));
    FluxImage dump;
    ASSERT_TRUE(dump.openPath(base + fluxName));
    D88FromFluxOptions options;
    // The name is taken from the expected image. strnlen bounds the read, since a name that fills
    // its field may have no terminator.
    options.name = std::string(reinterpret_cast<const char*>(d88.data()),
                               strnlen(reinterpret_cast<const char*>(d88.data()), kDiskNameLength));
    const Bytes image = convert(dump, options);
    // Written before the comparison, so the image is kept when it differs, which is when it is
    // most useful. The full flux name stays in it: data2.scp gives data2.scp.d88, apart from
    // data2.hfe.d88.
    if (keep != nullptr) {
      d88test::writeFile(std::string(keep) + "/" + fluxName + ".d88", image);
    }
    EXPECT_EQ(image.size(), d88.size());
    EXPECT_TRUE(image == d88);
  }
}

}  // namespace
