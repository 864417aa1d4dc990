// Repair's track laying: the last image of each disk made to hold the copies chosen, read again.

#include "repair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commit.h"
#include "d88_builder.h"
#include "d88_sector_source.h"
#include "set_assembly.h"
#include "test_support.h"

namespace d88test {
namespace {

constexpr int kTag = 50;

// The assembly of the D88 files at paths, settled; the files stay open in *files.
std::unique_ptr<SetAssembly> assemble(const std::vector<std::string>& paths,
                                      std::vector<std::unique_ptr<D88File>>* files) {
  auto assembly = std::make_unique<SetAssembly>();
  std::uint8_t idSector[kIdSectorSize];
  for (std::size_t input = 0; input < paths.size(); ++input) {
    files->push_back(std::make_unique<D88File>());
    EXPECT_TRUE(files->back()->open(paths[input].c_str()));
    for (int image = 0; image < files->back()->imageCount(); ++image) {
      const int id = readDiskId(*files->back(), image, idSector);
      D88SectorSource source(*files->back());
      assembly->addImage(source, {static_cast<int>(input), image}, id);
    }
  }
  assembly->settleAll();
  return assembly;
}

// Writes the repaired copy of input 1 to path, in order.
RepairWrite writeCopy(D88File& input, const RepairPlan& plan, const std::string& path,
                      Laying* laying) {
  Bytes copy;
  const RepairWrite result = writeRepaired(
      input, 1, plan,
      [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
        if (offset < static_cast<std::int64_t>(copy.size())) return false;
        copy.resize(static_cast<std::size_t>(offset));
        copy.insert(copy.end(), bytes, bytes + size);
        return true;
      },
      laying);
  writeFile(path, copy);
  return result;
}

struct Case {
  const char* what;
  Image earlier;
  Image target;
  std::vector<RepairKind> kinds;
};

TEST(RepairTest, TheTargetTakesTheChosenCopies) {
  std::vector<Case> cases;
  {
    Image target = setDisk(kTag, 1);
    target.tracks[9].erase(target.tracks[9].begin() + 4);  // R 5: MUS101
    cases.push_back({"a missing sector is added", setDisk(kTag, 1), target, {RepairKind::kAdd}});
  }
  {
    Image target = setDisk(kTag, 1);
    target.tracks[9][4].data.resize(100);
    cases.push_back(
        {"a short sector takes its size", setDisk(kTag, 1), target, {RepairKind::kResize}});
  }
  {
    Image target = setDisk(kTag, 1);
    target.tracks[9][4].status = kStatusDataCrcError;
    cases.push_back(
        {"a flagged sector takes the clean copy", setDisk(kTag, 1), target, {RepairKind::kTake}});
  }
  {
    Image target = setDisk(kTag, 1);
    target.tracks.erase(10);  // MUS105 to MUS110
    cases.push_back({"an absent track is added", setDisk(kTag, 1), target,
                     std::vector<RepairKind>(16, RepairKind::kAdd)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The target stands before the game disk in its file: the game disk moves with it.
    const std::vector<std::string> paths = writeFiles(
        dir, "dump",
        {buildImage(c.earlier), concat({buildImage(c.target), buildImage(setDisk(kTag, 0))})});
    std::vector<std::unique_ptr<D88File>> files;
    const auto assembly = assemble(paths, &files);
    std::vector<D88File*> open;
    for (const auto& file : files) open.push_back(file.get());
    RepairPlan plan;
    ASSERT_EQ(planRepair(*assembly, open, &plan), Laying::kLaid);
    EXPECT_FALSE(plan.stillMissing);
    ASSERT_EQ(plan.images.size(), 1u);
    std::vector<RepairKind> kinds;
    for (const RepairedSector& sector : plan.images[0].sectors) {
      kinds.push_back(sector.kind);
      EXPECT_EQ(sector.from, (ImagePlace{0, 0}));
    }
    EXPECT_EQ(kinds, c.kinds);

    const std::string repaired = dir.file("repaired.d88");
    Laying laying = Laying::kCannotRead;
    EXPECT_EQ(writeCopy(*files[1], plan, repaired, &laying), RepairWrite::kWritten);

    // Read again alone, the repaired file is whole and cuts the bytes chosen.
    std::vector<std::unique_ptr<D88File>> again;
    const auto check = assemble({repaired}, &again);
    for (int index = firstFileOfDisk(0); index < firstFileOfDisk(2); ++index) {
      const AssembledFile& file = check->file(index);
      EXPECT_EQ(file.state, FileState::kWhole) << file.cut.name;
      const std::uint8_t* want = assembly->bytesOf(index);
      EXPECT_TRUE(std::equal(want, want + file.cut.size, check->bytesOf(index))) << file.cut.name;
    }
  }
}

// The repaired copy of input 1 of a repair of two one-image inputs, and the plan's kinds.
struct Repaired {
  std::vector<RepairKind> kinds;
  std::string path;
};

Repaired repairSecond(const TempDir& dir, const Image& earlier, const Image& target) {
  Repaired repaired;
  const std::vector<std::string> paths =
      writeFiles(dir, "dump", {buildImage(earlier), buildImage(target)});
  std::vector<std::unique_ptr<D88File>> files;
  const auto assembly = assemble(paths, &files);
  RepairPlan plan;
  EXPECT_EQ(planRepair(*assembly, {files[0].get(), files[1].get()}, &plan), Laying::kLaid);
  if (plan.images.size() != 1) return repaired;
  for (const RepairedSector& sector : plan.images[0].sectors) repaired.kinds.push_back(sector.kind);
  repaired.path = dir.file("repaired.d88");
  Laying laying = Laying::kCannotRead;
  EXPECT_EQ(writeCopy(*files[1], plan, repaired.path, &laying), RepairWrite::kWritten);
  return repaired;
}

// A chosen copy that is flagged or deleted is laid with its status and mark: the repair takes the
// copy as it was imaged, and makes no sector clean.
TEST(RepairTest, TheChosenCopyKeepsItsStatusAndMark) {
  struct MarkCase {
    const char* what;
    int status;
    int deletedMark;
    bool targetShort;
    RepairKind kind;
  };
  const MarkCase cases[] = {
      {"a deleted copy added", kStatusDeletedData, kDeletedDataMark, false, RepairKind::kAdd},
      {"a flagged copy added", kStatusDataCrcError, 0, false, RepairKind::kAdd},
      {"a deleted copy over a short one", kStatusDeletedData, kDeletedDataMark, true,
       RepairKind::kResize},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Image earlier = setDisk(kTag, 1);
    earlier.tracks[9][4].status = c.status;
    earlier.tracks[9][4].deletedMark = c.deletedMark;
    Image target = setDisk(kTag, 1);
    if (c.targetShort) {
      target.tracks[9][4].data.resize(100);
    } else {
      target.tracks[9].erase(target.tracks[9].begin() + 4);
    }
    TempDir dir;
    const Repaired repaired = repairSecond(dir, earlier, target);
    EXPECT_EQ(repaired.kinds, std::vector<RepairKind>{c.kind});
    D88File file;
    ASSERT_TRUE(file.open(repaired.path.c_str()));
    ASSERT_TRUE(file.selectImage(0));
    SectorHeader laid;
    ASSERT_TRUE(file.findSector(9, 4, 1, 5, 1, &laid));
    EXPECT_EQ(laid.status, c.status);
    EXPECT_EQ(laid.deletedMark, c.deletedMark);
    EXPECT_EQ(laid.dataSize, 256);
  }
}

// A sector count of 0 ends a track for every search, so the sectors behind it are none of the
// track's: laid anew, the track takes the sectors in front of it and the ones added, and the
// copies hidden behind it do not come back ahead of those.
TEST(RepairTest, ACountOfZeroEndsTheTrackThatIsLaid) {
  Image target = setDisk(kTag, 1);
  std::vector<Sector>& track = target.tracks[9];
  track[4].count = 0;
  for (std::size_t i = 4; i < track.size(); ++i) track[i].data.assign(256, 0xEE);
  TempDir dir;
  const Repaired repaired = repairSecond(dir, setDisk(kTag, 1), target);
  EXPECT_EQ(repaired.kinds, std::vector<RepairKind>(12, RepairKind::kAdd));
  D88File file;
  ASSERT_TRUE(file.open(repaired.path.c_str()));
  ASSERT_TRUE(file.selectImage(0));
  const Bytes ids = sectorIds(file, 9);
  ASSERT_EQ(ids.size(), 16u * 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ids[i * 4 + 2], i + 1);
  std::vector<std::unique_ptr<D88File>> again;
  const auto check = assemble({repaired.path}, &again);
  std::vector<std::unique_ptr<D88File>> first;
  const auto chosen = assemble({dir.file("dump0.d88")}, &first);
  for (int index = firstFileOfDisk(1); index < firstFileOfDisk(2); ++index) {
    const AssembledFile& cut = check->file(index);
    EXPECT_EQ(cut.state, FileState::kWhole) << cut.cut.name;
    const std::uint8_t* want = chosen->bytesOf(index);
    EXPECT_TRUE(std::equal(want, want + cut.cut.size, check->bytesOf(index))) << cut.cut.name;
  }
}

// A track-table entry that stands where the first track's bytes do is those bytes: laying a track
// that would move the track it names is refused, as the entry cannot follow.
TEST(RepairTest, ATrackNamedFromInsideTrackBytesIsNotMoved) {
  // Track 0 starts at entry 10, whose bytes are its first sector's C, H, R, N: 00 20 00 00 names
  // track 10 at 0x2000. The single density byte puts entry 11 past the disk.
  constexpr std::size_t kTrack0 = ImageHeader::TrackTable::offsetOf(10);
  constexpr std::size_t kTrack9 = 0x300;
  constexpr std::size_t kTrack10 = 0x2000;
  Bytes image(kTrack10 + kSectorHeaderSize + 256, 0);
  ImageHeader::DiskSize::put(image.data(), static_cast<std::int64_t>(image.size()));
  ImageHeader::TrackTable::put(image.data(), 0, kTrack0);
  ImageHeader::TrackTable::put(image.data(), 9, kTrack9);
  const auto header = [&](std::size_t at, int c, int h, int r, int n, int density) {
    SectorHeader::C::put(&image[at], c);
    SectorHeader::H::put(&image[at], h);
    SectorHeader::R::put(&image[at], r);
    SectorHeader::N::put(&image[at], n);
    SectorHeader::Count::put(&image[at], 1);
    SectorHeader::Density::put(&image[at], density);
    SectorHeader::DataSize::put(&image[at], 256);
  };
  header(kTrack0, 0, 0x20, 0, 0, kSingleDensity);
  header(kTrack9, 4, 1, 1, 1, kDoubleDensity);
  header(kTrack10, 5, 0, 1, 1, kDoubleDensity);
  TempDir dir;
  const std::string path = dir.file("crafted.d88");
  ASSERT_TRUE(writeBytes(path, image));
  D88File file;
  ASSERT_TRUE(file.open(path.c_str()));
  ASSERT_TRUE(file.selectImage(0));
  ASSERT_EQ(file.trackOffset(10), static_cast<std::int64_t>(kTrack10));
  ASSERT_FALSE(file.hasTrack(11));
  std::vector<LaidTrack> tracks(1);
  tracks[0].track = 9;
  ASSERT_EQ(readTrack(file, 9, &tracks[0].sectors), Laying::kLaid);
  tracks[0].sectors.push_back(newSector(4, 1, 2, 1, kDoubleDensity, 0, 0, Bytes(256, 1)));
  std::int64_t grown = 0;
  EXPECT_EQ(measureLaying(file, 0, tracks, &grown), Laying::kSharedBytes);
  std::vector<std::uint8_t> laid;
  EXPECT_EQ(layImage(file, 0, tracks, &laid), Laying::kSharedBytes);
  // Laid where nothing moves after it, the same track is laid.
  tracks[0].sectors.pop_back();
  tracks[0].sectors[0].data.assign(256, 2);
  EXPECT_EQ(layImage(file, 0, tracks, &laid), Laying::kLaid);
  EXPECT_EQ(laid.size(), image.size());
}

// A short copy is chosen over a missing one, and leaves the file incomplete.
TEST(RepairTest, TheShortCopyIsChosenOverAMissingOne) {
  TempDir dir;
  Image shortOne = setDisk(kTag, 1);
  shortOne.tracks[9][4].data.resize(100);
  Image missing = setDisk(kTag, 1);
  missing.tracks[9].erase(missing.tracks[9].begin() + 4);
  const std::vector<std::string> paths =
      writeFiles(dir, "dump", {concat({buildImage(shortOne), buildImage(missing)})});
  D88File file;
  ASSERT_TRUE(file.open(paths[0].c_str()));
  SetAssembly assembly;
  std::uint8_t idSector[kIdSectorSize];
  for (int image = 0; image < 2; ++image) {
    const int id = readDiskId(file, image, idSector);
    D88SectorSource source(file);
    assembly.addImage(source, {0, image}, id);
  }
  assembly.settleAll();
  const int mus101 = firstFileOfDisk(1) + 1;
  EXPECT_EQ(assembly.file(mus101).chosen[1].state, CopyState::kShort);
  EXPECT_EQ(assembly.file(mus101).chosen[1].bytes, 100);
  EXPECT_EQ(assembly.file(mus101).chosen[1].from, (ImagePlace{0, 0}));
  EXPECT_EQ(assembly.file(mus101).state, FileState::kIncomplete);
}

// The sectors of the game disk's image after the target are the input's, byte for byte.
TEST(RepairTest, NothingElseChanges) {
  TempDir dir;
  Image target = setDisk(kTag, 1);
  target.tracks[9].erase(target.tracks[9].begin() + 4);
  const Bytes game = buildImage(setDisk(kTag, 0));
  const std::vector<std::string> paths =
      writeFiles(dir, "dump", {buildImage(setDisk(kTag, 1)), concat({buildImage(target), game})});
  std::vector<std::unique_ptr<D88File>> files;
  const auto assembly = assemble(paths, &files);
  RepairPlan plan;
  ASSERT_EQ(planRepair(*assembly, {files[0].get(), files[1].get()}, &plan), Laying::kLaid);
  const std::string repaired = dir.file("repaired.d88");
  Laying laying = Laying::kCannotRead;
  EXPECT_EQ(writeCopy(*files[1], plan, repaired, &laying), RepairWrite::kWritten);
  const Bytes after = readFile(repaired);
  const Bytes whole = buildImage(setDisk(kTag, 1));
  // One sector's header and data more, and the game disk after it as it was.
  ASSERT_EQ(after.size(), buildImage(target).size() + kSectorHeaderSize + 256 + game.size());
  EXPECT_TRUE(std::equal(game.begin(), game.end(), after.end() - static_cast<long>(game.size())));
  // Track 9 is laid with R 5 at its end; every other track stands where the whole disk has it
  // but for the sector that moved.
  D88File file;
  ASSERT_TRUE(file.open(repaired.c_str()));
  ASSERT_EQ(file.imageCount(), 2);
  ASSERT_TRUE(file.selectImage(0));
  const Bytes ids = sectorIds(file, 9);
  ASSERT_EQ(ids.size(), 16u * 4);
  EXPECT_EQ(ids[15 * 4 + 2], 5);
  EXPECT_EQ(static_cast<std::int64_t>(whole.size()), file.diskSize());
}

// Copies set aside take their places in turn; once one cannot (a folder with a file in it stands
// at its path by then), none after it does, and it is said which took their places and which
// stay as they were. Nothing is left beside them.
TEST(CopyCommitTest, ARenameThatFailsMidwayStopsTheRest) {
  TempDir dir;
  const std::vector<std::string> names = {"a.d88", "b.d88", "c.d88"};
  OutputFolder folder;
  int error = 0;
  ASSERT_TRUE(folder.open(dir.path().string() + "/", &error)) << error;
  std::vector<std::unique_ptr<ReplacingFile>> copies;
  for (const std::string& name : names) {
    writeFile(dir.file(name), {'o', 'l', 'd'});
    copies.push_back(std::make_unique<ReplacingFile>());
    const Bytes bytes(3000, static_cast<std::uint8_t>(name[0]));
    ASSERT_TRUE(copies.back()->open(folder, name, &error)) << error;
    ASSERT_TRUE(copies.back()->writeAt(0, bytes.data(), bytes.size(), &error)) << error;
    ASSERT_TRUE(copies.back()->setAside(&error)) << error;
  }
  fs::remove(dir.file("b.d88"));
  fs::create_directory(dir.file("b.d88"));
  writeFile(dir.file("b.d88/kept"), {2});
  CopyCommit commit(Language::kEnglish);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string line;
    EXPECT_EQ(commit.place(*copies[i], nullptr, dir.file(names[i]), &line), i == 0) << names[i];
    if (!line.empty()) lines.push_back(line.substr(0, line.find(": ")));
    copies[i].reset();
  }
  EXPECT_EQ(lines, std::vector<std::string>{dir.file("b.d88") + " cannot be put in place"});
  EXPECT_EQ(commit.outcome(),
            (std::vector<std::string>{
                "These copies took their places before it: " + dir.file("a.d88") + ".",
                "These stay as they were: " + dir.file("b.d88") + ", " + dir.file("c.d88") + "."}));
  EXPECT_EQ(listFolder(dir.path()), names);
  EXPECT_EQ(readFile(dir.file("a.d88")), Bytes(3000, 'a'));
  EXPECT_EQ(readFile(dir.file("b.d88/kept")), Bytes{2});
  EXPECT_EQ(readFile(dir.file("c.d88")), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace d88test
