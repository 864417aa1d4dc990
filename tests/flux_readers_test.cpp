// The flux and sector image readers on containers written in memory from known intervals,
// cells and sectors, and on hostile ones.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "flux_builder.h"
#include "flux_containers.h"
#include "image_kind.h"
#include "raw_sector_image.h"
#include "test_support.h"

namespace {

using fluxtest::Bytes;
using Intervals = std::vector<std::uint32_t>;

// The intervals of revolution k of track.
Intervals revolution(const FluxTrack& track, std::size_t k) {
  // revolutionStarts holds only the start of each revolution, so the end is the next start, or the
  // interval count for the last one. With starts {0, 5, 55} and 95 intervals, k = 1 gives 5 to 55
  // and k = 2 gives 55 to 95. k must be below the number of starts.
  const std::size_t end = k + 1 < track.revolutionStarts.size() ? track.revolutionStarts[k + 1]
                                                                : track.intervals.size();
  return Intervals(track.intervals.begin() + static_cast<std::ptrdiff_t>(track.revolutionStarts[k]),
                   track.intervals.begin() + static_cast<std::ptrdiff_t>(end));
}

// A revolution's worth of MFM-like intervals in ticks of 25 ns (4, 6 and 8 µs), varied by seed.
Intervals someIntervals(int count, int seed) {
  Intervals out;
  // 7 leaves 1 when divided by 3, so the values simply cycle: seed 0 gives 160, 240, 320 and seed
  // 1 gives 240, 320, 160. Lists made with seeds 0, 1 and 2 differ from their first value on, so a
  // test that compares them notices swapped revolutions or tracks.
  for (int i = 0; i < count; ++i)
    out.push_back(160 + 80 * static_cast<std::uint32_t>((i * 7 + seed) % 3));
  return out;
}

// --- Byte sources ---

TEST(ByteSourceTest, EveryReadIsCheckedAgainstTheSize) {
  // The process id in the folder's name keeps test runs going on at the same time from writing
  // over each other's file.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("flux-readers-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "bytes.bin").string();
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(d88test::writeBytes(path, bytes));
  FileSource file;
  ASSERT_TRUE(file.open(path.c_str()));
  MemorySource memory(bytes.data(), bytes.size());
  // Both sources go through the base class, so one set of checks holds them to the same contract.
  // The casts give the braced list a single element type.
  for (ByteSource* source : {static_cast<ByteSource*>(&file), static_cast<ByteSource*>(&memory)}) {
    EXPECT_EQ(source->size(), 10);
    std::uint8_t got[16] = {};
    // 6 + 4 is exactly the size, so this is the last read of 4 bytes that may succeed; the one
    // from 7 would end at 11 and must fail as a whole.
    EXPECT_TRUE(source->read(6, got, 4));
    EXPECT_EQ(got[3], 10);
    EXPECT_FALSE(source->read(7, got, 4));
    EXPECT_FALSE(source->read(-1, got, 1));
    // Adding the count to this offset overflows a signed 64-bit number, so a bounds check written
    // as offset + count <= size would not do here.
    EXPECT_FALSE(source->read(INT64_MAX, got, 1));
    // readUpTo gives what is left instead of failing: 10 - 7 = 3 bytes, and 0 when it starts at
    // the very end.
    EXPECT_EQ(source->readUpTo(7, got, sizeof got), 3u);
    EXPECT_EQ(source->readUpTo(10, got, sizeof got), 0u);
  }
  FileSource folderSource;
  // On Linux a folder can be opened for reading and only the reads fail, so open has to find out
  // for itself what it was given and report EISDIR.
  EXPECT_FALSE(folderSource.open(folder.string().c_str()));
  EXPECT_EQ(folderSource.openError(), EISDIR);
  std::error_code ignored;
  // The overload that takes an error code does not throw, so a folder that can't be removed does
  // not fail the test.
  std::filesystem::remove_all(folder, ignored);
}

// --- SCP ---

TEST(ScpReaderTest, ReadsTheHeaderAndEveryRevolutionOfEveryTrack) {
  fluxtest::ScpFile file;
  // A resolution of 1 makes a tick 50 ns, which the tickNs check below relies on.
  file.resolution = 1;
  file.flags = kScpFlagIndexCued | kScpFlag96Tpi;
  // Values past 65,535 take overflow codes; track 1 (cylinder 0, head 1) and 2 are absent.
  const Intervals first = {200, 70000, 300, 0x10001, 131072 + 5};
  fluxtest::ScpTrack t0;
  t0.number = 0;
  // The revolutions hold 5, 50 and 40 intervals, so a reader that used one revolution's count or
  // offset for another would give wrong lists.
  t0.revolutions = {first, someIntervals(50, 1), someIntervals(40, 2)};
  // These times are far longer than the sum of the intervals (50 intervals of about 240 ticks are
  // some 12,000 ticks), so the check of revolutionNs shows that the length comes from the index
  // time in the file and is not summed from the flux.
  t0.indexTicks = {4000000, 4000100, 3999900};
  fluxtest::ScpTrack t3;
  t3.number = 3;
  t3.revolutions = {someIntervals(30, 0), someIntervals(31, 1), someIntervals(32, 2)};
  file.tracks = {t0, t3};
  const Bytes bytes = fluxtest::writeScp(file);

  MemorySource source(bytes.data(), bytes.size());
  ScpReader reader;
  ASSERT_TRUE(reader.open(source));
  EXPECT_EQ(reader.header().revolutions, 3);
  EXPECT_EQ(reader.header().endTrack, 3);
  EXPECT_EQ(reader.header().flags, kScpFlagIndexCued | kScpFlag96Tpi);
  EXPECT_EQ(reader.header().cellBits, 16);
  EXPECT_TRUE(reader.header().checksumMatches);
  EXPECT_TRUE(reader.notes().empty());
  ASSERT_EQ(reader.tracks().size(), 2u);
  // A track number is cylinder * 2 + head, so number 3 is cylinder 1, head 1. The list holds only
  // the tracks present, which puts it at position 1.
  EXPECT_EQ(reader.tracks()[1].cylinder, 1);
  EXPECT_EQ(reader.tracks()[1].head, 1);

  FluxTrack track;
  ReadNotes notes;
  ASSERT_TRUE(reader.readTrack(0, 0, track, notes));
  EXPECT_TRUE(notes.empty());
  EXPECT_DOUBLE_EQ(track.tickNs, 50.0);
  ASSERT_EQ(track.revolutionStarts.size(), 3u);
  // 70000 is stored as one overflow value and 4464, and 131072 + 5 as two overflow values and 5.
  // Equality here means that the parts were joined into one interval and the overflow values were
  // not counted as intervals.
  EXPECT_EQ(revolution(track, 0), first);
  EXPECT_EQ(revolution(track, 1), t0.revolutions[1]);
  EXPECT_EQ(revolution(track, 2), t0.revolutions[2]);
  EXPECT_DOUBLE_EQ(track.revolutionNs[1], 4000100 * 50.0);
  // The same FluxTrack is passed in again, so readTrack must replace what it holds. If it
  // appended, revolution 2 would still be that of track 0.
  ASSERT_TRUE(reader.readTrack(1, 1, track, notes));
  EXPECT_EQ(track.cylinder, 1);
  EXPECT_EQ(revolution(track, 2), t3.revolutions[2]);
  // Numbers 1 and 2 have no track in the file. The read returns false for them and does not give
  // an empty track.
  EXPECT_FALSE(reader.readTrack(0, 1, track, notes));
  EXPECT_FALSE(reader.readTrack(1, 0, track, notes));
}

TEST(ScpReaderTest, SingleSidedFilesByEitherNumbering) {
  for (const bool consecutive : {false, true}) {
    SCOPED_TRACE(consecutive);
    fluxtest::ScpFile file;
    file.heads = kScpHead0Only;
    for (int c = 0; c < 3; ++c) {
      fluxtest::ScpTrack track;
      // Three cylinders of one side are numbered 0, 1, 2 or 0, 2, 4. Under the second numbering
      // the track number is halved to get the cylinder; under the first it is the cylinder itself.
      track.number = consecutive ? c : c * 2;
      // Length and seed both depend on the cylinder, so a track returned for the wrong cylinder
      // can't compare equal.
      track.revolutions = {someIntervals(10 + c, c)};
      file.tracks.push_back(track);
    }
    const Bytes bytes = fluxtest::writeScp(file);
    MemorySource source(bytes.data(), bytes.size());
    ScpReader reader;
    ASSERT_TRUE(reader.open(source));
    // The note appears only for consecutive numbers, the numbering that departs from cylinder * 2
    // + head. The caller reads by cylinder and head in the same way for both.
    EXPECT_EQ(reader.notes().has(ReadNote::kConsecutiveSingleSided), consecutive);
    for (int c = 0; c < 3; ++c) {
      FluxTrack track;
      ReadNotes notes;
      ASSERT_TRUE(reader.readTrack(c, 0, track, notes));
      EXPECT_EQ(track.intervals, someIntervals(10 + c, c));
    }
  }
}

// A hostile or odd file: how it is made, what the reader must say, and what it must still read
// of track 0 (cylinder 0, head 0) of three revolutions of 20 intervals each.
struct ScpCase {
  const char* name;
  // Runs on the description before it is written, so the builder lays out the file around the
  // change.
  std::function<void(fluxtest::ScpFile&)> change;
  // Runs on the finished bytes, for faults the builder can't express, such as a cut at a given
  // byte.
  std::function<void(Bytes&)> damage;
  // The note the read must give; none for a file the reader takes without a word.
  std::optional<ReadNote> note;
  // Revolutions and intervals that track 0 must give; -1 when it must not be read.
  int revolutions;
  // The total over all the revolutions kept, not the count in one of them.
  int intervals;
};

TEST(ScpReaderTest, HostileAndOddFiles) {
  const Intervals rev = someIntervals(20, 0);
  const auto none = [](Bytes&) {};
  const auto same = [](fluxtest::ScpFile&) {};
  // Untouched, the track gives 3 revolutions and 60 intervals. The first cut removes 61 bytes: the
  // 40 of the third revolution and 21 of the second, which leaves 19 bytes there, so 9 whole
  // values and 20 + 9 = 29 intervals. Without the index-cued flag one revolution is given up,
  // leaving 2 and 40. With a huge flux count the first revolution runs on through the data of the
  // other two up to the file's end, hence 1 and 60.
  const ScpCase cases[] = {
      {"bad checksum", [](fluxtest::ScpFile& f) { f.checksumError = 1; }, none,
       ReadNote::kChecksumMismatch, 3, 60},
      {"cut inside the second revolution's data", same,
       [](Bytes& b) { b.erase(b.end() - (20 * 2 + 10 * 2 + 1), b.end()); }, ReadNote::kTruncated, 2,
       29},
      {"cut inside the revolution entries", same,
       [](Bytes& b) {
         // Keeps the first revolution entry whole and 6 bytes of the second. A track whose entries
         // are incomplete is not read at all, even though one entry could be used.
         b.resize(ScpFields::TrackTable::kEnd + ScpTrackBlock::kHeaderSize +
                  ScpRevolutionEntry::kSize + 6);
       },
       ReadNote::kTruncated, -1, 0},
      {"trailing empty revolutions",
       [&](fluxtest::ScpFile& f) {
         // Empty revolutions at the end are dropped without a note, and no start is recorded for
         // them, so the count stays 3.
         f.tracks[0].revolutions.push_back({});
         f.tracks[0].revolutions.push_back({});
       },
       none, std::nullopt, 3, 60},
      {"not index-cued", [](fluxtest::ScpFile& f) { f.flags = 0; }, none, ReadNote::kNotIndexCued,
       2, 40},
      {"255 revolutions", [&](fluxtest::ScpFile& f) { f.tracks[0].revolutions.assign(255, rev); },
       none, ReadNote::kRevolutionsDropped, kMaxRevolutionsKept, kMaxRevolutionsKept * 20},
      {"flux counts past the file's end",
       [](fluxtest::ScpFile& f) { f.tracks[0].fluxCount = 0xFFFFFFFF; }, none, ReadNote::kTruncated,
       1, 60},
      {"table entries pointing anywhere",
       [](fluxtest::ScpFile& f) {
         // Only the entries of other tracks are spoiled, so track 0 must still read in full.
         // 0xFFFFFFF0 is 16 below the 32-bit limit: an end worked out in 32 bits would wrap round
         // to a small number and look as if it were inside the file.
         f.entries = {{1, 5}, {2, 0xFFFFFFF0u}, {3, 0x2B4}, {4, 0x2B0 + 1}};
       },
       none, ReadNote::kBadTrackOffset, 3, 60},
      {"a block naming another track", [](fluxtest::ScpFile& f) { f.tracks[0].blockNumber = 9; },
       none, ReadNote::kTrackNumberMismatch, 3, 60},
  };
  for (const ScpCase& c : cases) {
    SCOPED_TRACE(c.name);
    fluxtest::ScpFile file;
    fluxtest::ScpTrack track;
    track.revolutions = {rev, rev, rev};
    file.tracks = {track};
    // The order matters: change edits the description, writeScp turns it into bytes, and damage
    // then edits those bytes.
    c.change(file);
    Bytes bytes = fluxtest::writeScp(file);
    c.damage(bytes);
    MemorySource source(bytes.data(), bytes.size());
    ScpReader reader;
    ASSERT_TRUE(reader.open(source));
    FluxTrack read;
    // The notes start as a copy of those from open, so a case passes whether its note comes from
    // opening the file or from reading the track. Other notes may be there too, since only the
    // expected one is looked for.
    ReadNotes notes = reader.notes();
    const bool got = reader.readTrack(0, 0, read, notes);
    if (c.note) {
      EXPECT_TRUE(notes.has(*c.note));
    } else {
      EXPECT_TRUE(notes.empty());
    }
    // 0 is the overflow value in the file, so a 0 among the intervals would mean that part of an
    // overflow had leaked out as an interval.
    for (std::uint32_t interval : read.intervals) EXPECT_NE(interval, 0u);
    if (c.revolutions < 0) {
      // Refusing the track and giving an empty one are both accepted; what must not happen is flux
      // made up from incomplete entries.
      EXPECT_TRUE(!got || read.intervals.empty());
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(static_cast<int>(read.revolutionStarts.size()), c.revolutions);
    EXPECT_EQ(static_cast<int>(read.intervals.size()), c.intervals);
  }
}

// A source that keeps how far into its bytes a read went.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(const Bytes& bytes) : bytes_(bytes.data(), bytes.size()) {}
  std::int64_t size() const override { return bytes_.size(); }
  bool read(std::int64_t offset, std::uint8_t* dest, std::size_t count) override {
    // Records the end of the range asked for before the read is tried, so a failed read counts as
    // well.
    furthest = std::max(furthest, offset + static_cast<std::int64_t>(count));
    return bytes_.read(offset, dest, count);
  }
  std::int64_t furthest = 0;

 private:
  MemorySource bytes_;
};

// A track read as far as it is asked for reads no byte of the revolutions past that, and read on
// to its end it is the track readTrack gives: an overflow value at the end of the reader's chunk,
// a revolution of overflow values, the intervals past kMaxTrackIntervals, a file cut short.
TEST(ScpReaderTest, ReadsATrackOnlyAsFarAsItIsAsked) {
  // 32,767 values, then an interval whose overflow value is the last of the reader's first
  // chunk of 64 KiB.
  Intervals first = someIntervals(32767, 0);
  // 70000 takes two 16-bit values, an overflow and 4464. With the 32,767 before it the overflow is
  // value 32,768, which ends at byte 65,536, and 4464 opens the next chunk. The reader has to
  // carry the 65,536 ticks across that edge.
  first.push_back(70000);
  const Intervals rest = someIntervals(10000, 1);
  first.insert(first.end(), rest.begin(), rest.end());
  fluxtest::ScpFile file;
  fluxtest::ScpTrack track;
  // The third revolution is a single interval written as three overflow values and 7, so it has
  // four values in the file and one in the track.
  track.revolutions = {first, someIntervals(40000, 2), {0x10000 * 3 + 7}, someIntervals(100, 3)};
  file.tracks = {track};
  const Bytes bytes = fluxtest::writeScp(file);
  // The flux of the first revolution starts right after the track table, the block's header and
  // its four revolution entries.
  const std::int64_t firstData =
      ScpFields::TrackTable::kEnd + ScpTrackBlock::kHeaderSize + 4 * ScpRevolutionEntry::kSize;

  MemorySource whole(bytes.data(), bytes.size());
  ScpReader reference;
  ASSERT_TRUE(reference.open(whole));
  FluxTrack all;
  ReadNotes allNotes;
  ASSERT_TRUE(reference.readTrack(0, 0, all, allNotes));
  EXPECT_TRUE(allNotes.empty());
  ASSERT_EQ(all.revolutionStarts.size(), 4u);
  EXPECT_EQ(revolution(all, 0), first);
  EXPECT_EQ(revolution(all, 2), Intervals{0x10000 * 3 + 7});

  // The last revolution has 100 values in 200 bytes. Cutting 101 leaves 99, so the cut falls in
  // the middle of a value and only in that revolution.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{101}}) {
    SCOPED_TRACE(cut == 0 ? "whole" : "cut inside the last revolution");
    const Bytes held(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cut));
    WatchedSource source(held);
    ScpReader reader;
    // Opened without the checksum, because summing reads the file to its end and furthest would
    // then say nothing about the flux reads.
    ASSERT_TRUE(reader.open(source, false));
    ScpTrackFlux flux;
    ReadNotes notes;
    ASSERT_TRUE(reader.openTrack(0, 0, flux, notes));
    EXPECT_EQ(flux.revolutions(), 4);
    ASSERT_TRUE(flux.readOn(1, 0));
    // The revolution has 32,767 + 1 + 10,000 = 42,768 intervals but one value more, as 70000 takes
    // two, and each value is 2 bytes: 85,538 bytes. Exact equality shows that the second chunk was
    // shortened to end with the revolution.
    EXPECT_EQ(source.furthest, firstData + static_cast<std::int64_t>(2 * (first.size() + 1)));
    EXPECT_EQ(flux.track().revolutionStarts.size(), 1u);
    EXPECT_EQ(flux.track().intervals, first);
    // On into the second revolution, one chunk of it.
    ASSERT_TRUE(flux.readOn(0, first.size() + 1));
    // The start of a revolution is recorded as soon as its first chunk is read, so the last start
    // may belong to a revolution that is still incomplete.
    EXPECT_EQ(flux.track().revolutionStarts.size(), 2u);
    // None of these intervals needs an overflow value, so a chunk of 64 KiB adds exactly 32,768 of
    // the 40,000.
    EXPECT_EQ(flux.track().intervals.size(), first.size() + 32768);
    // The cut file gives no note yet, because the reader has not come to the part that is missing.
    EXPECT_TRUE(notes.empty());
    const FluxTrack read = flux.readAll();
    EXPECT_TRUE(flux.ended());
    // The notes object passed to openTrack is still written to by later reads of flux, so it has
    // to stay alive as long as flux is read.
    EXPECT_EQ(notes.has(ReadNote::kTruncated), cut > 0);
    // The lengths come from the revolution entries at the front of the block, so they are the same
    // for the cut file as for the whole one.
    EXPECT_EQ(read.revolutionNs, all.revolutionNs);
    if (cut == 0) {
      EXPECT_EQ(read.intervals, all.intervals);
      EXPECT_EQ(read.revolutionStarts, all.revolutionStarts);
    }
  }

  // Past kMaxTrackIntervals in the second revolution, on the first value of a chunk and inside.
  for (const std::size_t over : {std::size_t{1}, std::size_t{500}}) {
    // The first two revolutions together hold kMaxTrackIntervals + over intervals, so the limit is
    // reached over intervals before the end of the second.
    const std::size_t second = kMaxTrackIntervals - 40000 + over;
    fluxtest::ScpFile big;
    fluxtest::ScpTrack t;
    t.revolutions = {someIntervals(40000, 0), someIntervals(static_cast<int>(second), 1),
                     someIntervals(10, 2)};
    big.tracks = {t};
    const Bytes large = fluxtest::writeScp(big);
    MemorySource source(large.data(), large.size());
    ScpReader reader;
    ASSERT_TRUE(reader.open(source, false));
    FluxTrack read;
    ReadNotes notes;
    ASSERT_TRUE(reader.readTrack(0, 0, read, notes));
    EXPECT_TRUE(notes.has(ReadNote::kIntervalsCapped));
    EXPECT_EQ(read.intervals.size(), kMaxTrackIntervals);
    // Reading stops at the limit, so the third revolution is not begun and leaves no start behind.
    EXPECT_EQ(read.revolutionStarts.size(), 2u);
    // The last interval kept has the index second - over - 1 in its revolution, which is
    // kMaxTrackIntervals - 40000 - 1. This catches a limit applied one interval too early or too
    // late, or applied to whole chunks.
    EXPECT_EQ(read.intervals.back(), someIntervals(static_cast<int>(second), 1)[second - over - 1]);
  }
}

// Opened without the sum, a file whose checksum is wrong reads the same flux and says nothing of
// it; the sum is not taken.
TEST(ScpReaderTest, OpenWithoutTheSumSaysNothingOfTheChecksum) {
  fluxtest::ScpFile file;
  fluxtest::ScpTrack track;
  track.revolutions = {someIntervals(20, 0), someIntervals(20, 1)};
  file.tracks = {track};
  file.checksumError = 1;
  const Bytes bytes = fluxtest::writeScp(file);
  MemorySource source(bytes.data(), bytes.size());
  ScpReader summed;
  ASSERT_TRUE(summed.open(source));
  EXPECT_TRUE(summed.notes().has(ReadNote::kChecksumMismatch));
  // checksumSummed tells a caller whether the sum was taken at all, so that an empty list of notes
  // is not mistaken for a checksum that matched.
  EXPECT_TRUE(summed.header().checksumSummed);
  ScpReader unsummed;
  ASSERT_TRUE(unsummed.open(source, false));
  EXPECT_FALSE(unsummed.header().checksumSummed);
  EXPECT_TRUE(unsummed.notes().empty());
  FluxTrack a;
  FluxTrack b;
  ReadNotes notes;
  ASSERT_TRUE(summed.readTrack(0, 0, a, notes));
  ASSERT_TRUE(unsummed.readTrack(0, 0, b, notes));
  // The option affects only the check on opening; the flux and the revolution starts must be the
  // same either way.
  EXPECT_EQ(a.intervals, b.intervals);
  EXPECT_EQ(a.revolutionStarts, b.revolutionStarts);
}

// --- KryoFlux stream ---

TEST(KryoFluxReaderTest, CutsRevolutionsAtTheIndexesAndDecodesEveryBlock) {
  fluxtest::KryoFluxStream stream;
  // Flux1, Flux2 (a value under 0x0E and one over 0xFF), Flux3, Ovl16 runs; the partial
  // revolutions before the first index and after the last are left out.
  const Intervals lead = {100, 7, 0x300};
  // 0x0D on its own would be read as a block code, so it needs the two bytes of a Flux2. 70000 is
  // one Ovl16 and 4464, 0x30000 + 9 is three and 9, and 0x10000 is an overflow with nothing left
  // over, which must still end an interval.
  const Intervals rev0 = {0x20, 0x0D, 0x1FF, 0x1234, 70000, 0x30000 + 9, 0x10000};
  // 0x7FF is the largest value a Flux2 can hold and 0x800 the first that needs a Flux3.
  const Intervals rev1 = {0x50, 0x60, 0x7FF, 0x800};
  const Intervals tail = {0x40, 0x41};
  for (const Intervals* part : {&lead, &rev0, &rev1, &tail}) {
    stream.intervals.insert(stream.intervals.end(), part->begin(), part->end());
  }
  // Indexes are placed by interval count: 3, then 3 + 7 = 10, then 14 of the 16 intervals. Three
  // indexes enclose two revolutions.
  stream.indexAt = {lead.size(), lead.size() + rev0.size(),
                    lead.size() + rev0.size() + rev1.size()};
  // No-op blocks between the intervals must add no time, yet their bytes count towards the stream
  // positions by which index blocks say where they belong. A decoder that skipped them uncounted
  // would cut the revolutions in the wrong place.
  stream.nopEvery = 3;
  stream.sampleHz = 24027428.5714286;
  stream.indexHz = stream.sampleHz / 8;
  const Bytes bytes = fluxtest::writeKryoFluxStream(stream);
  MemorySource source(bytes.data(), bytes.size());
  EXPECT_EQ(detectImageKind(source), ImageKind::kKryoFluxStream);

  FluxTrack track;
  ReadNotes notes;
  KryoFluxClocks clocks;
  ASSERT_TRUE(readKryoFluxStream(source, track, notes, &clocks));
  EXPECT_TRUE(notes.empty());
  EXPECT_NEAR(clocks.sampleHz, 24027428.5714286, 1e-3);
  EXPECT_NEAR(track.tickNs, 1e9 / 24027428.5714286, 1e-6);
  ASSERT_EQ(track.revolutionStarts.size(), 2u);
  EXPECT_EQ(revolution(track, 0), rev0);
  EXPECT_EQ(revolution(track, 1), rev1);
  const double rev1Ticks = std::accumulate(rev1.begin(), rev1.end(), 0.0);
  // The index clock runs at an eighth of the sample clock, so one index tick is 8 samples, and the
  // measured length may differ that much from the 4271 ticks of the intervals.
  EXPECT_NEAR(track.revolutionNs[1], rev1Ticks * track.tickNs, 8 * track.tickNs);

  // Read only as far as asked: up to the index that ends the revolutions and intervals wanted,
  // each as the whole read gives it, and whether an index lies past them.
  struct Reach {
    int revolutions;
    std::size_t intervals;
    // The number of revolutions the read must give, which can be more than the number asked for
    // when the intervals wanted reach further.
    std::size_t kept;
    // True when another index follows the last revolution given. After the first revolution the
    // index at interval 14 is still to come; after the second there is none, only the tail.
    bool more;
  };
  // Both wishes must be met, and the read ends on an index. The first revolution has 7 intervals,
  // so asking for 7 stops there, while asking for 8 takes in the whole second one.
  for (const Reach& want : {Reach{1, 0, 1, true}, Reach{1, rev0.size(), 1, true},
                            Reach{1, rev0.size() + 1, 2, false}, Reach{2, 0, 2, false}}) {
    SCOPED_TRACE(testing::Message() << want.revolutions << " revolutions, " << want.intervals);
    FluxTrack some;
    ReadNotes someNotes;
    KryoFluxReach reach;
    // reach goes both ways: revolutions and intervals are set before the call, and more is filled
    // in by it.
    reach.revolutions = want.revolutions;
    reach.intervals = want.intervals;
    ASSERT_TRUE(readKryoFluxStream(source, some, someNotes, nullptr, &reach));
    EXPECT_TRUE(someNotes.empty());
    EXPECT_EQ(reach.more, want.more);
    ASSERT_EQ(some.revolutionStarts.size(), want.kept);
    EXPECT_EQ(revolution(some, 0), rev0);
    EXPECT_EQ(some.revolutionNs[0], track.revolutionNs[0]);
    if (want.kept == 2) {
      EXPECT_EQ(some.intervals, track.intervals);
    }
  }
}

TEST(KryoFluxReaderTest, StandardClocksWithoutKfInfo) {
  fluxtest::KryoFluxStream stream;
  stream.intervals = someIntervals(30, 0);
  // An index before the first interval and one after the last make all 30 a whole revolution, so
  // nothing is left out at either end.
  stream.indexAt = {0, 30};
  const Bytes bytes = fluxtest::writeKryoFluxStream(stream);
  MemorySource source(bytes.data(), bytes.size());
  FluxTrack track;
  ReadNotes notes;
  ASSERT_TRUE(readKryoFluxStream(source, track, notes));
  // 18,432,000 × 73 / 14 / 2 / 2 Hz: about 41.6 ns a sample.
  EXPECT_NEAR(track.tickNs, 41.619, 0.001);
  EXPECT_EQ(track.intervals, someIntervals(30, 0));
}

struct StreamCase {
  const char* name;
  std::function<Bytes()> make;
  // Unlike in ScpCase this is not optional: each stream here is read with success and must leave
  // its note.
  ReadNote note;
  int revolutions;
  int intervals;
};

TEST(KryoFluxReaderTest, HostileAndOddStreams) {
  const auto withIndexes = [](std::vector<std::size_t> at) {
    fluxtest::KryoFluxStream stream;
    stream.intervals = someIntervals(40, 0);
    stream.indexAt = std::move(at);
    return fluxtest::writeKryoFluxStream(stream);
  };
  // Where the first flux of a stream without KFInfo and indexes starts: after StreamInfo.
  const std::ptrdiff_t firstFlux = KfOobHead::kSize + KfStreamPayload::kSize;
  // The code after the loop takes the endless Ovl16 run as cases[3], so a new case belongs after
  // that one or the index has to change with it. A stream without indexes gives all its intervals
  // as one revolution, which is why several cases built with no index expect 1 and 40.
  const StreamCase cases[] = {
      {"no index", [&] { return withIndexes({}); }, ReadNote::kNoIndex, 1, 40},
      {"an index out of order",
       [&] {
         fluxtest::KryoFluxStream stream;
         stream.intervals = someIntervals(40, 0);
         stream.indexAt = {10, 20, 30};
         // Only the second index gets a false position, 5; the others keep their own. With that
         // index dropped, the first and third enclose intervals 10 to 30, which is one revolution
         // of 20 instead of two of 10.
         stream.indexPositions = {-1, 5, -1};
         return fluxtest::writeKryoFluxStream(stream);
       },
       ReadNote::kIndexOutOfOrder, 1, 20},
      {"100 indexes",
       [&] {
         fluxtest::KryoFluxStream stream;
         stream.intervals = someIntervals(200, 0);
         // Indexes at 0, 2, 4 and so on up to 198 make 99 revolutions of two intervals each, so
         // the intervals kept are twice the revolutions kept.
         for (std::size_t i = 0; i < 100; ++i) stream.indexAt.push_back(i * 2);
         return fluxtest::writeKryoFluxStream(stream);
       },
       ReadNote::kRevolutionsDropped, kMaxRevolutionsKept, 2 * kMaxRevolutionsKept},
      {"an endless Ovl16 run",
       [&] {
         Bytes bytes = withIndexes({});
         // The codes go in after the builder has written the stream positions, so from here on the
         // positions no longer agree with the bytes, which gives the note. The run only lengthens
         // the first interval, so the count stays 40.
         bytes.insert(bytes.begin() + firstFlux, 300000, kKfOvl16);
         return bytes;
       },
       ReadNote::kStreamPositionMismatch, 1, 40},
      {"zero intervals",
       [&] {
         Bytes bytes = withIndexes({});
         const Bytes zeros = {0x00, 0x00, 0x00, 0x00};
         // Two zero bytes are a Flux2 with the value 0, so this puts two intervals of no length
         // before the real ones. They are dropped with a note.
         bytes.insert(bytes.begin() + firstFlux, zeros.begin(), zeros.end());
         return bytes;
       },
       ReadNote::kZeroIntervals, 1, 40},
      {"cut inside a Flux3",
       [&] {
         fluxtest::KryoFluxStream stream;
         stream.intervals = {0x20, 0x1234};
         // Without the closing blocks the last byte of the stream belongs to the Flux3, so taking
         // one byte off cuts that block and only the interval 0x20 is left.
         stream.unterminated = true;
         Bytes bytes = fluxtest::writeKryoFluxStream(stream);
         bytes.pop_back();
         return bytes;
       },
       ReadNote::kTruncated, 1, 1},
      {"cut inside an OOB block",
       [&] {
         Bytes bytes = withIndexes({0, 40});
         bytes.erase(bytes.end() - 10, bytes.end());
         return bytes;
       },
       ReadNote::kTruncated, 1, 40},
      {"an OOB type the format does not define",
       [&] {
         Bytes bytes = withIndexes({0, 40});
         const Bytes odd = {kKfOob, 0x07, 2, 0, 0xAA, 0xBB};
         // Byte 12 is just past the opening StreamInfo, 4 bytes of head and 8 of payload. The size
         // field 2, 0 lets the reader step over 0xAA and 0xBB, which read as flux would add two
         // intervals to the 40.
         bytes.insert(bytes.begin() + 12, odd.begin(), odd.end());
         return bytes;
       },
       ReadNote::kUnknownBlock, 1, 40},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    MemorySource source(bytes.data(), bytes.size());
    FluxTrack track;
    ReadNotes notes;
    ASSERT_TRUE(readKryoFluxStream(source, track, notes));
    EXPECT_TRUE(notes.has(c.note));
    EXPECT_EQ(static_cast<int>(track.revolutionStarts.size()), c.revolutions);
    EXPECT_EQ(static_cast<int>(track.intervals.size()), c.intervals);
    for (std::uint32_t interval : track.intervals) EXPECT_NE(interval, 0u);
  }
  // The Ovl16 run makes one interval as long as a FluxTrack holds, not a wrapped one.
  const Bytes endless = cases[3].make();
  MemorySource source(endless.data(), endless.size());
  FluxTrack track;
  ReadNotes notes;
  ASSERT_TRUE(readKryoFluxStream(source, track, notes));
  // 300,000 overflows of 65,536 ticks are 19,660,800,000, well past the 4,294,967,295 that 32 bits
  // hold, so the sum has to stop at the limit.
  EXPECT_EQ(track.intervals[0], UINT32_MAX);
}

TEST(KryoFluxReaderTest, NamesGiveTrackAndHead) {
  struct Name {
    const char* name;
    bool valid;
    int track;
    int head;
  };
  // The track is the two digits before the head, so disk079 is track 79 with the prefix disk0, and
  // a single digit is refused. Case does not matter, either kind of slash may precede the name,
  // the head must be 0 or 1, and nothing may follow the extension.
  const Name names[] = {
      {"track00.0.raw", true, 0, 0},
      {"folder/track41.1.raw", true, 41, 1},
      {"C:\\dumps\\TRACK07.1.RAW", true, 7, 1},
      {"disk079.0.raw", true, 79, 0},
      {"track5.0.raw", false, 0, 0},
      {"track05.2.raw", false, 0, 0},
      {"track05.0.raw.bak", false, 0, 0},
      {"track05.0.scp", false, 0, 0},
      {".0.raw", false, 0, 0},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    int track = -1;
    int head = -1;
    EXPECT_EQ(parseKryoFluxName(n.name, &track, &head), n.valid);
    // For a refused name the test makes no demand on what is left in track and head.
    if (!n.valid) continue;
    EXPECT_EQ(track, n.track);
    EXPECT_EQ(head, n.head);
  }
}

// A stream folder's files are its regular files by name, links followed; a folder or a dangling
// link under a stream's name is none, and the path given is joined to each name once.
TEST(KryoFluxReaderTest, FolderListsItsRegularStreamFiles) {
  d88test::TempDir dir;
  const std::string folder = dir.file("streams");
  d88test::fs::create_directory(folder);
  d88test::writeFile(folder + "/track00.0.raw", {0});
  d88test::writeFile(dir.file("elsewhere.raw"), {0});
  // The name of the link counts, not that of its target: elsewhere.raw is no stream name, yet
  // track01.1.raw is listed.
  d88test::fs::create_symlink(dir.file("elsewhere.raw"), folder + "/track01.1.raw");
  d88test::fs::create_symlink(dir.file("missing.raw"), folder + "/track02.0.raw");
  d88test::fs::create_directory(folder + "/track03.0.raw");
  d88test::writeFile(folder + "/notes.txt", {0});
  // With or without the slash at the end the paths must come out the same, with no double slash.
  for (const std::string& given : {folder, folder + "/"}) {
    SCOPED_TRACE(given);
    const std::vector<KryoFluxFile> files = listKryoFluxFolder(given);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, folder + "/track00.0.raw");
    EXPECT_EQ(files[1].path, folder + "/track01.1.raw");
    EXPECT_EQ(files[1].track, 1);
    EXPECT_EQ(files[1].head, 1);
  }
  // A folder that does not exist, or a file in its place, gives an empty list and no exception.
  EXPECT_TRUE(listKryoFluxFolder(dir.file("none")).empty());
  EXPECT_TRUE(listKryoFluxFolder(folder + "/track00.0.raw").empty());
}

TEST(KryoFluxReaderTest, FortyTrackDiskOnAnEightyTrackDrive) {
  EXPECT_EQ(steppingFromTracks({0, 1, 2, 3}), DriveStepping::kOneToOne);
  // Only even tracks hold data, so the drive steps twice for each cylinder of the disk. Track 0
  // alone is even too but proves nothing, so it stays one to one.
  EXPECT_EQ(steppingFromTracks({0, 2, 4, 78}), DriveStepping::kEveryOtherTrack);
  EXPECT_EQ(steppingFromTracks({0}), DriveStepping::kOneToOne);
  // Each pair is a drive track and the cylinder named in the sector IDs there. Tracks 2 and 3 both
  // name cylinder 1, so each cylinder is seen twice.
  EXPECT_EQ(steppingFromIds({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {79, 39}}),
            DriveStepping::kEachTrackTwice);
  EXPECT_EQ(steppingFromIds({{0, 0}, {2, 1}, {4, 2}}), DriveStepping::kEveryOtherTrack);
  EXPECT_EQ(steppingFromIds({{0, 0}, {1, 1}, {2, 2}}), DriveStepping::kOneToOne);
  // The drive track is halved and rounded down: 79 / 2 gives 39, the same cylinder as track 78.
  EXPECT_EQ(cylinderOfDriveTrack(79, DriveStepping::kEachTrackTwice), 39);
}

// --- HFE ---

TEST(HfeReaderTest, V1CellsBecomeIntervalsOfOneRevolution) {
  fluxtest::HfeFile file;
  const Intervals side0 = {2, 3, 4, 2, 2, 3, 4, 4, 3, 2};
  // Long enough to span two blocks.
  Intervals side1;
  for (int i = 0; i < 300; ++i) side1.push_back(2 + static_cast<std::uint32_t>(i % 3));
  // The second track has the two sides swapped, so a reader that ignored the cylinder or the head
  // would return the wrong list.
  file.tracks = {{fluxtest::hfeCells(fluxtest::cellsOfIntervals(side0)),
                  fluxtest::hfeCells(fluxtest::cellsOfIntervals(side1))},
                 {fluxtest::hfeCells(fluxtest::cellsOfIntervals(side1)),
                  fluxtest::hfeCells(fluxtest::cellsOfIntervals(side0))}};
  const Bytes bytes = fluxtest::writeHfe(file);
  MemorySource source(bytes.data(), bytes.size());
  EXPECT_EQ(detectImageKind(source), ImageKind::kHfeV1);
  HfeReader reader;
  ASSERT_TRUE(reader.open(source));
  EXPECT_EQ(reader.header().tracks, 2);
  EXPECT_EQ(reader.header().sides, 2);
  EXPECT_EQ(reader.header().bitRateKbps, 250);
  FluxTrack track;
  ReadNotes notes;
  ASSERT_TRUE(reader.readTrack(0, 0, track, notes));
  EXPECT_TRUE(notes.empty());
  // At 250 kbit/s with two cells to a data bit there are 500,000 cells a second, so a cell and
  // with it the tick is 2000 ns, and the intervals are plain cell counts.
  EXPECT_DOUBLE_EQ(track.tickNs, 2000.0);
  EXPECT_EQ(track.intervals, side0);
  ASSERT_EQ(track.revolutionNs.size(), 1u);
  // Both sides are as long as the longer one, padded with 0 cells.
  const std::size_t longer = fluxtest::hfeCells(fluxtest::cellsOfIntervals(side1)).size();
  // Eight cells to a byte at 2000 ns each. Side 0 is timed by the length of the longer side,
  // though its own ones end much earlier, because the padding is part of the revolution.
  EXPECT_DOUBLE_EQ(track.revolutionNs[0], static_cast<double>(longer * 8) * 2000.0);
  ASSERT_TRUE(reader.readTrack(0, 1, track, notes));
  EXPECT_EQ(track.intervals, side1);
  ASSERT_TRUE(reader.readTrack(1, 1, track, notes));
  EXPECT_EQ(track.intervals, side0);
  // The file has cylinders 0 and 1 and heads 0 and 1, so each of these asks for the first one past
  // the end.
  EXPECT_FALSE(reader.readTrack(2, 0, track, notes));
  EXPECT_FALSE(reader.readTrack(0, 2, track, notes));
}

TEST(HfeReaderTest, V3Opcodes) {
  // Built as the bytes read once reversed; written reversed.
  const std::vector<std::uint8_t> ops = {
      kHfeOpNop,
      0x88,  // cells 1000 1000: intervals 4 and 4 (the first from the track's start)
      kHfeOpSetBitRate,
      36,    // from here a cell is 36 ticks, 1 µs
      0x44,  // 0100 0100: 4 cells then 4 (of 36 ticks each after the first 0)
      kHfeOpSetIndex,
      kHfeOpSkipBits,
      5,
      0x05,  // only the last 3 cells, 101
      kHfeOpSkipBits,
      0,
      0xFF,  // a bad count: skipped
      kHfeOpRand,
      0x80,
  };
  Bytes side;
  for (std::uint8_t byte : ops) side.push_back(fluxtest::hfeReversed(byte));
  fluxtest::HfeFile file;
  file.v3 = true;
  file.sides = 1;
  file.tracks = {{side}};
  const Bytes bytes = fluxtest::writeHfe(file);
  MemorySource source(bytes.data(), bytes.size());
  EXPECT_EQ(detectImageKind(source), ImageKind::kHfeV3);
  HfeReader reader;
  ASSERT_TRUE(reader.open(source));
  EXPECT_EQ(reader.header().version, 3);
  FluxTrack track;
  ReadNotes notes;
  ASSERT_TRUE(reader.readTrack(0, 0, track, notes));
  // The note comes from the skip count 0xFF, which is larger than the 8 cells of a byte. Reading
  // carries on after it.
  EXPECT_TRUE(notes.has(ReadNote::kBadOpcode));
  // The tick is one period of 36 MHz, so that cells of different lengths in one track can all be
  // given in whole ticks.
  EXPECT_NEAR(track.tickNs, 1e9 / 36e6, 1e-9);
  // 72 ticks a cell at 250 kbit/s until SETBITRATE.
  ASSERT_GE(track.intervals.size(), 6u);
  // 0x88 starts with a 1, so the first interval is one cell, and the next 1 comes 4 cells later.
  // Three 0 cells of 72 ticks are left, and 0x44 adds a 0 and a 1 of 36 each: 216 + 72 = 288. It
  // leaves two 0 cells, which with the first of 101 make 3 cells, and the last 1 follows after 2.
  EXPECT_EQ(track.intervals[0], 72u);
  EXPECT_EQ(track.intervals[1], 4 * 72u);
  EXPECT_EQ(track.intervals[2], 3 * 72u + 2 * 36u);
  EXPECT_EQ(track.intervals[3], 4 * 36u);
  EXPECT_EQ(track.intervals[4], 3 * 36u);
  EXPECT_EQ(track.intervals[5], 2 * 36u);
  std::uint64_t ticks = 0;
  for (std::uint32_t interval : track.intervals) ticks += interval;
  // 8 cells of 72 ticks, then 8 + 3 + 8 + 8 of 36; the cells after the last 1 end no interval.
  EXPECT_LE(ticks, 8 * 72u + 27 * 36u);
  // Time counts every cell, including those after the last 1: 576 + 972 = 1548 ticks, or 43 µs.
  // The cells of the random byte have a known length but unknown values, which is why the
  // intervals past the sixth are only bounded.
  EXPECT_DOUBLE_EQ(track.revolutionNs[0], (8 * 72 + 27 * 36) * track.tickNs);
}

TEST(HfeReaderTest, HostileFiles) {
  fluxtest::HfeFile good;
  good.tracks = {{fluxtest::hfeCells(fluxtest::cellsOfIntervals(someIntervals(400, 0))),
                  fluxtest::hfeCells(fluxtest::cellsOfIntervals(someIntervals(400, 1)))}};
  struct Case {
    const char* name;
    std::function<void(fluxtest::HfeFile&)> change;
    // The length the written file is cut to; 0 leaves it whole.
    std::size_t cutTo;
    bool opens;
  };
  const Case cases[] = {
      {"track list past the end", [](fluxtest::HfeFile& f) { f.trackListBlock = 0xFFFF; }, 0, true},
      {"track data past the end",
       [](fluxtest::HfeFile& f) {
         f.entries = {{0, 0xFFFF, 0xFFFF}};
       },
       0, true},
      {"track longer than the file",
       [](fluxtest::HfeFile& f) {
         // Block 2 is where the data of the track really starts, so only the length is false here.
         f.entries = {{0, 2, 0xFFFF}};
       },
       0, true},
      {"cut inside the track", [](fluxtest::HfeFile&) {}, 512 * 2 + 700, true},
      {"no sides", [](fluxtest::HfeFile& f) { f.sides = 0; }, 0, false},
      {"bit rate 0", [](fluxtest::HfeFile& f) { f.bitRateKbps = 0; }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fluxtest::HfeFile file = good;
    c.change(file);
    Bytes bytes = fluxtest::writeHfe(file);
    if (c.cutTo != 0) bytes.resize(c.cutTo);
    MemorySource source(bytes.data(), bytes.size());
    HfeReader reader;
    // With no sides there is nothing to read, and with a bit rate of 0 a cell has no length, so
    // these fail on opening. Bad offsets and lengths concern single tracks and are left to
    // readTrack.
    ASSERT_EQ(reader.open(source), c.opens);
    if (!c.opens) continue;
    for (int head = 0; head < 2; ++head) {
      FluxTrack track;
      ReadNotes notes;
      // A damaged track may be refused or read in part. If it is read, it may not have more than
      // the 400 intervals that were written.
      if (!reader.readTrack(0, head, track, notes)) continue;
      EXPECT_LE(track.intervals.size(), 400u);
      for (std::uint32_t interval : track.intervals) EXPECT_NE(interval, 0u);
    }
  }
}

// --- IMD ---

// A file of many 64 KiB windows: records, maps and track headers across their edges, a track
// larger than a window, and a track read after one far from it, read as written.
TEST(ImdReaderTest, ALargeFileReadsAsWritten) {
  std::vector<fluxtest::ImdTrack> tracks;
  for (int c = 0; c < 80; ++c) {
    for (int h = 0; h < 2; ++h) {
      fluxtest::ImdTrack t;
      t.cylinder = c;
      t.head = h;
      // Twelve sectors of 128 << 6 = 8192 bytes. Four of them are compressed to one byte, and the
      // other eight alone take 65,536 data bytes, so with its record types the track is larger
      // than a window.
      const bool large = c == 77 && h == 1;
      t.sizeCode = large ? kImdMaxSizeCode : 3;
      for (int r = 1; r <= (large ? 12 : 5); ++r) {
        fluxtest::ImdSector s;
        s.c = static_cast<std::uint8_t>(c);
        s.h = static_cast<std::uint8_t>(h);
        s.r = static_cast<std::uint8_t>(r);
        s.type = (c + r) % 3 == 0 ? kImdRecordNormalCompressed : kImdRecordNormal;
        // The fill varies with cylinder and sector, so a record taken from the wrong offset is
        // noticed.
        s.data = Bytes(std::size_t{128} << t.sizeCode, static_cast<std::uint8_t>(c * 5 + r));
        // Tells the two heads of a cylinder apart. Only uncompressed records can carry it, as a
        // compressed one stores a single byte for the whole sector.
        if (s.type == kImdRecordNormal) s.data.back() = static_cast<std::uint8_t>(h);
        t.sectors.push_back(s);
      }
      tracks.push_back(t);
    }
  }
  const Bytes bytes = fluxtest::writeImd(tracks);
  ASSERT_GT(bytes.size(), 8u << 16);
  MemorySource source(bytes.data(), bytes.size());
  ImdReader reader;
  ASSERT_TRUE(reader.open(source));
  EXPECT_TRUE(reader.notes().empty());
  ASSERT_EQ(reader.tracks().size(), tracks.size());
  // The order jumps from the last track back to the first, then to the large one, cylinder 77 head
  // 1 at 77 * 2 + 1 = 155, and on to its neighbour, so the window has to move both back and
  // forward.
  for (const std::size_t k :
       {std::size_t{159}, std::size_t{0}, std::size_t{155}, std::size_t{156}}) {
    SectorTrack read;
    ReadNotes notes;
    ASSERT_TRUE(reader.readTrack(tracks[k].cylinder, tracks[k].head, read, notes));
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(read.track.sectors.size(), tracks[k].sectors.size());
    for (std::size_t i = 0; i < read.track.sectors.size(); ++i) {
      EXPECT_EQ(read.track.sectors[i].data, tracks[k].sectors[i].data) << k << " " << i;
    }
  }
}

TEST(ImdReaderTest, EveryRecordTypeAndTheMaps) {
  fluxtest::ImdTrack t0;
  t0.mode = 5;
  t0.cylinderMap = true;
  t0.headMap = true;
  for (std::uint8_t type = 0; type <= kImdRecordDeletedErrorCompressed; ++type) {
    fluxtest::ImdSector s;
    s.c = 0;
    // The sector names head 1 although its track is on head 0, which is what the head map is for.
    // The track is still looked up by its physical head.
    s.h = 1;
    s.r = static_cast<std::uint8_t>(type + 1);
    s.type = type;
    s.data = Bytes(256, static_cast<std::uint8_t>(0x40 + type));
    // Odd types store all their bytes, so one byte that differs shows that they were not expanded
    // from a single fill value.
    if (type % 2 == 1) s.data[10] = 0x99;
    t0.sectors.push_back(s);
  }
  fluxtest::ImdTrack t1;
  t1.mode = 0;
  t1.cylinder = 1;
  t1.head = 1;
  // With this code each sector has its own size, here 128 and 1024 bytes. The second gives n = 3,
  // since 128 << 3 is 1024.
  t1.sizeCode = kImdSizeTable;
  fluxtest::ImdSector small;
  small.r = 3;
  small.c = 1;
  small.h = 1;
  small.data = Bytes(128, 0x11);
  fluxtest::ImdSector large = small;
  large.r = 4;
  large.data = Bytes(1024, 0x22);
  t1.sectors = {small, large};
  const Bytes bytes = fluxtest::writeImd({t0, t1});
  MemorySource source(bytes.data(), bytes.size());
  EXPECT_EQ(detectImageKind(source), ImageKind::kImd);
  ImdReader reader;
  ASSERT_TRUE(reader.open(source));
  EXPECT_TRUE(reader.notes().empty());
  ASSERT_EQ(reader.tracks().size(), 2u);

  SectorTrack track;
  ReadNotes notes;
  ASSERT_TRUE(reader.readTrack(0, 0, track, notes));
  EXPECT_EQ(track.track.encoding, TrackEncoding::kMfm);
  EXPECT_EQ(track.track.dataRateKbps, 250);
  ASSERT_EQ(track.track.sectors.size(), 9u);
  for (std::uint8_t type = 0; type <= kImdRecordDeletedErrorCompressed; ++type) {
    SCOPED_TRACE(static_cast<int>(type));
    const DecodedSector& s = track.track.sectors[type];
    EXPECT_EQ(s.h, 1);
    EXPECT_EQ(s.r, type + 1);
    EXPECT_EQ(s.n, 1);
    EXPECT_TRUE(s.idCrcGood);
    // Type 0 is an ID without data. Types 3, 4, 7 and 8 carry the deleted mark, and 5 to 8 were
    // read with a data error, so only 1 to 4 have a good data checksum.
    EXPECT_EQ(s.hasData, type != 0);
    EXPECT_EQ(s.deleted, type == 3 || type == 4 || type == 7 || type == 8);
    EXPECT_EQ(s.dataCrcGood, type >= 1 && type <= 4);
    if (type == 0) continue;
    Bytes expected = t0.sectors[type].data;
    if (type % 2 == 0) expected.assign(256, expected[0]);
    EXPECT_EQ(s.data, expected);
  }
  ASSERT_TRUE(reader.readTrack(1, 1, track, notes));
  EXPECT_EQ(track.track.encoding, TrackEncoding::kFm);
  EXPECT_EQ(track.track.dataRateKbps, 500);
  ASSERT_EQ(track.track.sectors.size(), 2u);
  EXPECT_EQ(track.track.sectors[1].n, 3);
  EXPECT_EQ(track.track.sectors[1].data, large.data);
  EXPECT_FALSE(reader.readTrack(1, 0, track, notes));
}

TEST(ImdReaderTest, HostileFiles) {
  fluxtest::ImdTrack track;
  for (int r = 1; r <= 16; ++r) {
    fluxtest::ImdSector s;
    s.r = static_cast<std::uint8_t>(r);
    s.data = Bytes(256, static_cast<std::uint8_t>(r));
    track.sectors.push_back(s);
  }
  const Bytes good = fluxtest::writeImd({track, track});
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    ReadNote note;
    std::size_t tracks;
  };
  // A track is 5 header bytes, 16 sector numbers and 16 records of a type byte and 256 data bytes:
  // 4133 in all. Taking two of them off the file size gives the length of the text in front, so
  // b[text] is the mode of the first track, b[text + 4] its size code and b[text + 21] its first
  // record type.
  const std::size_t text = good.size() - 2 * (5 + 16 + 16 * 257);
  const Case cases[] = {
      {"cut inside the second track", [](Bytes& b) { b.erase(b.end() - 100, b.end()); },
       ReadNote::kTruncated, 1},
      {"a record type past 8", [&](Bytes& b) { b[text + 5 + 16] = 9; }, ReadNote::kBadRecord, 0},
      {"a mode past 5", [&](Bytes& b) { b[text] = 6; }, ReadNote::kBadRecord, 0},
      {"a size code past 6", [&](Bytes& b) { b[text + 4] = 7; }, ReadNote::kBadRecord, 0},
      {"a size table past the largest size",
       [](Bytes& b) {
         fluxtest::ImdTrack sized;
         sized.sizeCode = kImdSizeTable;
         fluxtest::ImdSector huge;
         huge.type = kImdRecordNormalCompressed;
         // One byte over the limit. The compressed record stores a single byte, so the size must
         // be rejected from the table alone, as the file itself stays small.
         huge.data = Bytes(kImdLargestSector + 1, 0xE5);
         sized.sectors = {huge};
         b = fluxtest::writeImd({sized});
       },
       ReadNote::kBadRecord, 0},
      {"a thousand empty tracks",
       [](Bytes& b) {
         // Five bytes make a whole track with 0 sectors, so a small file can claim very many of
         // them. The list stops at kMaxSectorTracks and the rest are noted as dropped.
         for (int i = 0; i < 1000; ++i) b.insert(b.end(), {5, 0, 0, 0, 1});
       },
       ReadNote::kTracksDropped, static_cast<std::size_t>(kMaxSectorTracks)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.damage(bytes);
    MemorySource source(bytes.data(), bytes.size());
    ImdReader reader;
    // Opening succeeds even when the first track is bad. The list then ends before the bad track,
    // so it may be empty, and the note says why.
    ASSERT_TRUE(reader.open(source));
    EXPECT_TRUE(reader.notes().has(c.note));
    EXPECT_EQ(reader.tracks().size(), c.tracks);
  }
}

// --- Raw sector images ---

TEST(RawSectorImageTest, SectorsInCylinderHeadSectorOrderAndFillerSectorsMissing) {
  Bytes bytes = fluxtest::rawImage();
  // 40 cylinders * 2 heads * 16 sectors * 256 bytes.
  ASSERT_EQ(bytes.size(), 327680u);
  // Cylinder 3, head 1, sector 5 holds the filler text of a sector a tool could not read.
  const std::string filler = "-=[BAD SECTOR]=-";
  // Sectors count from 1, so sector 5 is the fifth of its track: (7 * 16 + 4) * 256 = 29,696.
  const std::size_t at = ((3 * 2 + 1) * 16 + 4) * 256;
  for (std::size_t i = 0; i < 256; ++i) bytes[at + i] = static_cast<std::uint8_t>(filler[i % 16]);
  MemorySource source(bytes.data(), bytes.size());
  EXPECT_EQ(detectImageKind(source), ImageKind::kRawSectors);
  RawSectorImage image;
  ASSERT_TRUE(image.open(source));
  SectorTrack track;
  ReadNotes notes;
  ASSERT_TRUE(image.readTrack(3, 1, track, notes));
  ASSERT_EQ(track.track.sectors.size(), 16u);
  for (int r = 1; r <= 16; ++r) {
    SCOPED_TRACE(r);
    const DecodedSector& s = track.track.sectors[static_cast<std::size_t>(r - 1)];
    EXPECT_EQ(s.c, 3);
    EXPECT_EQ(s.h, 1);
    EXPECT_EQ(s.r, r);
    EXPECT_EQ(s.n, 1);
    // The unreadable sector stays in the list with its ID but without data, so the track still has
    // 16 sectors and the filler text is not passed on as content.
    EXPECT_EQ(s.hasData, r != 5);
    EXPECT_EQ(s.dataCrcGood, r != 5);
    if (r != 5) {
      EXPECT_EQ(s.data, fluxtest::rawSectorBytes(3, 1, r));
    }
  }
  // Cylinders run from 0 to 39, so 40 is the first one past the end.
  EXPECT_FALSE(image.readTrack(40, 0, track, notes));
  // A filler text that only starts the sector is data.
  Bytes partly(256, 0);
  std::copy(filler.begin(), filler.end(), partly.begin());
  // The text has to repeat through the whole sector; one copy followed by zeros is not enough.
  EXPECT_FALSE(isFillerSector(partly.data(), partly.size()));
}

// --- Kinds ---

TEST(ImageKindTest, KnownByContentNeverByName) {
  d88test::Image d88;
  d88.tracks[0].push_back(d88test::Sector());
  fluxtest::KryoFluxStream bare;
  bare.intervals = {0x20};
  Bytes kryoFluxWithoutInfo = fluxtest::writeKryoFluxStream(bare);
  struct Case {
    const char* name;
    Bytes bytes;
    ImageKind kind;
  };
  // An image one byte short of 327,680 must not pass as raw sectors. In the last case a StreamInfo
  // head follows an unknown block, which shows that a stream is not searched for further in: the
  // first block decides.
  const Case cases[] = {
      {"SCP", fluxtest::writeScp({}), ImageKind::kScp},
      {"HFE v1", fluxtest::writeHfe({}), ImageKind::kHfeV1},
      {"IMD", fluxtest::writeImd({}), ImageKind::kImd},
      {"KryoFlux stream starting with StreamInfo", kryoFluxWithoutInfo, ImageKind::kKryoFluxStream},
      {"D88", d88test::buildImage(d88), ImageKind::kD88},
      {"raw 2D", fluxtest::rawImage(), ImageKind::kRawSectors},
      {"raw 2D one byte short", Bytes(327679, 0), ImageKind::kUnknown},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, ImageKind::kUnknown},
      {"empty", Bytes{}, ImageKind::kUnknown},
      {"an OOB block of no stream type", Bytes{kKfOob, 0x07, 0, 0, kKfOob, kKfOobStreamInfo, 8, 0},
       ImageKind::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source gets only the bytes and never the case's name, and for the empty case its size is
    // 0, so detection must cope with not having even a first byte.
    MemorySource source(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(detectImageKind(source), c.kind);
  }
}

}  // namespace
