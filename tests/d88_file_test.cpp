#include "d88_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "d88_builder.h"
#include "test_support.h"

namespace d88test {
namespace {

Sector sector(int c, int h, int r, int n, Bytes data) {
  Sector s;
  s.c = c;
  s.h = h;
  s.r = r;
  s.n = n;
  s.data = std::move(data);
  return s;
}

Bytes filled(std::size_t size, std::uint8_t value) {
  return Bytes(size, value);
}

Bytes prefix(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// A header alone, with the given disk size.
Bytes headerWithSize(std::int64_t diskSize) {
  Image image;
  image.overrideDiskSize = true;
  image.diskSize = diskSize;
  return buildImage(image);
}

class D88FileTest : public ::testing::Test {
 protected:
  // Writes the bytes to a file and opens it.
  bool openBytes(const Bytes& bytes) {
    writeFile(dir_.file("image.d88"), bytes);
    return file_.open(dir_.file("image.d88").c_str());
  }
  // Opens a file holding this one image and selects it.
  void selectOnly(const Image& image) {
    ASSERT_TRUE(openBytes(buildImage(image)));
    ASSERT_TRUE(file_.selectImage(0));
  }
  // The long walks of one chain, in the two ways RemembersLongWalksAndAnswersAsThePlainWalk
  // builds it.
  void checkLongWalks(bool runs);

  TempDir dir_;
  D88File file_;
};

struct WalkCase {
  const char* what;
  Bytes file;
  int images;
  IndexEnd end;
  std::int64_t endOffset;
};

TEST_F(D88FileTest, IndexesImagesBackToBack) {
  const Bytes disk = buildImage(setDisk(1, 1));
  Bytes junk688 = filled(kImageHeaderSize, 0xFF);
  ImageHeader::DiskSize::put(junk688.data(), 1000);
  std::vector<Bytes> sixtyFive(65, headerWithSize(kImageHeaderSize));
  const std::int64_t d = static_cast<std::int64_t>(disk.size());
  const std::int64_t h = kImageHeaderSize;
  const WalkCase cases[] = {
      {"empty file", {}, 0, IndexEnd::kEndOfFile, 0},
      {"687 bytes", filled(kImageHeaderSize - 1, 0x10), 0, IndexEnd::kEndOfFile, 0},
      {"exactly one header", headerWithSize(kImageHeaderSize), 1, IndexEnd::kEndOfFile, h},
      {"disk size 0", headerWithSize(0), 0, IndexEnd::kBadDiskSize, 0},
      {"disk size below a header", headerWithSize(h - 1), 0, IndexEnd::kBadDiskSize, 0},
      {"negative disk size", headerWithSize(-4096), 0, IndexEnd::kBadDiskSize, 0},
      {"disk size past the end", headerWithSize(1 << 20), 1, IndexEnd::kEndOfFile, 1 << 20},
      {"second size 0", concat({headerWithSize(h), headerWithSize(0)}), 1, IndexEnd::kBadDiskSize,
       h},
      {"two disks", concat({disk, disk}), 2, IndexEnd::kEndOfFile, 2 * d},
      {"trailing bytes shorter than a header", concat({disk, filled(687, 0xE5)}), 1,
       IndexEnd::kEndOfFile, d},
      {"trailing bytes that look like a header", concat({disk, junk688}), 2, IndexEnd::kEndOfFile,
       d + 1000},
      {"65 images", concat(sixtyFive), 64, IndexEnd::kImageLimit, 64 * h},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(openBytes(c.file));
    EXPECT_EQ(file_.imageCount(), c.images);
    EXPECT_EQ(file_.indexEnd(), c.end);
    EXPECT_EQ(file_.indexEndOffset(), c.endOffset);
    EXPECT_EQ(file_.fileSize(), static_cast<std::int64_t>(c.file.size()));
  }
}

TEST_F(D88FileTest, SelectsEachImageAtItsOwnOffset) {
  Image first = setDisk(1, 1);
  first.mediaType = 0x10;
  Image second = setDisk(2, 2);
  second.mediaType = 0x20;
  ASSERT_TRUE(openBytes(concat({buildImage(first), buildImage(second)})));
  ASSERT_EQ(file_.imageCount(), 2);
  EXPECT_EQ(file_.imageOffset(1), static_cast<std::int64_t>(buildImage(first).size()));
  EXPECT_EQ(file_.imageOffset(2), 0);
  std::uint8_t data[256];
  for (int i : {1, 0, 1}) {
    ASSERT_TRUE(file_.selectImage(i));
    EXPECT_EQ(file_.mediaType(), i == 0 ? 0x10 : 0x20);
    EXPECT_STREQ(file_.diskName(), i == 0 ? "DISK1" : "DISK2");
    ASSERT_EQ(file_.readSector(5, 2, 1, 7, 1, data, 256), 256);
    EXPECT_EQ(Bytes(data, data + 256), sectorBytes(i + 1, 5, 7));
  }
}

// A sparse file with headers near and past 2 GiB: offsets are added in 64 bits, and an image
// whose size carries the next offset past 2^31 - 1 is the last one indexed.
TEST_F(D88FileTest, StopsIndexingPastTwoGigabytes) {
  const std::int64_t second = 0x7FFFFF00;
  const std::int64_t third = second + 0x1000;
  const std::string path = dir_.file("sparse.d88");
  {
    std::ofstream out(path, std::ios::binary);
    const Bytes first = headerWithSize(second);
    const Bytes big = headerWithSize(0x1000);
    const Bytes small = headerWithSize(kImageHeaderSize);
    out.write(reinterpret_cast<const char*>(first.data()), kImageHeaderSize);
    out.seekp(second);
    out.write(reinterpret_cast<const char*>(big.data()), kImageHeaderSize);
    // Where a stream would stand after reading the second header, and at the third offset.
    out.write(reinterpret_cast<const char*>(small.data()), kImageHeaderSize);
    out.seekp(third);
    out.write(reinterpret_cast<const char*>(small.data()), kImageHeaderSize);
    ASSERT_TRUE(out.good());
  }
  ASSERT_TRUE(file_.open(path.c_str()));
  EXPECT_EQ(file_.imageCount(), 2);
  EXPECT_EQ(file_.indexEnd(), IndexEnd::kOffsetLimit);
  EXPECT_EQ(file_.imageOffset(1), second);
  ASSERT_TRUE(file_.selectImage(1));
  EXPECT_EQ(file_.mediaType(), 0);
}

struct NameCase {
  const char* what;
  std::string field;
  const char* name;
};

TEST_F(D88FileTest, CopiesTheNameUpToNulOrSixteenBytes) {
  const NameCase cases[] = {
      {"sixteen characters, no NUL", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP"},
      {"empty", std::string("\0XYZ", 4), ""},
      {"ends at the first NUL", std::string("AB\0CD", 5), "AB"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    image.name = c.field;
    selectOnly(image);
    EXPECT_STREQ(file_.diskName(), c.name);
    EXPECT_EQ(std::strlen(file_.diskName()), std::strlen(c.name));
  }
}

TEST_F(D88FileTest, SelectionFailuresResetTheSelection) {
  D88File closed;
  EXPECT_FALSE(closed.selectImage(0));
  EXPECT_EQ(closed.mediaType(), -1);

  Image image;
  image.name = "NAMED";
  image.mediaType = 0x20;
  selectOnly(image);
  EXPECT_EQ(file_.mediaType(), 0x20);
  for (int index : {-1, 1, 64}) {
    ASSERT_TRUE(file_.selectImage(0));
    EXPECT_FALSE(file_.selectImage(index));
    EXPECT_EQ(file_.mediaType(), -1);
    EXPECT_STREQ(file_.diskName(), "");
  }
}

TEST_F(D88FileTest, ClosingKeepsTheNameAndReadsNothing) {
  Image image = setDisk(3, 3);
  selectOnly(image);
  std::uint8_t data[256];
  ASSERT_TRUE(file_.open(nullptr));
  EXPECT_EQ(file_.imageCount(), 0);
  EXPECT_EQ(file_.mediaType(), -1);
  EXPECT_STREQ(file_.diskName(), "DISK3");
  EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, 256), 0);
  EXPECT_TRUE(sectorIds(file_, 0).empty());
  EXPECT_FALSE(file_.selectImage(0));
}

// Whatever came before, a new file is read as a new object would read it: no name, no media and
// no track of the file before, whether that one was closed or not.
TEST_F(D88FileTest, OpeningAnotherFileStartsAfresh) {
  const std::string other = dir_.file("other.d88");
  writeFile(other, concat({headerWithSize(kImageHeaderSize), headerWithSize(kImageHeaderSize)}));
  std::uint8_t data[256];
  for (const bool closedFirst : {false, true}) {
    SCOPED_TRACE(closedFirst ? "closed first" : "still open");
    selectOnly(setDisk(1, 1));
    if (closedFirst) {
      ASSERT_TRUE(file_.open(nullptr));
    }
    ASSERT_TRUE(file_.open(other.c_str()));
    EXPECT_EQ(file_.imageCount(), 2);
    EXPECT_EQ(file_.mediaType(), -1);
    EXPECT_STREQ(file_.diskName(), "");
    EXPECT_FALSE(file_.hasTrack(0));
    EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, 256), 0);
  }

  selectOnly(setDisk(1, 1));
  file_.reset();
  EXPECT_EQ(file_.imageCount(), 0);
  EXPECT_EQ(file_.fileSize(), 0);
  EXPECT_EQ(file_.diskSize(), 0);
  EXPECT_STREQ(file_.diskName(), "");
  EXPECT_FALSE(file_.selectImage(0));
  ASSERT_TRUE(file_.open(dir_.file("image.d88").c_str()));
  ASSERT_TRUE(file_.selectImage(0));
}

TEST_F(D88FileTest, CannotOpenMissingFilesOrFolders) {
  EXPECT_FALSE(file_.open(dir_.file("missing.d88").c_str()));
  EXPECT_EQ(file_.openError(), ENOENT);
  EXPECT_FALSE(file_.open(dir_.path().string().c_str()));
  EXPECT_EQ(file_.openError(), EISDIR);
  EXPECT_EQ(file_.imageCount(), 0);
}

TEST(PlausibleHeaderTest, KnowsAHeaderFromOtherBytes) {
  const Bytes disk = buildImage(setDisk(1, 1));
  auto with = [&](std::size_t at, std::int64_t value, bool byte = false) {
    Bytes header(disk.begin(), disk.begin() + kImageHeaderSize);
    if (byte) {
      header[at] = static_cast<std::uint8_t>(value);
    } else {
      putLe32(header, at, value);
    }
    return header;
  };
  // A writer that keeps 160 track entries starts track 0 at 0x2A0, right where entries 160 to
  // 163 would be: those four hold the first sector header's bytes.
  Bytes short160(disk.begin(), disk.begin() + kImageHeaderSize);
  ImageHeader::TrackTable::put(short160.data(), 0, 0x2A0);
  for (int i = 0; i < 16; ++i) short160[0x2A0 + i] = static_cast<std::uint8_t>(0x01 + i);
  const std::int64_t diskSize = static_cast<std::int64_t>(disk.size());
  struct Case {
    const char* what;
    Bytes header;
    bool plausible;
  };
  const Case cases[] = {
      {"a disk of the set", with(0, 0, false), true},
      {"2HD", with(ImageHeader::MediaType::kOffset, kMedia2HD, true), true},
      {"media type 0x9A", with(ImageHeader::MediaType::kOffset, 0x9A, true), false},
      {"disk size below a header", with(ImageHeader::DiskSize::kOffset, kImageHeaderSize - 1),
       false},
      {"negative disk size", with(ImageHeader::DiskSize::kOffset, -1), false},
      {"a track past the disk size", with(ImageHeader::TrackTable::offsetOf(3), diskSize + 1),
       false},
      {"a track at the disk size", with(ImageHeader::TrackTable::offsetOf(3), diskSize), true},
      {"a negative track entry", with(ImageHeader::TrackTable::offsetOf(3), -16), false},
      {"160 entries, then the first sector", short160, true},
      {"zeros", Bytes(kImageHeaderSize, 0), false},
      {"a PNG's first bytes", Bytes(kImageHeaderSize, 0x89), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isPlausibleImageHeader(c.header.data()), c.plausible);
  }
}

TEST_F(D88FileTest, FindsSectorsByIdInAnyOrder) {
  selectOnly(setDisk(4, 4, /*interleaved=*/true));
  std::uint8_t data[256];
  for (int track : {0, 7, 79}) {
    for (int r = 1; r <= kDiskSectors; ++r) {
      ASSERT_EQ(file_.readSector(track, track / 2, track % 2, r, 1, data, 256), 256);
      const Bytes expected = track == 0 && r == 1 ? idSectorBytes(4, 4) : sectorBytes(4, track, r);
      EXPECT_EQ(Bytes(data, data + 256), expected) << track << " R " << r;
    }
  }
  const Bytes ids = sectorIds(file_, 9);
  ASSERT_EQ(ids.size(), 4u * kDiskSectors);
  for (int i = 0; i < kDiskSectors; ++i) {
    EXPECT_EQ(ids[4 * i], 4);
    EXPECT_EQ(ids[4 * i + 1], 1);
    EXPECT_EQ(ids[4 * i + 2], kInterleave[i]);
    EXPECT_EQ(ids[4 * i + 3], 1);
  }
}

struct MissCase {
  const char* what;
  int track, c, h, r, n;
};

TEST_F(D88FileTest, ReadsNothingWhereNoSectorMatches) {
  Image image = setDisk(1, 1);
  image.tracks.erase(3);
  image.trackEntries[5] = -16;
  image.trackEntries[6] = 10'000'000;
  selectOnly(image);
  const MissCase cases[] = {
      {"other N", 2, 1, 0, 1, 2},          {"other C", 2, 0, 0, 1, 1},
      {"other H", 2, 1, 1, 1, 1},          {"R 17", 2, 1, 0, 17, 1},
      {"C above a byte", 2, 257, 0, 1, 1}, {"absent track", 3, 1, 1, 1, 1},
      {"negative entry", 5, 2, 1, 1, 1},   {"entry past the disk", 6, 3, 0, 1, 1},
      {"track 164", 164, 82, 0, 1, 1},     {"track -1", -1, 0, 0, 1, 1},
  };
  std::uint8_t data[256];
  for (const MissCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(data, 0xAA, sizeof data);
    EXPECT_EQ(file_.readSector(c.track, c.c, c.h, c.r, c.n, data, 256), 0);
    EXPECT_EQ(data[0], 0xAA);
  }
  EXPECT_TRUE(sectorIds(file_, 3).empty());
  EXPECT_TRUE(sectorIds(file_, 6).empty());
}

// An entry equal to the disk size names a track, whose headers stand at the image's end: only an
// entry past the disk size is absent.
TEST_F(D88FileTest, ATrackEntryAtTheDiskSizeIsATrack) {
  Image image;
  image.tracks[2].push_back(sector(1, 0, 1, 1, filled(256, 1)));
  Bytes last = filled(256, 0);
  last[0] = 0x5A;
  image.tracks[3].push_back(sector(1, 1, 1, 1, last));
  image.overrideDiskSize = true;
  image.diskSize = dataOffsets(image).at({3, 1}) - kSectorHeaderSize;
  selectOnly(image);
  EXPECT_EQ(file_.imageCount(), 1);
  ASSERT_TRUE(file_.hasTrack(3));
  EXPECT_EQ(file_.trackOffset(3), image.diskSize);
  std::uint8_t data[256] = {};
  EXPECT_EQ(file_.readSector(3, 1, 1, 1, 1, data, 256), 256);
  EXPECT_EQ(data[0], 0x5A);
}

TEST_F(D88FileTest, HonoursTheSectorCountOfEachHeader) {
  Image image;
  std::vector<Sector>& track = image.tracks[0];
  track.push_back(sector(0, 0, 1, 1, filled(256, 1)));
  track.push_back(sector(0, 0, 2, 1, filled(256, 2)));
  track.back().count = 2;  // says it is the last one
  track.push_back(sector(0, 0, 3, 1, filled(256, 3)));
  std::vector<Sector>& zero = image.tracks[1];
  zero.push_back(sector(0, 1, 1, 1, filled(256, 4)));
  zero.back().count = 0;
  zero.push_back(sector(0, 1, 2, 1, filled(256, 5)));
  std::vector<Sector>& later = image.tracks[2];
  later.push_back(sector(1, 0, 1, 1, filled(256, 6)));
  later.push_back(sector(1, 0, 2, 1, filled(256, 7)));
  later.back().count = 0;
  later.push_back(sector(1, 0, 3, 1, filled(256, 8)));
  selectOnly(image);

  // Each search starts at the track's first header, also after one that stopped further on.
  std::uint8_t data[256];
  EXPECT_EQ(file_.readSector(0, 0, 0, 2, 1, data, 256), 256);
  EXPECT_EQ(file_.readSector(0, 0, 0, 3, 1, data, 256), 0);
  EXPECT_EQ(file_.readSector(1, 0, 1, 1, 1, data, 256), 0);
  EXPECT_EQ(file_.readSector(1, 0, 1, 2, 1, data, 256), 0);
  EXPECT_EQ(file_.readSector(2, 1, 0, 1, 1, data, 256), 256);
  EXPECT_EQ(file_.readSector(2, 1, 0, 3, 1, data, 256), 0);
  EXPECT_EQ(file_.readSector(2, 1, 0, 1, 1, data, 256), 256);
  // A second search of a track stops at the count of 0 as the first did, whether it looks for
  // the header that holds it or for one after it, in either order.
  for (const int t : {1, 2}) {
    for (const int r : {1, 1, 2, 2, 1}) {
      SCOPED_TRACE(testing::Message() << "track " << t << " R " << r);
      // Track 2 holds the count of 0 at R 2, after R 1.
      const int sought = t == 1 ? r : r + 1;
      EXPECT_EQ(file_.readSector(t, t - 1, 2 - t, sought, 1, data, 256), 0);
    }
  }

  Bytes ids = sectorIds(file_, 0);
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_EQ(ids[6], 2);
  ids = sectorIds(file_, 1);
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(ids[6], 2);
}

// The walk of one track, read straight from the bytes as the format says: the reference that
// the reader's remembered walks must agree with.
std::vector<SectorHeader> plainWalk(const Bytes& bytes, std::int64_t start) {
  std::vector<SectorHeader> walk;
  std::int64_t at = start;
  for (int i = 0; i < kMaxSectorsPerTrack; ++i) {
    if (at + kSectorHeaderSize > static_cast<std::int64_t>(bytes.size())) break;
    const std::uint8_t* raw = bytes.data() + at;
    SectorHeader header;
    header.c = raw[SectorHeader::C::kOffset];
    header.h = raw[SectorHeader::H::kOffset];
    header.r = raw[SectorHeader::R::kOffset];
    header.n = raw[SectorHeader::N::kOffset];
    header.sectorCount = readLe16(raw + SectorHeader::Count::kOffset);
    header.dataSize = readLe16(raw + SectorHeader::DataSize::kOffset);
    header.dataOffset = at + kSectorHeaderSize;
    walk.push_back(header);
    at = header.dataOffset + header.dataSize;
    if (i == header.sectorCount - 1) break;
  }
  return walk;
}

// Long tracks are walked once and remembered, also across images and where one track runs into
// another's headers at another place in its walk; every answer stays what the plain walk gives.
// Here the tracks of three images enter one chain of 700 headers: at its start or at its 50th
// header, each straight or through a header of the image's own. Counts end each of those four
// walks, and a count of 0 at header 400 hides what follows it from the search. R cycles through
// 0 to 9, or stands still for 100 headers at a time, so that the walks are kept as runs of alike
// headers that span stretches, are entered in the middle, hold the count of 0 for twenty
// headers, and end inside a run.
TEST_F(D88FileTest, RemembersLongWalksAndAnswersAsThePlainWalk) {
  for (const bool runs : {false, true}) {
    SCOPED_TRACE(runs ? "runs of alike headers" : "R cycling");
    checkLongWalks(runs);
  }
}

void D88FileTest::checkLongWalks(bool runs) {
  constexpr int kImages = 3;
  constexpr int kImageSize = kImageHeaderSize + 2 * kSectorHeaderSize;
  constexpr int kChain = 700;
  constexpr int kStep = kSectorHeaderSize + 1;
  const std::int64_t chain = kImages * kImageSize;
  Bytes bytes(static_cast<std::size_t>(chain + kChain * kStep), 0);
  const auto headerAt = [&](std::int64_t at, int r, int count, int dataSize) {
    SectorHeader::C::put(&bytes[at], 1);
    SectorHeader::R::put(&bytes[at], r);
    SectorHeader::N::put(&bytes[at], 1);
    SectorHeader::Count::put(&bytes[at], count);
    SectorHeader::DataSize::put(&bytes[at], dataSize);
  };
  for (int i = 0; i < kChain; ++i) {
    int r = runs ? i / 100 % 3 : i % 10;
    if (i == 30) r = 102;
    if (i == 200) r = 101;
    if (i == 450) r = 100;
    int count = 0xFFFF;
    if (i == 400) count = 0;
    if (runs && i >= 400 && i < 420) {
      // A run of headers of one ID of its own, each with a count of 0.
      r = 104;
      count = 0;
    }
    if (i == 599) count = 600;  // ends the walk that starts at the chain
    if (i == 620) count = 622;  // the one that enters it through a header of its own
    if (i == 660) count = 611;  // the one that starts at header 50
    if (i == 680) count = 632;  // the one that enters header 50 through a header of its own
    // With runs, headers 500 to 599 are alike, count included: the walk that enters the chain
    // through a header of its own then ends at header 598, inside their run.
    if (runs && i >= 500 && i < 600) count = 600;
    headerAt(chain + i * kStep, r, count, 1);
  }
  for (int k = 0; k < kImages; ++k) {
    const std::int64_t image = k * kImageSize;
    const bool last = k == kImages - 1;
    ImageHeader::MediaType::put(&bytes[image], kMedia2D);
    // The last image reaches over the chain, so that its tracks can start inside it.
    ImageHeader::DiskSize::put(&bytes[image],
                               last ? static_cast<std::int64_t>(bytes.size()) - image : kImageSize);
    const std::int64_t toStart = image + kImageHeaderSize;
    const std::int64_t to50 = toStart + kSectorHeaderSize;
    headerAt(toStart, 77, 0xFFFF, static_cast<int>(chain - toStart - kSectorHeaderSize));
    headerAt(to50, 78, 0xFFFF, static_cast<int>(chain + 50 * kStep - to50 - kSectorHeaderSize));
    for (int t = 0; t < kTrackCount; ++t) {
      std::int64_t entry = (t % 2 == 0 ? toStart : to50) - image;
      if (last && t % 4 == 1) entry = chain - image;
      if (last && t % 4 == 3) entry = chain + 50 * kStep - image;
      ImageHeader::TrackTable::put(&bytes[image], t, entry);
    }
  }
  ASSERT_TRUE(openBytes(bytes));
  std::vector<SectorHeader> listed(1024);
  for (int k = 0; k < kImages; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(file_.selectImage(k));
    for (int t = 0; t < 8; ++t) {
      SCOPED_TRACE(t);
      const std::int64_t entry =
          readLe32(bytes.data() + k * kImageSize + ImageHeader::TrackTable::offsetOf(t));
      const std::vector<SectorHeader> walk = plainWalk(bytes, k * kImageSize + entry);
      ASSERT_GT(walk.size(), 256u);
      for (int capacity : {0, 10, 1024}) {
        ASSERT_EQ(file_.listSectors(t, listed.data(), capacity), static_cast<int>(walk.size()));
        for (std::size_t i = 0; i < std::min<std::size_t>(walk.size(), capacity); ++i) {
          ASSERT_EQ(listed[i].dataOffset, walk[i].dataOffset) << i;
          ASSERT_EQ(listed[i].r, walk[i].r) << i;
        }
      }
      for (int r : {0, 1, 2, 3, 9, 77, 78, 100, 101, 102, 104, 200}) {
        SCOPED_TRACE(r);
        const SectorHeader* expected = nullptr;
        for (const SectorHeader& header : walk) {
          if (header.sectorCount == 0) break;
          if (header.r == r) {
            expected = &header;
            break;
          }
        }
        SectorHeader found;
        ASSERT_EQ(file_.findSector(t, 1, 0, r, 1, &found), expected != nullptr);
        if (expected != nullptr) {
          EXPECT_EQ(found.dataOffset, expected->dataOffset);
        }
      }
    }
  }
}

TEST_F(D88FileTest, DeliversNoMoreThanTheSectorOrTheCallerHolds) {
  Image image;
  std::vector<Sector>& track = image.tracks[0];
  track.push_back(sector(0, 0, 1, 1, filled(128, 0x11)));
  track.push_back(sector(0, 0, 2, 1, {}));
  track.push_back(sector(0, 0, 3, 8, sectorBytes(9, 9, 9)));
  for (int i = 0; i < 160; ++i) {  // 40960 bytes: more than the reader holds at once
    const Bytes part = sectorBytes(9, 0, i);
    track.back().data.insert(track.back().data.end(), part.begin(), part.end());
  }
  selectOnly(image);

  std::uint8_t data[41216];
  std::memset(data, 0xAA, sizeof data);
  EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, 256), 128);
  EXPECT_EQ(data[127], 0x11);
  EXPECT_EQ(data[128], 0xAA);
  EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, 100), 100);
  EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, 0), 0);
  EXPECT_EQ(file_.readSector(0, 0, 0, 1, 1, data, -1), 0);
  EXPECT_EQ(file_.readSector(0, 0, 0, 2, 1, data, 256), 0);
  ASSERT_EQ(file_.readSector(0, 0, 0, 3, 8, data, sizeof data), 41216);
  EXPECT_EQ(Bytes(data + 40960, data + 41216), sectorBytes(9, 0, 159));
}

TEST_F(D88FileTest, StopsAtTheEndOfACutOffFile) {
  Bytes bytes = buildImage(setDisk(2, 2));
  // The file ends 100 bytes into the data of the last sector of track 79.
  bytes.resize(bytes.size() - 256 + 100);
  ASSERT_TRUE(openBytes(bytes));
  ASSERT_TRUE(file_.selectImage(0));
  std::uint8_t data[512];
  std::memset(data, 0xAA, sizeof data);
  EXPECT_EQ(file_.readSector(79, 39, 1, 16, 1, data, 256), 100);
  EXPECT_EQ(Bytes(data, data + 100), prefix(sectorBytes(2, 79, 16), 100));
  EXPECT_EQ(data[100], 0xAA);

  // Cut inside the last sector header: that sector is not found at all.
  bytes.resize(bytes.size() - 100 - 8);
  ASSERT_TRUE(openBytes(bytes));
  ASSERT_TRUE(file_.selectImage(0));
  EXPECT_EQ(file_.readSector(79, 39, 1, 16, 1, data, 256), 0);
}

TEST_F(D88FileTest, GivesTheWholeHeaderOfEachSector) {
  Image image;
  image.writeProtect = kWriteProtected;
  std::vector<Sector>& track = image.tracks[3];
  track.push_back(sector(1, 1, 7, 1, filled(256, 1)));
  track.back().status = kStatusDataCrcError;
  track.back().deletedMark = kDeletedDataMark;
  track.back().density = kSingleDensity;
  track.push_back(sector(1, 1, 7, 1, filled(256, 2)));  // the same ID again: never found
  track.push_back(sector(1, 1, 8, 2, filled(100, 3)));
  selectOnly(image);
  EXPECT_TRUE(file_.writeProtected());
  EXPECT_TRUE(file_.hasTrack(3));
  EXPECT_FALSE(file_.hasTrack(2));

  SectorHeader found;
  ASSERT_TRUE(file_.findSector(3, 1, 1, 7, 1, &found));
  EXPECT_EQ(found.status, kStatusDataCrcError);
  EXPECT_EQ(found.deletedMark, kDeletedDataMark);
  EXPECT_EQ(found.density, kSingleDensity);
  EXPECT_EQ(found.sectorCount, 3);
  std::uint8_t data[256];
  ASSERT_EQ(file_.readSectorData(found, data, 256), 256);
  EXPECT_EQ(data[0], 1);
  EXPECT_FALSE(file_.findSector(3, 1, 1, 8, 1, &found));

  SectorHeader all[8];
  ASSERT_EQ(file_.listSectors(3, all, 8), 3);
  EXPECT_EQ(all[1].status, kStatusNormal);
  EXPECT_EQ(all[2].r, 8);
  EXPECT_EQ(all[2].n, 2);
  EXPECT_EQ(all[2].dataSize, 100);
  EXPECT_EQ(all[2].dataOffset, all[1].dataOffset + 256 + kSectorHeaderSize);
  all[1] = SectorHeader();
  EXPECT_EQ(file_.listSectors(3, all, 1), 3);
  EXPECT_EQ(all[1].r, 0);
  EXPECT_EQ(file_.listSectors(2, all, 8), 0);
}

// Everything a track walk yields, for comparing two readers of the same file.
std::string walkAll(D88File& file) {
  std::string seen;
  for (int index = 0; index < file.imageCount(); ++index) {
    seen += file.selectImage(index) ? "image " + std::to_string(file.diskSize()) + "\n" : "-\n";
    for (int track = 0; track < kTrackCount; ++track) {
      SectorHeader headers[40];
      const int count = file.listSectors(track, headers, 40);
      seen += std::to_string(track) + ":" + std::to_string(count);
      for (int i = 0; i < std::min(count, 40); ++i) {
        const SectorHeader& h = headers[i];
        std::uint8_t data[300];
        const int got = file.readSectorData(h, data, 300);
        seen += " " + std::to_string(h.r) + "/" + std::to_string(h.dataOffset) + "/" +
                std::to_string(got) + "/" + std::to_string(got > 0 ? data[got - 1] : -1);
      }
      std::uint8_t first[1024];
      seen +=
          " first " +
          std::to_string(file.readSector(track, track / 2, track % 2, 1, 1, first, sizeof first)) +
          "\n";
    }
  }
  return seen;
}

TEST_F(D88FileTest, ReadsTheSameWhetherImagesAreReadWholeOrNot) {
  Image small;
  small.tracks[0].push_back(sector(0, 0, 1, 1, filled(256, 7)));
  small.tracks[1].push_back(sector(0, 1, 1, 1, filled(256, 8)));
  // Its disk size stops short of its last sector, whose data runs into the next image.
  Image overlapping = small;
  overlapping.overrideDiskSize = true;
  overlapping.diskSize = static_cast<std::int64_t>(buildImage(small).size()) - 100;
  Bytes bytes = concat({buildImage(small), buildImage(overlapping), buildImage(setDisk(3, 3, true)),
                        buildImage(setDisk(4, 4))});
  // The file ends inside the data of the last image's last sector.
  bytes.resize(bytes.size() - 200);
  ASSERT_TRUE(openBytes(bytes));
  const std::string plain = walkAll(file_);

  for (const int limit : {1 << 30, 100000}) {
    SCOPED_TRACE(limit);
    D88File whole;
    whole.readWholeImages(limit);
    ASSERT_TRUE(whole.open(dir_.file("image.d88").c_str()));
    EXPECT_EQ(walkAll(whole), plain);
  }
}

// Writes bytes into a named pipe from a thread of its own, as a shell pipeline would.
class PipeWriter {
 public:
  PipeWriter(const std::string& path, Bytes bytes) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) std::abort();
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // The reader may stop before the end, as it does after 64 images.
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~PipeWriter() { thread_.join(); }

 private:
  std::string path_;
  std::thread thread_;
};

TEST_F(D88FileTest, ReadsAStreamAsItReadsAFile) {
  std::signal(SIGPIPE, SIG_IGN);
  Image small;
  small.tracks[0].push_back(sector(0, 0, 1, 1, filled(256, 7)));
  Bytes cutOff = buildImage(setDisk(2, 2));
  cutOff.resize(cutOff.size() - 300);
  const std::vector<Bytes> sixtyFive(65, buildImage(small));
  const Bytes trailing = concat({buildImage(setDisk(3, 3, true)), filled(1000, 0xE5)});
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a set and a cut-off disk", concat({buildImage(setDisk(1, 1)), cutOff})},
      {"65 images", concat(sixtyFive)},
      {"bytes after the last image", trailing},
      {"disk size 0", headerWithSize(0)},
  };
  int pipes = 0;
  for (const Case& c : cases) {
    for (const bool countAll : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (countAll ? ", counted to the end" : ""));
      ASSERT_TRUE(openBytes(c.file));
      const std::string expected = walkAll(file_);
      const std::int64_t walked = std::min<std::int64_t>(file_.indexEndOffset(), c.file.size());

      const std::string fifo = dir_.file("pipe" + std::to_string(pipes++));
      PipeWriter writer(fifo, c.file);
      D88File stream;
      stream.countWholeStreams(countAll);
      ASSERT_TRUE(stream.open(fifo.c_str()));
      EXPECT_TRUE(stream.streamed());
      EXPECT_EQ(stream.imageCount(), file_.imageCount());
      EXPECT_EQ(stream.indexEnd(), file_.indexEnd());
      EXPECT_EQ(stream.indexEndOffset(), file_.indexEndOffset());
      EXPECT_EQ(walkAll(stream), expected);
      if (countAll) {
        EXPECT_EQ(stream.fileSize(), static_cast<std::int64_t>(c.file.size()));
        std::uint8_t tail[kImageHeaderSize] = {};
        const int got = stream.readBytes(walked, tail, kImageHeaderSize);
        EXPECT_EQ(got, std::min<std::int64_t>(kImageHeaderSize, c.file.size() - walked));
      } else {
        // Read as far as the walk goes, and no further.
        EXPECT_GE(stream.fileSize(), walked);
        EXPECT_LE(stream.fileSize(), walked + kImageHeaderSize);
      }
    }
  }
  EXPECT_FALSE(file_.streamed());
}

TEST(LittleEndianTest, DecodesByteByByte) {
  const std::uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(readLe16(bytes), 0x1234);
  EXPECT_EQ(readLe16(bytes + 2), 0xFFFF);
  EXPECT_EQ(readLe32(bytes), static_cast<std::int32_t>(0xFFFF1234u));
  EXPECT_EQ(readLe32(bytes + 4), INT32_MIN);
  EXPECT_EQ(readLe32(bytes + 2), 0xFFFF);
}

// A header's fields decode and encode through their types, and writing one field leaves every
// other byte of the header as it stood: the unused bytes of a sector header too, which a laid
// track carries over.
TEST(LittleEndianTest, FieldsTouchOnlyTheirOwnBytes) {
  Bytes raw(kSectorHeaderSize);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
  const SectorHeader header = SectorHeader::decode(raw.data(), 1000);
  EXPECT_EQ(header.c, 0xA0);
  EXPECT_EQ(header.n, 0xA3);
  EXPECT_EQ(header.sectorCount, 0xA5A4);
  EXPECT_EQ(header.status, 0xA8);
  EXPECT_EQ(header.dataSize, 0xAFAE);
  EXPECT_EQ(header.dataOffset, 1000);
  Bytes again(raw.size(), 0x55);
  header.encode(again.data());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool unused = i >= SectorHeader::Status::kEnd && i < SectorHeader::DataSize::kOffset;
    EXPECT_EQ(again[i], unused ? 0x55 : raw[i]) << "byte " << i;
  }
  Bytes changed = raw;
  SectorHeader::Status::put(changed.data(), kStatusDataCrcError);
  SectorHeader::Count::put(changed.data(), 0x10001);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i == SectorHeader::Status::kOffset) {
      EXPECT_EQ(changed[i], kStatusDataCrcError);
    } else if (i < SectorHeader::Count::kOffset || i >= SectorHeader::Count::kEnd) {
      EXPECT_EQ(changed[i], raw[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(SectorHeader::Count::get(changed.data()), 1);

  Bytes image(kImageHeaderSize, 0);
  ImageHeader::DiskSize::put(image.data(), -2);
  ImageHeader::TrackTable::put(image.data(), kTrackCount - 1, 0x7FFFFFFF);
  EXPECT_EQ(ImageHeader::DiskSize::get(image.data()), -2);
  EXPECT_EQ(image[ImageHeader::DiskSize::kOffset], 0xFE);
  const ImageHeader decoded = ImageHeader::decode(image.data());
  EXPECT_EQ(decoded.diskSize, -2);
  EXPECT_EQ(decoded.trackTable[kTrackCount - 1], 0x7FFFFFFF);
  EXPECT_EQ(decoded.trackTable[kTrackCount - 2], 0);
  EXPECT_EQ(image[ImageHeader::TrackTable::kEnd - 1], 0x7F);
}

}  // namespace
}  // namespace d88test
