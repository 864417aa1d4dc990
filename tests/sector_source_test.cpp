// The assembly through a source of sector copies other than a D88 image: the choice of copies,
// and the cut's reading of the last image first, which must choose as reading every copy does.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "set_assembly.h"
#include "set_plan.h"

namespace {

// A dump that is no file: each sector's copy is made up from a seed, and has no place.
class MadeUpSource : public SectorSource {
 public:
  explicit MadeUpSource(unsigned seed) : seed_(seed) {}

  SectorRead read(const SectorAddress& at, std::uint8_t* dest) override {
    ++reads;
    std::mt19937 pick(seed_ * 7919u + static_cast<unsigned>(at.track * 64 + at.r));
    SectorRead copy;
    const unsigned kind = pick() % 8;
    if (kind == 0) return copy;
    copy.state = kind == 1   ? CopyState::kShort
                 : kind == 2 ? CopyState::kFlagged
                             : CopyState::kWhole;
    copy.status = kind == 2 ? 0xB0 : 0;
    copy.dataSize = at.needed;
    copy.bytes = copy.state == CopyState::kShort ? at.needed / 2 : at.needed;
    // Two versions of the disk, so that clean copies may differ.
    std::memset(dest, static_cast<int>(at.r + (kind == 3 ? 100 : 0)),
                static_cast<std::size_t>(copy.bytes));
    return copy;
  }

  int reads = 0;

 private:
  unsigned seed_;
};

TEST(SectorSourceTest, ReadingTheLastImageFirstChoosesAsReadingEveryCopy) {
  constexpr int kDisk = 1;
  constexpr int kImages = 4;
  int fewerReads = 0;
  for (unsigned trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    SetAssembly every;
    SetAssembly ahead;
    std::vector<MadeUpSource> sources;
    for (int image = 0; image < kImages; ++image) {
      sources.emplace_back(trial * kImages + static_cast<unsigned>(image));
      ahead.expectImage({image, 0}, kDisk);
    }
    ASSERT_TRUE(ahead.isLastImage({kImages - 1, 0}, kDisk));
    MadeUpSource last(trial * kImages + kImages - 1);
    ahead.readLastAhead(last, kDisk);
    for (int image = 0; image < kImages; ++image) {
      MadeUpSource again = sources[static_cast<std::size_t>(image)];
      every.addImage(again, {image, 0}, kDisk);
      ahead.addImage(sources[static_cast<std::size_t>(image)], {image, 0}, kDisk);
    }
    every.settleAll();
    ahead.settleAll();
    int aheadReads = last.reads;
    for (const MadeUpSource& source : sources) aheadReads += source.reads;
    if (aheadReads < kImages * last.reads) ++fewerReads;
    EXPECT_EQ(ahead.imagesOf(kDisk), kImages);
    const int first = firstFileOfDisk(kDisk);
    for (int index = first; index < first + planFor(kDisk).fileCount; ++index) {
      const AssembledFile& want = every.file(index);
      const AssembledFile& got = ahead.file(index);
      SCOPED_TRACE(want.cut.name);
      EXPECT_EQ(got.state, want.state);
      EXPECT_EQ(std::memcmp(ahead.bytesOf(index), every.bytesOf(index),
                            static_cast<std::size_t>(want.cut.size)),
                0);
      EXPECT_EQ(got.fromSeveralImages(), want.fromSeveralImages());
      for (int k = 0; k < want.sectorCount; ++k) {
        EXPECT_EQ(got.chosen[k].from, want.chosen[k].from) << k;
        EXPECT_EQ(got.chosen[k].state, want.chosen[k].state) << k;
        EXPECT_EQ(got.chosen[k].dataOffset, -1);
      }
    }
  }
  // The made-up dumps leave some files whole and clean in the last image, and those are read once.
  EXPECT_GT(fewerReads, 100);
}

// The last image read ahead is taken even when its own turn never comes.
TEST(SectorSourceTest, ALastImageReadAheadIsTakenAtSettling) {
  constexpr int kDisk = 2;
  SetAssembly every;
  SetAssembly ahead;
  MadeUpSource first(11);
  MadeUpSource last(12);
  ahead.expectImage({0, 0}, kDisk);
  ahead.expectImage({0, 1}, kDisk);
  ahead.readLastAhead(last, kDisk);
  ahead.addImage(first, {0, 0}, kDisk);
  ahead.settleAll();
  MadeUpSource firstAgain(11);
  MadeUpSource lastAgain(12);
  every.addImage(firstAgain, {0, 0}, kDisk);
  every.addImage(lastAgain, {0, 1}, kDisk);
  every.settleAll();
  const int index = firstFileOfDisk(kDisk);
  for (int i = index; i < index + planFor(kDisk).fileCount; ++i) {
    EXPECT_EQ(ahead.file(i).state, every.file(i).state);
    EXPECT_EQ(std::memcmp(ahead.bytesOf(i), every.bytesOf(i),
                          static_cast<std::size_t>(every.file(i).cut.size)),
              0);
  }
}

}  // namespace
