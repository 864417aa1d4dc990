// Several dumps of one disk, with different damage: tavik and tavik-info on the set they make up,
// and tavik --repair's copies of them cut again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "test_support.h"

namespace d88test {
namespace {

using Json = nlohmann::json;

enum class Damage { kShort, kMissing, kFlagged, kChanged, kEndsTrack };

// What is done to one sector of track 9 (C 4, H 1) of a dump of data disk 1, where MUS101 is
// R 4 to R 6.
struct Hurt {
  int r;
  Damage damage;
};

constexpr int kTrack = 9;
constexpr int kDiskTag = 40;

// A dump of data disk 1 with the sectors of track 9 hurt as told.
Image dump(const std::vector<Hurt>& hurts) {
  Image image = setDisk(kDiskTag, 1);
  std::vector<Sector>& sectors = image.tracks[kTrack];
  for (const Hurt& hurt : hurts) {
    const auto at = std::find_if(sectors.begin(), sectors.end(),
                                 [&](const Sector& sector) { return sector.r == hurt.r; });
    switch (hurt.damage) {
      case Damage::kShort:
        at->data.resize(128);
        break;
      case Damage::kMissing:
        sectors.erase(at);
        break;
      case Damage::kFlagged:
        at->status = kStatusDataCrcError;
        break;
      case Damage::kEndsTrack:
        // A count of 0: this sector and those after it are none of the track's.
        at->count = 0;
        break;
      case Damage::kChanged:
        at->data[100] ^= 0xFF;
        break;
    }
  }
  return image;
}

Bytes sector(int r) {
  return sectorBytes(kDiskTag, kTrack, r);
}

Bytes join(const std::vector<Bytes>& parts) {
  return concat(parts);
}

// The first 128 bytes of the sector, then zeros: a short sector as a file takes it.
Bytes shortSector(int r) {
  Bytes bytes = sector(r);
  std::fill(bytes.begin() + 128, bytes.end(), 0);
  return bytes;
}

// MUS101を完全には読み出せません.
const std::string kNotWhole =
    "MUS101\x82\xf0\x8a\xae\x91\x53\x82\xc9\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb9\x82\xdc\x82\xb9"
    "\x82\xf1.\n";
// ディスク1からファイルを切り出します.
const std::string kDisk1 =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "1\x82\xa9\x82\xe7\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82"
    "\xdc\x82\xb7.\n";

struct Source {
  int image;
  std::vector<int> rs;

  bool operator==(const Source& other) const { return image == other.image && rs == other.rs; }
};

void PrintTo(const Source& source, std::ostream* out) {
  *out << "image " << source.image << ":";
  for (int r : source.rs) *out << " R" << r;
}

struct Case {
  const char* what;
  // The D88 files, each a list of dumps.
  std::vector<std::vector<Image>> files;
  int status;
  std::string err;
  Bytes mus101;
  // tavik-info's sources of MUS101, by the index of the image in the report.
  std::vector<Source> sources;
  bool copiesDiffer;
  // Files of the disk whole and unflagged, as tavik-info counts them.
  int filesWhole;
  // The count in tavik's closing word at a terminal; none without.
  int madeWhole;
  // What tavik-info's text says of MUS101, when it is told.
  std::string infoText = "";
};

std::vector<Case> cases() {
  const Image good = dump({});
  const Image shortR5 = dump({{5, Damage::kShort}});
  const Bytes whole = join({sector(4), sector(5), sector(6)});
  return {
      {"good + bad: the damaged sector is taken from the good dump",
       {{good}, {shortR5}},
       0,
       "",
       whole,
       {{1, {4}}, {0, {5}}, {1, {6}}},
       false,
       16,
       1,
       "  MUS101 takes its sectors from 2 images:\n    track 9, C 4 H 1 R 4: image 0 of "},
      {"bad + good: the good dump is last",
       {{shortR5}, {good}},
       0,
       "",
       whole,
       {{1, {4, 5, 6}}},
       false,
       16,
       0},
      {"one file holding both, the damaged one last",
       {{good, shortR5}},
       0,
       "",
       whole,
       {{1, {4}}, {0, {5}}, {1, {6}}},
       false,
       16,
       1},
      {"a flag in one and a missing sector in the other",
       {{dump({{5, Damage::kFlagged}})}, {dump({{5, Damage::kMissing}})}},
       0,
       "",
       whole,
       {{1, {4}}, {0, {5}}, {1, {6}}},
       false,
       15,
       0},
      {"two versions that differ: taken whole from the last",
       {{dump({{6, Damage::kChanged}})}, {shortR5}},
       2,
       kNotWhole,
       join({sector(4), shortSector(5), sector(6)}),
       {{1, {4, 5, 6}}},
       true,
       15,
       0,
       "  MUS101 is taken whole from image 0 of "},
      {"three dumps whose union alone is whole",
       {{dump({{5, Damage::kMissing}, {6, Damage::kMissing}})},
        {dump({{4, Damage::kShort}, {6, Damage::kFlagged}})},
        {dump({{4, Damage::kMissing}, {5, Damage::kMissing}})}},
       0,
       "",
       whole,
       {{0, {4}}, {1, {5}}, {2, {6}}},
       false,
       16,
       1},
      {"a sector missing in one and short in the other: said once",
       {{dump({{5, Damage::kMissing}})}, {shortR5}},
       2,
       kNotWhole,
       join({sector(4), shortSector(5), sector(6)}),
       {{1, {4, 5, 6}}},
       false,
       15,
       0},
      {"one dump: the sectors after a missing one are written",
       {{dump({{4, Damage::kMissing}})}},
       2,
       kNotWhole,
       join({Bytes(256, 0), sector(5), sector(6)}),
       {{0, {5, 6}}},
       false,
       15,
       0},
  };
}

std::vector<Source> sourcesOf(const Json& report, const std::string& name) {
  std::vector<Source> sources;
  for (const Json& image : report["images"]) {
    for (const Json& file : image["planned"]) {
      if (file["name"] != name) continue;
      sources.clear();
      for (const Json& source : file["sources"]) {
        Source got{source["image"], {}};
        for (const Json& at : source["sectors"]) got.rs.push_back(at["r"]);
        sources.push_back(got);
      }
    }
  }
  return sources;
}

bool copiesDifferOf(const Json& report, const std::string& name) {
  for (const Json& image : report["images"]) {
    for (const Json& file : image["planned"]) {
      if (file["name"] == name) return file["copies_differ"];
    }
  }
  return false;
}

TEST(AssemblyTest, SeveralDumpsMakeOneSet) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir inputs;
    std::vector<Bytes> files;
    int images = 0;
    for (const std::vector<Image>& dumps : c.files) {
      Bytes bytes;
      for (const Image& image : dumps) {
        const Bytes one = buildImage(image);
        bytes.insert(bytes.end(), one.begin(), one.end());
        ++images;
      }
      files.push_back(bytes);
    }
    const std::vector<std::string> paths = writeFiles(inputs, "dump", files);
    TempDir work;
    const RunResult tavik =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), work.path().string(), paths);
    EXPECT_EQ(tavik.status, c.status);
    std::string progress;
    for (int i = 0; i < images; ++i) progress += kDisk1;
    EXPECT_EQ(tavik.out, progress);
    EXPECT_EQ(tavik.err, c.err);
    EXPECT_EQ(readFile(work.file("MUS101")), c.mus101);
    // Every other file of the disk is whole in one copy at least.
    EXPECT_EQ(readFile(work.file("MUS102")), join({sector(7), sector(8), sector(9)}));

    std::vector<std::string> args = paths;
    args.insert(args.begin(), "--json");
    const RunResult info = runProgram(programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH),
                                      work.path().string(), args);
    const Json report = Json::parse(info.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << info.out;
    EXPECT_EQ(sourcesOf(report, "MUS101"), c.sources);
    EXPECT_EQ(copiesDifferOf(report, "MUS101"), c.copiesDiffer);
    EXPECT_EQ(report["set"]["files_whole"], c.filesWhole);
    if (!c.infoText.empty()) {
      const std::string text =
          runProgram(programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH), work.path().string(),
                     paths, Streams::kApart, "LC_ALL=C.UTF-8")
              .out;
      EXPECT_NE(text.find(c.infoText), std::string::npos) << text;
    }

    // Repaired, the copies cut the files chosen, and the last one alone is as whole as the set.
    TempDir repaired;
    std::vector<std::string> repairArgs = {"--repair", "-o", repaired.path().string()};
    repairArgs.insert(repairArgs.end(), paths.begin(), paths.end());
    const RunResult repair =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), work.path().string(), repairArgs);
    EXPECT_EQ(repair.status, c.status) << repair.err;
    std::vector<std::string> copies;
    for (const std::string& path : paths) {
      copies.push_back((repaired.path() / fs::path(path).filename()).string());
    }
    TempDir again;
    const RunResult cut =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), again.path().string(), copies);
    EXPECT_EQ(cut.status, c.status);
    EXPECT_EQ(readFile(again.file("MUS101")), c.mus101);
    const RunResult alone = runProgram(programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH),
                                       again.path().string(), {"--json", copies.back()});
    const Json last = Json::parse(alone.out, nullptr, false);
    ASSERT_FALSE(last.is_discarded()) << alone.out;
    EXPECT_EQ(last["set"]["files_whole"], c.filesWhole);

    if (testingWindowsBuild()) continue;
    TempDir atTerminal;
    const std::string closing =
        runProgramOnTerminal(TAVIK_PATH, atTerminal.path().string(), paths, "C.UTF-8", false, true)
            .terminal;
    const std::string said =
        c.madeWhole == 1
            ? "1 of them was made whole from more than one image.\n"
            : std::to_string(c.madeWhole) + " of them were made whole from more than one image.\n";
    EXPECT_EQ(closing.find(said) != std::string::npos, c.madeWhole > 0) << closing;
    EXPECT_EQ(closing.find("made whole from more than one image") != std::string::npos,
              c.madeWhole > 0)
        << closing;
  }
}

// Sector r of track in the image.
// The cut reads the last image of a disk before the others, and of those only the files that it
// does not hold whole and clean. Here the last image stands in the 18th file, which is opened
// anew for that.
TEST(AssemblyTest, TheLastImageReadFirstChoosesAsEveryCopy) {
  const Image good = dump({});
  const Image shortR5 = dump({{5, Damage::kShort}});
  const Image changedR6 = dump({{6, Damage::kChanged}});
  const Bytes whole = join({sector(4), sector(5), sector(6)});
  struct Row {
    const char* what;
    Image earlier;
    Image last;
    int status;
    Bytes mus101;
  };
  const Row rows[] = {
      {"the last whole and clean: the earlier ones cannot change it", changedR6, good, 0, whole},
      {"the last short: the sector comes from an earlier one", good, shortR5, 0, whole},
      {"the last short, and the earlier a version that differs: taken whole from the last",
       changedR6, shortR5, 2, join({sector(4), shortSector(5), sector(6)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir inputs;
    std::vector<Bytes> files(17, buildImage(row.earlier));
    files.push_back(buildImage(row.last));
    const std::vector<std::string> paths = writeFiles(inputs, "dump", files);
    TempDir work;
    const RunResult tavik =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), work.path().string(), paths);
    EXPECT_EQ(tavik.status, row.status);
    std::string progress;
    for (std::size_t i = 0; i < files.size(); ++i) progress += kDisk1;
    EXPECT_EQ(tavik.out, progress);
    EXPECT_EQ(readFile(work.file("MUS101")), row.mus101);
    EXPECT_EQ(readFile(work.file("MUS102")), join({sector(7), sector(8), sector(9)}));
  }
}

Sector& sectorOf(Image& image, int track, int r) {
  std::vector<Sector>& sectors = image.tracks[track];
  return *std::find_if(sectors.begin(), sectors.end(),
                       [&](const Sector& sector) { return sector.r == r; });
}

// Three dumps of the program disk, each damaged elsewhere: program-1 lacks a sector of MUS500
// that both later dumps hold, program-2 has a sector of DRIVER flagged, and program-3 lacks
// another of DRIVER and holds MUS501 (track 25, R 4 to R 6) short. program-3 gives most sectors,
// program-2 the one DRIVER lacks and all of MUS501, program-1 none.
std::vector<Bytes> programDumps() {
  constexpr int kProgramDisk = 5;
  Image first = setDisk(kProgramDisk, kProgramDisk);
  std::vector<Sector>& mus500 = first.tracks[14];
  mus500.erase(std::find_if(mus500.begin(), mus500.end(),
                            [](const Sector& sector) { return sector.r == 5; }));
  Image second = setDisk(kProgramDisk, kProgramDisk);
  sectorOf(second, 18, 6).status = kStatusDataCrcError;
  Image third = setDisk(kProgramDisk, kProgramDisk);
  std::vector<Sector>& driver = third.tracks[18];
  driver.erase(std::find_if(driver.begin(), driver.end(),
                            [](const Sector& sector) { return sector.r == 2; }));
  for (int r = 4; r <= 6; ++r) sectorOf(third, 25, r).data.resize(128);
  // MUS502's first sector is flagged in every dump: nothing fills it.
  for (Image* image : {&first, &second, &third}) {
    sectorOf(*image, 25, 11).status = kStatusDataCrcError;
  }
  return {buildImage(first), buildImage(second), buildImage(third)};
}

// What tavik-info says of the disks read from several images, from their heading to the verdict,
// compared whole with the text kept in tests/golden/ for each language.
TEST(AssemblyTest, SeveralDumpsAreToldAsTheSetTakesThem) {
  TempDir inputs;
  const std::vector<Bytes> dumps = programDumps();
  const std::vector<std::string> names = {"program-1.d88", "program-2.d88", "program-3.d88"};
  for (std::size_t i = 0; i < dumps.size(); ++i) writeFile(inputs.file(names[i]), dumps[i]);
  const struct {
    const char* environment;
    const char* golden;
    const char* heading;
  } languages[] = {
      {"LC_ALL=C.UTF-8", "program-dumps.en.txt", "program disk, read from 3 images"},
      {"LANGUAGE=ja LANG=C.UTF-8", "program-dumps.ja.txt",
       "\xe3\x83\x97\xe3\x83\xad\xe3\x82\xb0\xe3\x83\xa9\xe3\x83\xa0\xe3\x83\x87\xe3\x82\xa3"
       "\xe3\x82\xb9\xe3\x82\xaf\xe3\x80\x81"},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.golden);
    // A Windows build keeps the session's language, English here; the Japanese words are the
    // same C++ on every system.
    if (testingWindowsBuild() && language.golden != languages[0].golden) continue;
    const RunResult info =
        runProgram(programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH), inputs.path().string(),
                   names, Streams::kApart, language.environment);
    // The other five disks are missing.
    EXPECT_EQ(info.status, 2) << info.err;
    const std::size_t from = info.out.find(std::string("\n") + language.heading);
    ASSERT_NE(from, std::string::npos) << info.out;
    const std::string golden =
        asText(readFile(std::string(TAVIK_SOURCE_DIR "/tests/golden/") + language.golden));
    EXPECT_EQ(info.out.substr(from + 1), golden);
  }
}

// --repair takes --put's rules for OUT; --dry-run says what it would do and writes nothing; and
// --repair goes with --put no more than --put with a cut.
TEST(AssemblyTest, RepairSaysWhatItWouldDoAndKeepsTheRulesForOut) {
  TempDir inputs;
  const std::vector<std::string> paths =
      writeFiles(inputs, "dump", {buildImage(dump({})), buildImage(dump({{5, Damage::kMissing}}))});
  TempDir out;
  const std::string tavik = programCommand("TAVIK_COMMAND", TAVIK_PATH);
  std::vector<std::string> args = {"--repair", "--dry-run", "-o", out.path().string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult dry =
      runProgram(tavik, out.path().string(), args, Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err,
            "Would repair data disk 1, image 0 of dump1.d88.\n"
            "MUS101: track 9, C 4 H 1 R 5: missing, added from image 0 of dump0.d88.\n");
  EXPECT_TRUE(listFolder(out.path()).empty());
  // Several inputs need a folder; an input is no OUT; --put does not go with it; no input, no
  // OUT, standard output and standard input are refused in --repair's own words. Each refusal
  // of the command line ends with the usage lines of the cut and of the mode asked for; an input
  // that is no regular file is refused by itself.
  const std::string usage = "Usage: tavik d88file...\n";
  const std::string repairUsage = "       tavik --repair [--dry-run] -o OUT d88file...\n";
  const std::string fifo = inputs.file("fifo.d88");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refusals[] = {
      {{"--repair", "-o", out.file("one.d88"), paths[0], paths[1]},
       "tavik: with several D88 files, -o must name an existing folder: " + out.file("one.d88") +
           "\n" + usage + repairUsage},
      {{"--repair", "-o", paths[0], paths[0]},
       "tavik: " + paths[0] + " is one of the D88 files given: give -o another path\n" + usage +
           repairUsage},
      {{"--repair", "--put", "-o", out.path().string(), paths[0]},
       "tavik: --repair and --put cannot be given together\n" + usage +
           "       tavik --put [--dry-run] -o OUT d88file...\n" + repairUsage},
      {{"--repair", "-o", out.path().string()}, usage + repairUsage},
      {{"--repair", paths[0]},
       "tavik: --repair needs -o OUT, the path of the new D88 file\n" + usage + repairUsage},
      {{"--repair", "-o", "-", paths[0]},
       "tavik: --repair cannot write to - (standard output): give -o the path of the new D88 "
       "file\n" +
           usage + repairUsage},
      {{"--repair", "-o", out.path().string(), paths[0], "-"},
       "tavik: --repair cannot take - (standard input): give the D88 files by name\n" + usage +
           repairUsage},
      {{"--repair", "-o", out.path().string(), paths[0], "/proc/self/fd/0"},
       "tavik: --repair cannot take /proc/self/fd/0 (standard input): give the D88 files by "
       "name\n" +
           usage + repairUsage},
      {{"--repair", "-o", out.path().string(), paths[0], fifo},
       "tavik: " + fifo +
           " is a FIFO, not a regular file: --repair takes only D88 files that are regular "
           "files\n"},
  };
  for (const auto& refusal : refusals) {
    // Under wine a FIFO is no file the program can tell from a device.
    if (testingWindowsBuild() && refusal.args.back() == fifo) continue;
    const RunResult result =
        runProgram(tavik, out.path().string(), refusal.args, Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, refusal.err);
  }
  EXPECT_TRUE(listFolder(out.path()).empty());
}

// A target that cannot be laid is refused before anything is written or said of the repair, and
// the reason is said: OUT stays as it was, for every input. Here a track to lay anew shares its
// bytes with another track, or the target ends inside the track to lay.
TEST(AssemblyTest, RepairRefusingAnImageWritesNothing) {
  Image shared = dump({{5, Damage::kMissing}});
  // An unplanned track whose entry points at track 9's first sector header.
  shared.trackEntries[100] = dataOffsets(shared).at({kTrack, 1}) - kSectorHeaderSize;
  const Image missing = dump({{5, Damage::kMissing}});
  Bytes cut = buildImage(missing);
  cut.resize(static_cast<std::size_t>(dataOffsets(missing).at({kTrack, 8}) + 100));
  const struct {
    Bytes target;
    std::string reason;
  } cases[] = {
      {buildImage(shared), "a track to lay anew shares bytes with another"},
      {cut, "an image cannot be read whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir inputs;
    const std::vector<std::string> paths =
        writeFiles(inputs, "dump", {buildImage(dump({})), c.target});
    TempDir out;
    const Bytes before = {'o', 'l', 'd'};
    writeFile(out.file("dump1.d88"), before);
    std::vector<std::string> args = {"--repair", "-o", out.path().string()};
    args.insert(args.end(), paths.begin(), paths.end());
    const RunResult repair =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), out.path().string(), args,
                   Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(repair.status, 2);
    EXPECT_EQ(repair.err, "image 0 of dump1.d88 cannot be repaired: " + c.reason + ".\n");
    EXPECT_EQ(listFolder(out.path()), std::vector<std::string>{"dump1.d88"});
    EXPECT_EQ(readFile(out.file("dump1.d88")), before);
  }
}

// Every copy is written whole before any takes its place: a write that fails at the third of five
// copies (the laid one first, then the others in order) leaves every output as it was, and no
// temporary file beside them, and says why.
TEST(AssemblyTest, ARepairWhoseWriteFailsWritesNothing) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX file size limits";
  std::vector<Bytes> dumps(4, buildImage(dump({})));
  dumps.push_back(buildImage(dump({{5, Damage::kMissing}})));
  TempDir inputs;
  const std::vector<std::string> paths = writeFiles(inputs, "dump", dumps);
  // Past dash's ulimit -f 4096, 512-byte blocks; sparse, so its copy fails only at its end.
  fs::resize_file(paths[1], std::uintmax_t{4} << 20);
  TempDir out;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    names.push_back("dump" + std::to_string(i) + ".d88");
    writeFile(out.file(names.back()), {'o', 'l', 'd', static_cast<std::uint8_t>('0' + i)});
  }
  std::vector<std::string> args = {"--repair", "-o", out.path().string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult repair =
      runProgram("dash -c 'trap \"\" XFSZ; ulimit -f 4096; exec \"$0\" \"$@\"' " +
                     programCommand("TAVIK_COMMAND", TAVIK_PATH),
                 out.path().string(), args, Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(repair.status, 2);
  EXPECT_NE(repair.err.find(out.file("dump1.d88") + " cannot be written: File too large.\n"
                                                    "Nothing was written.\n"),
            std::string::npos)
      << repair.err;
  EXPECT_EQ(listFolder(out.path()), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(readFile(out.file(names[i])),
              (Bytes{'o', 'l', 'd', static_cast<std::uint8_t>('0' + i)}))
        << names[i];
  }
}

// A copy whose image is laid anew keeps its input's holes: the blocks of zeros past the images
// are not written, and the copy takes about the room of the input's data.
TEST(AssemblyTest, ARepairedCopyKeepsItsInputsHoles) {
  TempDir inputs;
  const std::vector<std::string> paths =
      writeFiles(inputs, "dump", {buildImage(dump({})), buildImage(dump({{5, Damage::kMissing}}))});
  constexpr std::uintmax_t kApparent = std::uintmax_t{256} << 20;
  fs::resize_file(paths[1], kApparent);
  TempDir out;
  std::vector<std::string> args = {"--repair", "-o", out.path().string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult repair =
      runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), out.path().string(), args);
  ASSERT_EQ(repair.status, 0) << repair.err;
  const std::string copy = out.file("dump1.d88");
  EXPECT_EQ(fs::file_size(copy), kApparent + kSectorHeaderSize + 256);
  struct stat status;
  ASSERT_EQ(stat(copy.c_str(), &status), 0);
  // 512-byte blocks: the image's few hundred KB and the file system's own.
  EXPECT_LT(static_cast<std::uintmax_t>(status.st_blocks) * 512, kApparent / 16);
}

// A repair whose copy would pass the size that a D88 file can hold is refused before anything is
// written, and --dry-run says so too. The input is that size, sparse.
TEST(AssemblyTest, RepairPastTheD88SizeIsRefused) {
  TempDir inputs;
  const std::vector<std::string> paths =
      writeFiles(inputs, "dump", {buildImage(dump({})), buildImage(dump({{5, Damage::kMissing}}))});
  fs::resize_file(paths[1], static_cast<std::uintmax_t>(kMaxWalkedBytes));
  const std::int64_t copySize = kMaxWalkedBytes + kSectorHeaderSize + 256;
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "--dry-run" : "");
    TempDir out;
    std::vector<std::string> args = {"--repair", "-o", out.path().string()};
    if (dryRun) args.insert(args.begin() + 1, "--dry-run");
    args.insert(args.end(), paths.begin(), paths.end());
    const RunResult repair =
        runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), out.path().string(), args,
                   Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(repair.status, 2);
    EXPECT_EQ(repair.err, paths[1] + " cannot be repaired: its copy would hold " +
                              std::to_string(copySize) + " bytes, more than the " +
                              std::to_string(kMaxWalkedBytes) + " that a D88 file can hold.\n");
    EXPECT_TRUE(listFolder(out.path()).empty());
  }
}

// So is a --put that would lay a track into such a copy: the file that needs it is refused, and
// the copy keeps the input's size.
TEST(AssemblyTest, ALayingPutPastTheD88SizeIsRefused) {
  TempDir inputs;
  const std::vector<std::string> paths =
      writeFiles(inputs, "dump", {buildImage(dump({})), buildImage(dump({{5, Damage::kMissing}}))});
  TempDir work;
  ASSERT_EQ(
      runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH), work.path().string(), paths).status,
      0);
  for (const auto& entry : fs::directory_iterator(work.path())) {
    Bytes bytes = readFile(entry.path().string());
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(byte ^ 0x3C);
    writeFile(entry.path().string(), bytes);
  }
  fs::resize_file(paths[1], static_cast<std::uintmax_t>(kMaxWalkedBytes));
  TempDir out;
  std::vector<std::string> args = {"--put", "-o", out.path().string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult put = runProgram(programCommand("TAVIK_COMMAND", TAVIK_PATH),
                                   work.path().string(), args, Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(put.status, 2);
  EXPECT_NE(put.err.find("is not put back: its sector at track"), std::string::npos) << put.err;
  EXPECT_EQ(fs::file_size(out.file("dump1.d88")), static_cast<std::uintmax_t>(kMaxWalkedBytes));
}

// Past the first 16, --repair closes its inputs between their looks and opens them again at
// their turn, so that 64 inputs fit a limit of 48 descriptors that holding each open would pass.
TEST(AssemblyTest, RepairTakesManyInputsWithFewDescriptors) {
  if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX descriptor limit";
  std::vector<Bytes> dumps = {buildImage(dump({}))};
  dumps.resize(64, buildImage(dump({{5, Damage::kMissing}})));
  TempDir inputs;
  const std::vector<std::string> paths = writeFiles(inputs, "dump", dumps);
  TempDir out;
  std::vector<std::string> args = {"--repair", "-o", out.path().string()};
  args.insert(args.end(), paths.begin(), paths.end());
  const RunResult repair = runProgram(
      "sh -c 'ulimit -n 48; exec \"$0\" \"$@\"' " + programCommand("TAVIK_COMMAND", TAVIK_PATH),
      out.path().string(), args, Streams::kApart, "LC_ALL=C.UTF-8");
  EXPECT_EQ(repair.status, 0);
  EXPECT_EQ(repair.err,
            "Repairing data disk 1, image 0 of dump63.d88.\n"
            "MUS101: track 9, C 4 H 1 R 5: missing, added from image 0 of dump0.d88.\n");
  EXPECT_EQ(listFolder(out.path()).size(), paths.size());
  EXPECT_EQ(readFile(out.file("dump20.d88")), dumps[20]);
  TempDir whole;
  TempDir repaired;
  const std::string tavik = programCommand("TAVIK_COMMAND", TAVIK_PATH);
  EXPECT_EQ(runProgram(tavik, whole.path().string(), {paths[0]}).status, 0);
  EXPECT_EQ(runProgram(tavik, repaired.path().string(), {out.file("dump63.d88")}).status, 0);
  EXPECT_EQ(readFile(repaired.file("MUS101")), readFile(whole.file("MUS101")));
}

}  // namespace
// The state that tavik-info gives the file in the last image that plans it.
std::string stateOf(const Json& report, const std::string& name) {
  std::string state;
  for (const Json& image : report["images"]) {
    for (const Json& file : image["planned"]) {
      if (file["name"] == name) state = file["state"];
    }
  }
  return state;
}

// A changed file over a sector missing or short in the image it goes back into: --put lays the
// track anew with the whole sector, moving what follows, and the copy cuts back to the file.
TEST(AssemblyTest, PutLaysATrackAnewForAMissingOrShortSector) {
  const std::string laid =
      " is missing or short in the image: it is added whole to its track, which is laid anew.\n";
  const std::string wouldLay =
      " is missing or short in the image: it would be added whole to "
      "its track, which would be laid anew.\n";
  struct Case {
    const char* what;
    std::vector<Bytes> files;
    // The files changed, and the sectors laid as the lines name them.
    std::vector<std::string> changed;
    std::string disk;
    std::vector<std::string> sectors;
  };
  const Bytes program = buildImage(setDisk(41, 5));
  const Case cases[] = {
      {"a missing sector",
       {buildImage(dump({{5, Damage::kMissing}}))},
       {"MUS101"},
       "data disk 1, image 0 of dump0.d88",
       {"MUS101: its sector at track 9, C 4 H 1 R 5 N 1"}},
      {"a short sector",
       {buildImage(dump({{6, Damage::kShort}}))},
       {"MUS101"},
       "data disk 1, image 0 of dump0.d88",
       {"MUS101: its sector at track 9, C 4 H 1 R 6 N 1"}},
      {"a missing and a short sector, with files beside them and on later tracks",
       {buildImage(dump({{4, Damage::kMissing}, {8, Damage::kShort}}))},
       {"MUS101", "MUS102", "MUS103", "MUS110", "MUS115"},
       "data disk 1, image 0 of dump0.d88",
       {"MUS101: its sector at track 9, C 4 H 1 R 4 N 1",
        "MUS102: its sector at track 9, C 4 H 1 R 8 N 1"}},
      {"a count of 0 that ends the track before MUS101's last two sectors",
       {buildImage(dump({{5, Damage::kEndsTrack}}))},
       {"MUS101"},
       "data disk 1, image 0 of dump0.d88",
       {"MUS101: its sector at track 9, C 4 H 1 R 5 N 1",
        "MUS101: its sector at track 9, C 4 H 1 R 6 N 1"}},
      {"several inputs, with images after the one laid",
       {program, concat({buildImage(dump({{5, Damage::kMissing}})), buildImage(setDisk(42, 2))})},
       {"MUS101", "MUS104", "MUS201", "MUS500"},
       "data disk 1, image 0 of dump1.d88",
       {"MUS101: its sector at track 9, C 4 H 1 R 5 N 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir inputs;
    const std::vector<std::string> paths = writeFiles(inputs, "dump", c.files);
    TempDir work;
    const std::string tavik = programCommand("TAVIK_COMMAND", TAVIK_PATH);
    runProgram(tavik, work.path().string(), paths);
    std::vector<Bytes> changed;
    for (std::size_t i = 0; i < c.changed.size(); ++i) {
      Bytes bytes = readFile(work.file(c.changed[i]));
      ASSERT_FALSE(bytes.empty()) << c.changed[i];
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<std::uint8_t>(k * 7 + i * 31 + 1);
      }
      writeFile(work.file(c.changed[i]), bytes);
      changed.push_back(bytes);
    }
    TempDir out;
    const std::string output = paths.size() == 1 ? out.file("new.d88") : out.path().string();
    std::vector<std::string> args = {"--put", "--dry-run", "-o", output};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string expected = "Would put files back into " + c.disk + ".\n";
    for (const std::string& sector : c.sectors) expected += sector + wouldLay;
    const RunResult dry = runProgram(tavik, work.path().string(), args);
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.err.find(expected), std::string::npos) << dry.err;
    EXPECT_TRUE(fs::is_empty(out.path()));

    args.erase(args.begin() + 1);
    expected = "Putting files back into " + c.disk + ".\n";
    for (const std::string& sector : c.sectors) expected += sector + laid;
    const RunResult put = runProgram(tavik, work.path().string(), args);
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_NE(put.err.find(expected), std::string::npos) << put.err;

    std::vector<std::string> copies;
    for (const std::string& path : paths) {
      copies.push_back(paths.size() == 1 ? output
                                         : (out.path() / fs::path(path).filename()).string());
    }
    TempDir again;
    runProgram(tavik, again.path().string(), copies);
    for (std::size_t i = 0; i < c.changed.size(); ++i) {
      EXPECT_EQ(readFile(again.file(c.changed[i])), changed[i]) << c.changed[i];
    }
    for (const auto& entry : fs::directory_iterator(work.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end()) continue;
      EXPECT_EQ(readFile(again.file(name)), readFile(entry.path().string())) << name;
    }
    copies.insert(copies.begin(), "--json");
    const RunResult info = runProgram(programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH),
                                      again.path().string(), copies);
    const Json report = Json::parse(info.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << info.out;
    for (const std::string& name : c.changed) EXPECT_EQ(stateOf(report, name), "whole") << name;
  }
}

}  // namespace d88test
