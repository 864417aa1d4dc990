// Repair's track laying: the last image of each disk made to hold the copies chosen, read again.

#include "repair.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "d88_builder.h"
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
      assembly->addImage(*files->back(), {static_cast<int>(input), image}, id);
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
      EXPECT_EQ(file.state, AssembledState::kWhole) << file.cut.name;
      const std::uint8_t* want = assembly->bytesOf(index);
      EXPECT_TRUE(std::equal(want, want + file.cut.size, check->bytesOf(index))) << file.cut.name;
    }
  }
}

// Every copy of a sector is listed, in the order added, with its state and place.
TEST(RepairTest, TheAssemblyListsEveryCopy) {
  TempDir dir;
  Image shortOne = setDisk(kTag, 1);
  shortOne.tracks[9][4].data.resize(100);
  Image missing = setDisk(kTag, 1);
  missing.tracks[9].erase(missing.tracks[9].begin() + 4);
  const std::vector<std::string> paths =
      writeFiles(dir, "dump", {concat({buildImage(shortOne), buildImage(missing)})});
  D88File file;
  ASSERT_TRUE(file.open(paths[0].c_str()));
  SetAssembly assembly(true);
  std::uint8_t idSector[kIdSectorSize];
  for (int image = 0; image < 2; ++image) {
    assembly.addImage(file, {0, image}, readDiskId(file, image, idSector));
  }
  assembly.settleAll();
  const int mus101 = firstFileOfDisk(1) + 1;
  const std::vector<SectorCopy>& copies = assembly.copiesOf(mus101, 1);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].state, CopyState::kShort);
  EXPECT_EQ(copies[0].bytes, 100);
  EXPECT_EQ(copies[1].state, CopyState::kMissing);
  EXPECT_EQ(copies[1].from, (ImagePlace{0, 1}));
  EXPECT_EQ(assembly.file(mus101).chosen[1].from, (ImagePlace{0, 0}));
  EXPECT_EQ(assembly.file(mus101).state, AssembledState::kIncomplete);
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
  std::uint8_t ids[16 * kSectorIdSize];
  ASSERT_EQ(file.listSectorIds(9, ids, sizeof ids), 16 * kSectorIdSize);
  EXPECT_EQ(ids[15 * kSectorIdSize + kSectorROffset], 5);
  EXPECT_EQ(static_cast<std::int64_t>(whole.size()), file.diskSize());
}

}  // namespace
}  // namespace d88test
