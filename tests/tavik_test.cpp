// The tool as its users run it: a process started in a folder of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "d88_builder.h"
#include "language.h"
#include "test_support.h"

namespace d88test {
namespace {

// The command that starts the tool: TAVIK_COMMAND from the environment when set (a cross-built
// tool under an emulator, say, with TAVIK_CONSOLE_CRLF set for a Windows build), otherwise the
// tool of this build.
std::string tavikCommand() {
  return programCommand("TAVIK_COMMAND", TAVIK_PATH);
}

RunResult runTavik(const std::string& workDir, const std::vector<std::string>& args) {
  return runProgram(tavikCommand(), workDir, args);
}

// The messages, as the CP932 bytes a user's console receives.
const std::string kUsage = "Usage: tavik d88file...\n";
// ファイルをオープンできません.
const std::string kOpenFailed =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1.\n";
// からファイルを切り出します.
const std::string kCutsFrom =
    "\x82\xa9\x82\xe7\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82"
    "\xdc\x82\xb7.\n";

// ゲームディスクからファイルを切り出します. / ディスクNから… / プログラムディスクから…
std::string diskMessage(int diskId) {
  const std::string disk = "\x83\x66\x83\x42\x83\x58\x83\x4e";
  if (diskId == 0) return "\x83\x51\x81\x5b\x83\x80" + disk + kCutsFrom;
  if (diskId == 5) return "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80" + disk + kCutsFrom;
  return disk + std::to_string(diskId) + kCutsFrom;
}

// NAMEを完全には読み出せません.
std::string shortReadMessage(const std::string& name) {
  return name +
         "\x82\xf0\x8a\xae\x91\x53\x82\xc9\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb9\x82\xdc\x82\xb9"
         "\x82\xf1.\n";
}

// NAMEを作成できません.
std::string cannotCreateMessage(const std::string& name) {
  return name + "\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
}

// NAMEを書き込めません.
std::string cannotWriteMessage(const std::string& name) {
  return name + "\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1.\n";
}

// One output file: `sectors` consecutive 256-byte sectors from (track, R), 16 to a track.
struct PlannedFile {
  std::string name;
  int track;
  int r;
  int sectors;
};

std::vector<PlannedFile> plannedFiles(int diskId) {
  if (diskId == 0) {
    return {
        {"MUS000", 24, 5, 2}, {"MUS001", 24, 8, 3}, {"MUS002", 24, 11, 3}, {"MUS003", 24, 14, 3}};
  }
  if (diskId == 5) {
    return {
        {"DRIVER", 17, 9, 23}, {"MUS500", 14, 3, 8}, {"MUS501", 25, 4, 3}, {"MUS502", 25, 11, 6}};
  }
  struct First {
    int track, r, files;
  };
  const First first[] = {{9, 1, 16}, {10, 15, 21}, {11, 1, 14}, {6, 1, 11}};
  const First& f = first[diskId - 1];
  std::vector<PlannedFile> files;
  int index = f.track * 16 + f.r - 1;
  for (int j = 0; j < f.files; ++j, index += 3) {
    char name[32];
    std::snprintf(name, sizeof name, "MUS%d%02d", diskId, j);
    files.push_back({name, index / 16, index % 16 + 1, 3});
  }
  return files;
}

Bytes sectorList(int diskTag, const std::vector<std::pair<int, int>>& sectors) {
  Bytes bytes;
  for (const auto& [track, r] : sectors) {
    const Bytes part = sectorBytes(diskTag, track, r);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

Bytes expectedBytes(int diskTag, const PlannedFile& file) {
  std::vector<std::pair<int, int>> sectors;
  for (int i = 0; i < file.sectors; ++i) {
    const int index = file.track * 16 + file.r - 1 + i;
    sectors.push_back({index / 16, index % 16 + 1});
  }
  return sectorList(diskTag, sectors);
}

class TavikTest : public ::testing::Test {
 protected:
  std::string input() const { return input_.file("set.d88"); }
  RunResult run(const Bytes& d88) {
    writeFile(input(), d88);
    return runTavik(work_.path().string(), {input()});
  }
  Bytes output(const std::string& name) const { return readFile(work_.file(name)); }
  std::vector<std::string> outputNames() const { return listFolder(work_.path()); }
  void clearOutputs() const {
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
  }
  // Checks that every file of the disk holds the sectors of the disk with this tag.
  void expectDiskFiles(int diskId, int diskTag) const {
    for (const PlannedFile& file : plannedFiles(diskId)) {
      EXPECT_EQ(output(file.name), expectedBytes(diskTag, file)) << file.name;
    }
  }

  TempDir work_;
  TempDir input_;
};

Bytes disk(int diskTag, int diskId, bool interleaved = false) {
  return buildImage(setDisk(diskTag, diskId, interleaved));
}

// %sをオープンできません.
std::string openFailedMessage(const std::string& path) {
  return path +
         "\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n";
}

TEST_F(TavikTest, RejectsABadCommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  writeFile(input(), disk(1, 0));
  const std::string missing = input_.file("missing.d88");
  const std::string usageHelp =
      kUsage +
      "       tavik --put [--dry-run] -o OUT d88file...\n"
      "       tavik --repair [--dry-run] -o OUT d88file...\nCuts the 70 files of the six-disk set";
  const Case cases[] = {
      {"no argument", {}, 1, "", kUsage},
      {"missing file", {missing}, 1, "", kOpenFailed},
      {"a folder", {input_.path().string()}, 1, "", kOpenFailed},
      {"a missing file among good ones",
       {input(), missing, input()},
       1,
       "",
       openFailedMessage(missing)},
      {"a folder among good ones",
       {input(), input_.path().string()},
       1,
       "",
       openFailedMessage(input_.path().string())},
      {"an unknown option", {"--map", input()}, 1, "", "tavik: unknown option --map\n" + kUsage},
      {"--help", {"--help", missing}, 0, usageHelp, ""},
      {"-h", {"-h"}, 0, usageHelp, ""},
      {"--version", {"--version"}, 0, "tavik 1.0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult result = runTavik(work_.path().string(), c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(result.out.empty(), c.out.empty());
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(outputNames().empty());
    // The help gives the statuses as they are: 0 also when disks are missing.
    if (c.out == usageHelp) {
      EXPECT_NE(
          result.out.find("\n  0  every image was walked and every file of every disk found is "
                          "whole (also\n     when no disk of the set was found)\n"),
          std::string::npos)
          << result.out;
    }
  }
}

// A folder's files, by name.
std::map<std::string, Bytes> folderFiles(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : listFolder(folder))
    files[name] = readFile((folder / name).string());
  return files;
}

// Several D88 files give what tavik gives when it runs on each of them in turn, in one folder:
// the same messages in order, the same files, and the worst status.
TEST_F(TavikTest, TakesSeveralFilesAsTavikOnEachInTurn) {
  std::vector<Bytes> six;
  for (int id : {5, 0, 1, 2, 3, 4}) six.push_back(disk(100 + id, id));
  Bytes trailing = six[1];
  trailing.resize(trailing.size() + 100, 0xE5);
  Bytes cutOff = disk(110, 2);
  cutOff.resize(cutOff.size() / 2);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.resize(4000, 0x9A);
  struct Case {
    const char* what;
    std::vector<Bytes> files;
  };
  const Case cases[] = {
      {"six files", six},
      {"two files of three disks each",
       {concat({six[0], six[1], six[2]}), concat({six[3], six[4], six[5]})}},
      {"a file with trailing bytes, then more files", {six[0], trailing, six[2], six[3]}},
      {"a cut-off file between whole ones", {six[0], cutOff, six[3]}},
      {"a PNG between disks", {six[0], png, six[1]}},
      {"an empty file first", {{}, six[4], six[5]}},
      {"the same disk id in a later file", {six[3], six[2], disk(120, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> paths = writeFiles(input_, "part", c.files);
    TempDir inTurn;
    RunResult expected;
    expected.status = 0;
    for (const std::string& path : paths) {
      const RunResult one = runTavik(inTurn.path().string(), {path});
      expected.status = std::max(expected.status, one.status);
      expected.out += one.out;
      expected.err += one.err;
    }
    clearOutputs();
    const RunResult all = runTavik(work_.path().string(), paths);
    EXPECT_EQ(all.status, expected.status);
    EXPECT_EQ(all.out, expected.out);
    EXPECT_EQ(all.err, expected.err);
    EXPECT_FALSE(folderFiles(work_.path()).empty());
    EXPECT_EQ(folderFiles(work_.path()), folderFiles(inTurn.path()));
  }
  // A file named like an option, in the folder that receives the files: a file after --.
  clearOutputs();
  writeFile(work_.file("-game.d88"), six[1]);
  EXPECT_EQ(runTavik(work_.path().string(), {"-game.d88"}).status, 1);
  const RunResult named = runTavik(work_.path().string(), {"--", "-game.d88"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, diskMessage(0));
  expectDiskFiles(0, 100);
}

// A file that holds no disk of the set gets one line that says what it is, as tavik-info says
// it, in a pipe too, alone or at its turn among others; the status and standard output stay as
// they are, and nothing is written for it.
TEST_F(TavikTest, SaysWhatAFileWithoutADiskIs) {
  const auto starting = [](Bytes start) {
    start.resize(64, 0);
    return start;
  };
  const std::string text = "A list of the set's disks.\n";
  const std::string unpack =
      " archive, not a D88 file: unpack it, and give tavik the D88 files inside";
  const std::string otherDisk = "another disk id or a first sector that cannot be read whole";
  const struct {
    const char* what;
    Bytes bytes;
    std::string words;
  } cases[] = {
      {"an empty file", {}, "no D88 image: the file is empty"},
      {"a zip", starting({'P', 'K', 3, 4}), "a zip" + unpack},
      {"a gzip", starting({0x1F, 0x8B, 8, 0}), "a gzip" + unpack},
      {"a text file", Bytes(text.begin(), text.end()),
       "no D88 image: the file is shorter than one 688-byte image header"},
      {"a longer text file", Bytes(3 * kImageHeaderSize, 'x'),
       "not a D88 file: it does not begin with a D88 image header"},
      {"a header of disk size 0", Bytes(kImageHeaderSize, 0),
       "no D88 image: the first header gives a disk size of 0, less than the header's own 688 "
       "bytes"},
      {"a disk of another id", disk(137, 9), "a D88 file, but its image has " + otherDisk},
      {"two such disks", concat({disk(137, 9), disk(138, 255)}),
       "a D88 file, but each of its 2 images has " + otherDisk},
  };
  const std::string game = input_.file("game.d88");
  writeFile(game, disk(1, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(input(), c.bytes);
    const std::string line = input() + " holds no disk of the set (" + c.words + ").\n";
    const RunResult alone = runTavik(work_.path().string(), {input()});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, line);
    EXPECT_TRUE(outputNames().empty());
    const RunResult among = runProgram(tavikCommand(), work_.path().string(), {game, input(), game},
                                       Streams::kTogether);
    EXPECT_EQ(among.status, 0);
    EXPECT_EQ(among.out, diskMessage(0) + line + diskMessage(0));
    expectDiskFiles(0, 1);
    clearOutputs();
  }
}

TEST_F(TavikTest, AnnouncesKnownDisksInFileOrderAndSkipsOthers) {
  const int ids[] = {7, 3, 0, 255, 5, 6, 1, 2, 4};
  std::vector<Bytes> images;
  std::string expected;
  for (int id : ids) {
    images.push_back(disk(id + 10, id));
    if (id <= 5) expected += diskMessage(id);
  }
  const RunResult result = run(concat(images));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(outputNames().size(), 70u);
}

// An image whose first sector cannot be read whole has no id, whatever an earlier read left in
// the tool's buffer.
TEST_F(TavikTest, ImagesWithoutAWholeFirstSectorAreSkipped) {
  struct Case {
    const char* what;
    Image image;
    std::size_t cutBytes;  // bytes cut off the end of the file
  };
  Image noTrack0 = setDisk(20, 3);
  noTrack0.tracks.erase(0);
  Image otherN = setDisk(21, 3);
  otherN.tracks[0][0].n = 2;
  Image shortData = setDisk(22, 3);
  shortData.tracks[0][0].data.resize(128);
  Image onlyTrack0;
  onlyTrack0.tracks[0].push_back(setDisk(23, 3).tracks[0][0]);
  const Case cases[] = {
      {"track 0 absent", noTrack0, 0},
      {"R 1 recorded with N 2", otherN, 0},
      {"128 bytes of data", shortData, 0},
      {"file ends inside the sector", onlyTrack0, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    Bytes alone = buildImage(c.image);
    alone.resize(alone.size() - c.cutBytes);
    RunResult result = run(alone);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "") << "taken for the game disk";
    EXPECT_TRUE(outputNames().empty());

    Bytes second = concat({disk(24, 3), buildImage(c.image)});
    second.resize(second.size() - c.cutBytes);
    result = run(second);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, diskMessage(3)) << "taken for the disk before";
    expectDiskFiles(3, 24);
  }
}

TEST_F(TavikTest, WalksNoMoreThanSixtyFourImages) {
  Image noDisk;
  std::vector<Bytes> images(64, buildImage(noDisk));
  images.push_back(disk(1, 1));
  const RunResult result = run(concat(images));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(outputNames().empty());
}

TEST_F(TavikTest, CutsEveryFileOfTheSetByteForByte) {
  // Shuffled, interleaved, with a disk of another set among them.
  const int order[] = {4, 0, 9, 2, 5, 1, 3};
  std::vector<Bytes> images;
  std::string expected;
  for (int id : order) {
    images.push_back(disk(40 + id, id, /*interleaved=*/true));
    if (id <= 5) expected += diskMessage(id);
  }
  const RunResult result = run(concat(images));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");

  std::vector<std::string> names;
  for (int id = 0; id <= 5; ++id) {
    expectDiskFiles(id, 40 + id);
    for (const PlannedFile& file : plannedFiles(id)) names.push_back(file.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.size(), 70u);
  EXPECT_EQ(outputNames(), names);

  // The runs that cross a track or stop short of one, spelled out sector by sector.
  struct Spot {
    const char* name;
    int diskId;
    std::vector<std::pair<int, int>> sectors;
  };
  std::vector<std::pair<int, int>> driver;
  for (int r = 9; r <= 16; ++r) driver.push_back({17, r});
  for (int r = 1; r <= 15; ++r) driver.push_back({18, r});
  const Spot spots[] = {
      {"MUS000", 0, {{24, 5}, {24, 6}}},
      {"DRIVER", 5, driver},
      {"MUS500", 5, {{14, 3}, {14, 4}, {14, 5}, {14, 6}, {14, 7}, {14, 8}, {14, 9}, {14, 10}}},
      {"MUS502", 5, {{25, 11}, {25, 12}, {25, 13}, {25, 14}, {25, 15}, {25, 16}}},
      {"MUS105", 1, {{9, 16}, {10, 1}, {10, 2}}},
      {"MUS106", 1, {{10, 3}, {10, 4}, {10, 5}}},
      {"MUS115", 1, {{11, 14}, {11, 15}, {11, 16}}},
      {"MUS200", 2, {{10, 15}, {10, 16}, {11, 1}}},
      {"MUS201", 2, {{11, 2}, {11, 3}, {11, 4}}},
      {"MUS220", 2, {{14, 11}, {14, 12}, {14, 13}}},
      {"MUS300", 3, {{11, 1}, {11, 2}, {11, 3}}},
      {"MUS313", 3, {{13, 8}, {13, 9}, {13, 10}}},
      {"MUS400", 4, {{6, 1}, {6, 2}, {6, 3}}},
      {"MUS410", 4, {{7, 15}, {7, 16}, {8, 1}}},
  };
  for (const Spot& spot : spots) {
    EXPECT_EQ(output(spot.name), sectorList(40 + spot.diskId, spot.sectors)) << spot.name;
  }

  std::map<std::string, Bytes> first;
  for (const std::string& name : names) first[name] = output(name);
  const RunResult again = run(concat(images));
  EXPECT_EQ(again.status, 0);
  for (const std::string& name : names) EXPECT_EQ(output(name), first[name]) << name;
}

TEST_F(TavikTest, ALaterImageWithTheSameIdReplacesTheFiles) {
  const RunResult result = run(concat({disk(50, 2), disk(51, 2)}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, diskMessage(2) + diskMessage(2));
  expectDiskFiles(2, 51);
}

TEST_F(TavikTest, AShortRunIsReportedAndFilledWithZeros) {
  // The program disk fills the buffer first; none of its bytes may reach the game disk's files.
  Image game = setDisk(60, 0);
  game.tracks.erase(24);
  Image data = setDisk(61, 1);
  data.tracks[10][1].data.resize(128);  // R 2 of track 10: the last sector of MUS105
  const RunResult result = run(concat({disk(62, 5), buildImage(game), buildImage(data)}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, diskMessage(5) + diskMessage(0) + diskMessage(1));
  EXPECT_EQ(result.err, shortReadMessage("MUS000") + shortReadMessage("MUS001") +
                            shortReadMessage("MUS002") + shortReadMessage("MUS003") +
                            shortReadMessage("MUS105"));
  EXPECT_EQ(output("MUS000"), Bytes(512, 0));
  EXPECT_EQ(output("MUS003"), Bytes(768, 0));

  Bytes mus105 = sectorList(61, {{9, 16}, {10, 1}});
  const Bytes partial = sectorBytes(61, 10, 2);
  mus105.insert(mus105.end(), partial.begin(), partial.begin() + 128);
  mus105.resize(768, 0);
  EXPECT_EQ(output("MUS105"), mus105);
  EXPECT_EQ(output("MUS106"), sectorList(61, {{10, 3}, {10, 4}, {10, 5}}));
}

// A file that cannot be created or written is said so, and the other files are written.
// Whatever stands where an output goes, tavik writes only regular files of the current folder:
// it never follows a link, never writes through another hard link, and never opens a FIFO, a
// socket or a device (nor waits on one). What it cannot replace is reported, and the rest of
// the disk's files are written.
TEST_F(TavikTest, WritesOnlyRegularFilesOfTheCurrentFolder) {
  const TempDir outside;
  const fs::path notes = outside.path() / "notes.txt";
  const fs::path absent = outside.path() / "new.txt";
  const Bytes notesBytes = {'k', 'e', 'e', 'p'};
  struct Case {
    const char* what;
    bool applies;
    std::function<void(const fs::path&)> prepare;
    // The output is refused (cannot create) rather than replaced.
    bool refused;
    std::function<void(const fs::path&)> check;
  };
  const auto isFile = [](const fs::path& at) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
  };
  const bool posix = !testingWindowsBuild();
  const Case cases[] = {
      // A regular file is written over in place: what it held past the new bytes must go.
      {"a longer file", true, [](const fs::path& at) { writeFile(at.string(), Bytes(5000, 'x')); },
       false, isFile},
      {"a shorter file", true, [](const fs::path& at) { writeFile(at.string(), Bytes(3, 'x')); },
       false, isFile},
      {"a folder", true, [](const fs::path& at) { fs::create_directory(at); }, true,
       [](const fs::path& at) { EXPECT_TRUE(fs::is_empty(at)) << "nothing was written into it"; }},
      {"a FIFO", posix, [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, true,
       [](const fs::path& at) { EXPECT_TRUE(fs::is_fifo(at)); }},
      {"a socket", posix,
       [](const fs::path& at) {
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
         ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(socket);
       },
       true, [](const fs::path& at) { EXPECT_TRUE(fs::is_socket(at)); }},
      {"a device", posix && geteuid() == 0,
       [](const fs::path& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
       true, [](const fs::path& at) { EXPECT_TRUE(fs::is_character_file(at)); }},
      {"a link to a file outside", posix,
       [&](const fs::path& at) {
         writeFile(notes.string(), notesBytes);
         fs::create_symlink(notes, at);
       },
       false,
       [&](const fs::path& at) {
         isFile(at);
         EXPECT_EQ(readFile(notes.string()), notesBytes);
       }},
      {"a link to a path outside that does not exist", posix,
       [&](const fs::path& at) { fs::create_symlink(absent, at); }, false,
       [&](const fs::path& at) {
         isFile(at);
         EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
       }},
      {"a link to a device", posix, [](const fs::path& at) { fs::create_symlink("/dev/full", at); },
       false, isFile},
      {"a file with another hard link", posix,
       [&](const fs::path& at) {
         writeFile(notes.string(), notesBytes);
         fs::create_hard_link(notes, at);
       },
       false,
       [&](const fs::path& at) {
         isFile(at);
         EXPECT_EQ(readFile(notes.string()), notesBytes);
         EXPECT_EQ(fs::hard_link_count(at), 1u);
       }},
  };
  writeFile(input(), disk(70, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.applies) continue;
    clearOutputs();
    const fs::path at = work_.path() / "MUS002";
    c.prepare(at);
    // A run that waits on the FIFO must fail the test, not hang it.
    const RunResult result =
        runProgram("timeout 30 " + tavikCommand(), work_.path().string(), {input()});
    EXPECT_EQ(result.status, c.refused ? 2 : 0);
    EXPECT_EQ(result.out, diskMessage(0));
    EXPECT_EQ(result.err, c.refused ? cannotCreateMessage("MUS002") : "");
    for (const PlannedFile& file : plannedFiles(0)) {
      if (file.name == "MUS002" && c.refused) continue;
      EXPECT_EQ(output(file.name), expectedBytes(70, file)) << file.name;
    }
    c.check(at);
  }
}

// A disk's files are written once, after its last image in the file; an earlier image of other
// bytes (another version) gives them nothing, and what is short only there is not said.
TEST_F(TavikTest, WritesEachFileOnceFromTheLastImageOfItsDisk) {
  Image first = setDisk(70, 0);
  first.tracks[24][4].data.resize(128);  // R 5 of track 24: the first sector of MUS000
  writeFile(input(), concat({buildImage(first), disk(71, 0)}));
  fs::create_directory(work_.path() / "MUS001");
  const RunResult result = runTavik(work_.path().string(), {input()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, diskMessage(0) + diskMessage(0));
  EXPECT_EQ(result.err, cannotCreateMessage("MUS001"));
  for (const PlannedFile& file : plannedFiles(0)) {
    if (file.name == "MUS001") continue;
    EXPECT_EQ(output(file.name), expectedBytes(71, file)) << file.name;
  }
}

// A write that fails, as on a full disk: here a file size limit of 512 bytes, which MUS000 fits
// and the other three files of the game disk pass. tavik ignores SIGXFSZ itself, so the limit
// fails the write whether the signal came in ignored or not.
TEST_F(TavikTest, AFileThatCannotBeWrittenIsReportedAndTheRestWritten) {
  if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX file size limit";
  writeFile(input(), disk(70, 0));
  for (const std::string trap : {"trap \"\" XFSZ; ", ""}) {
    SCOPED_TRACE(trap);
    fs::remove_all(work_.path());
    fs::create_directory(work_.path());
    // dash's ulimit -f counts 512-byte blocks; SIGXFSZ ignored turns the limit into EFBIG.
    const RunResult result =
        runProgram("dash -c '" + trap + "ulimit -f 1; exec \"$0\" \"$@\"' " + tavikCommand(),
                   work_.path().string(), {input()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, diskMessage(0));
    EXPECT_EQ(result.err, cannotWriteMessage("MUS001") + cannotWriteMessage("MUS002") +
                              cannotWriteMessage("MUS003"));
    EXPECT_EQ(output("MUS000"), expectedBytes(70, plannedFiles(0)[0]));
  }
}

TEST_F(TavikTest, OpensFilesNamedInAnyScript) {
  std::vector<Bytes> set;
  for (int id = 0; id <= 5; ++id) set.push_back(disk(80 + id, id));
  // Japanese, and characters that no ANSI code page of Windows spells.
  for (const std::string name : {"音楽セット.d88", "한🎵.d88"}) {
    SCOPED_TRACE(name);
    clearOutputs();
    writeFile(input_.file(name), concat(set));
    const RunResult result = runTavik(work_.path().string(), {input_.file(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(outputNames().size(), 70u);
    expectDiskFiles(5, 85);
  }

  clearOutputs();
  const std::vector<std::string> several = {input_.file("プログラム.d88"), input_.file("한🎵 2.d88"),
                                            input_.file("data.d88")};
  writeFile(several[0], set[5]);
  writeFile(several[1], set[0]);
  writeFile(several[2], concat({set[1], set[2], set[3], set[4]}));
  const RunResult result = runTavik(work_.path().string(), several);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(outputNames().size(), 70u);
  expectDiskFiles(0, 80);

  // A path that cannot be opened is named in CP932 where it can be spelled there.
  clearOutputs();
  const std::string missing = input_.file("音楽") + "/한.d88";
  const RunResult failed = runTavik(work_.path().string(), {several[0], missing});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, openFailedMessage(input_.file("\x89\xb9\x8a\x79") + "/\\uD55C.d88"));
  EXPECT_TRUE(outputNames().empty());
}

TerminalRun runOnTerminal(const std::string& workDir, const std::vector<std::string>& args,
                          const char* locale, bool stdoutOnTerminal, bool stderrOnTerminal,
                          const std::string& standardInput = "") {
  return runProgramOnTerminal(TAVIK_PATH, workDir, args, locale, stdoutOnTerminal, stderrOnTerminal,
                              standardInput);
}

// The system's reason for error as a program run under locale gives it.
std::string reasonUnder(const char* locale, int error) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before != nullptr ? before : "";
  setenv("LC_ALL", locale, 1);
  const std::string reason = systemReason(error, languageOfName(locale));
  if (before != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  return reason;
}

// The closing word: on a terminal only, in the user's language, counting whole and flagged files
// as tavik-info does, with the folder and the reason once for files that cannot be created, and
// the tavik-info command only when tavik-info can tell more.
TEST_F(TavikTest, ATerminalGetsTheMessagesAndAClosingWord) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX terminals only";
  std::vector<Bytes> set;
  for (int id : {0, 1, 2, 3, 4, 5}) set.push_back(disk(130 + id, id));
  Image shortGame = setDisk(136, 0);
  shortGame.tracks[24][4].data.resize(128);  // R 5 of track 24: the first sector of MUS000
  Image flaggedGame = setDisk(138, 0);
  flaggedGame.tracks[24][4].status = kStatusDataCrcError;  // MUS000, read whole
  const std::string whole = input_.file("whole.d88");
  const std::string game = input_.file("game.d88");
  const std::string damaged = input_.file("damaged game.d88");
  const std::string flagged = input_.file("flagged.d88");
  const std::string other = input_.file("other.d88");
  writeFile(whole, concat(set));
  writeFile(game, set[0]);
  writeFile(damaged, buildImage(shortGame));
  writeFile(flagged, buildImage(flaggedGame));
  writeFile(other, disk(137, 9));

  const std::string gameMessage = "ゲームディスクからファイルを切り出します.\n";
  std::string allMessages = gameMessage;
  for (int id = 1; id <= 4; ++id) {
    allMessages += "ディスク" + std::to_string(id) + "からファイルを切り出します.\n";
  }
  allMessages += "プログラムディスクからファイルを切り出します.\n";
  const std::string cannotCreate =
      "MUS000を作成できません.\nMUS001を作成できません.\nMUS002を作成できません.\n"
      "MUS003を作成できません.\n";
  const std::string folder = work_.path().string();
  const std::string otherJa = other +
                              "にはセットのディスクがありません (D88ファイルですが、イメージのディ"
                              "スクIDが違うか、最初のセクタを完全には読めません)。\n";
  const std::string otherEn = other +
                              " holds no disk of the set (a D88 file, but its image has another "
                              "disk id or a first sector that cannot be read whole).\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // What stands where the game disk's files go, MUS000 to MUS003, before the run.
    std::function<void(const fs::path&)> prepare;
    int status;
    std::string ja;
    std::string en;
  };
  const std::string ja = "ja_JP.UTF-8";
  const std::string en = "C.UTF-8";
  const auto nothing = [](const fs::path&) {};
  const auto folders = [](const fs::path& at) {
    for (const char* name : {"MUS000", "MUS001", "MUS002", "MUS003"}) {
      fs::create_directory(at / name);
    }
  };
  const auto folderAndFifo = [](const fs::path& at) {
    fs::create_directory(at / "MUS001");
    ASSERT_EQ(mkfifo((at / "MUS002").c_str(), 0600), 0);
  };
  const Case cases[] = {
      {"a whole set",
       {whole},
       nothing,
       0,
       allMessages +
           "見つかったディスク: ゲームディスク、ディスク1、ディスク2、ディスク3、ディスク4、"
           "プログラムディスク。\n70個のファイルのうち70個を完全に書き出しました。\n",
       allMessages +
           "Disks found: game disk, data disk 1, data disk 2, data disk 3, data disk 4, program "
           "disk.\n70 of the 70 files were written whole.\n"},
      {"disks missing",
       {game},
       nothing,
       0,
       gameMessage +
           "見つかったディスク: ゲームディスク。\n見つからないディスク: ディスク1、ディスク2、"
           "ディスク3、ディスク4、プログラムディスク。\n70個のファイルのうち4個を完全に書き出しま"
           "した。\n理由は次のコマンドで分かります: tavik-info " +
           game + "\n",
       gameMessage +
           "Disks found: game disk.\nDisks not found: data disk 1, data disk 2, data disk 3, data "
           "disk 4, program disk.\n4 of the 70 files were written whole.\nTo see why, run: "
           "tavik-info " +
           game + "\n"},
      {"a short file",
       {damaged, other},
       nothing,
       2,
       gameMessage + "MUS000を完全には読み出せません.\n" + otherJa +
           "見つかったディスク: ゲームディスク。\n"
           "見つからないディスク: ディスク1、ディスク2、ディスク3、ディスク4、プログラムディスク"
           "。\n70個のファイルのうち3個を完全に書き出しました。\n理由は次のコマンドで分かります: "
           "tavik-info '" +
           damaged + "' " + other + "\n",
       gameMessage + "MUS000を完全には読み出せません.\n" + otherEn +
           "Disks found: game disk.\nDisks not found: "
           "data disk 1, data disk 2, data disk 3, data disk 4, program disk.\n3 of the 70 files "
           "were written whole.\nTo see why, run: tavik-info '" +
           damaged + "' " + other + "\n"},
      {"a flagged file, counted apart",
       {flagged, whole},
       nothing,
       0,
       gameMessage + allMessages +
           "見つかったディスク: ゲームディスク、ディスク1、ディスク2、ディスク3、ディスク4、"
           "プログラムディスク。\n70個のファイルのうち70個を完全に書き出しました。\n",
       ""},
      {"a flagged file last",
       {whole, flagged},
       nothing,
       0,
       allMessages + gameMessage +
           "見つかったディスク: ゲームディスク、ディスク1、ディスク2、ディスク3、ディスク4、"
           "プログラムディスク。\n70個のファイルのうち69個を完全に書き出しました。\nほかに1個を書"
           "き出しましたが、読み取り時のエラーの印があるセクタを含みます: MUS000。\n理由は次のコマ"
           "ンドで分かります: tavik-info " +
           whole + " " + flagged + "\n",
       allMessages + gameMessage +
           "Disks found: game disk, data disk 1, data disk 2, data disk 3, data disk 4, program "
           "disk.\n69 of the 70 files were written whole.\n1 more was written, but holds sectors "
           "flagged when imaged: MUS000.\nTo see why, run: tavik-info " +
           whole + " " + flagged + "\n"},
      {"files that cannot be created, and nothing for tavik-info",
       {whole},
       folders,
       2,
       gameMessage + cannotCreate + allMessages.substr(gameMessage.size()) +
           "見つかったディスク: ゲームディスク、ディスク1、ディスク2、ディスク3、ディスク4、"
           "プログラムディスク。\n70個のファイルのうち66個を完全に書き出しました。\n" +
           folder + "に4個のファイルを作成できません (MUS000、MUS001、MUS002、MUS003): " +
           reasonUnder(ja.c_str(), EISDIR) + "。\n",
       gameMessage + cannotCreate + allMessages.substr(gameMessage.size()) +
           "Disks found: game disk, data disk 1, data disk 2, data disk 3, data disk 4, program "
           "disk.\n66 of the 70 files were written whole.\n4 files cannot be created in " +
           folder + " (MUS000, MUS001, MUS002, MUS003): " + reasonUnder(en.c_str(), EISDIR) +
           ".\n"},
      {"a folder and a FIFO, each with its own reason",
       {whole},
       folderAndFifo,
       2,
       gameMessage + "MUS001を作成できません.\nMUS002を作成できません.\n" +
           allMessages.substr(gameMessage.size()) +
           "見つかったディスク: ゲームディスク、ディスク1、ディスク2、ディスク3、ディスク4、"
           "プログラムディスク。\n70個のファイルのうち68個を完全に書き出しました。\n" +
           folder + "/MUS001を作成できません: " + reasonUnder(ja.c_str(), EISDIR) + "。\n" +
           folder + "/MUS002を作成できません: " + reasonUnder(ja.c_str(), EEXIST) + "。\n",
       gameMessage + "MUS001を作成できません.\nMUS002を作成できません.\n" +
           allMessages.substr(gameMessage.size()) +
           "Disks found: game disk, data disk 1, data disk 2, data disk 3, data disk 4, program "
           "disk.\n68 of the 70 files were written whole.\n" +
           folder + "/MUS001 cannot be created: " + reasonUnder(en.c_str(), EISDIR) + ".\n" +
           folder + "/MUS002 cannot be created: " + reasonUnder(en.c_str(), EEXIST) + ".\n"},
      {"standard input",
       {"-"},
       nothing,
       0,
       gameMessage +
           "見つかったディスク: ゲームディスク。\n見つからないディスク: ディスク1、ディスク2、"
           "ディスク3、ディスク4、プログラムディスク。\n70個のファイルのうち4個を完全に書き出しま"
           "した。\n理由は、同じバイトをファイルに保存して tavik-info に与えると分かります。\n",
       ""},
      {"no disk of the set",
       {other},
       nothing,
       0,
       otherJa +
           "セットのディスクは見つかりませんでした。\n理由は次のコマンドで分かります: tavik-info " +
           other + "\n",
       otherEn + "No disk of the set was found.\nTo see why, run: tavik-info " + other + "\n"},
      {"a file that cannot be opened, said once",
       {input_.file("none.d88")},
       nothing,
       1,
       input_.file("none.d88") + "をオープンできません: " + reasonUnder(ja.c_str(), ENOENT) +
           "。\n",
       input_.file("none.d88") + " cannot be opened: " + reasonUnder(en.c_str(), ENOENT) + ".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [locale, expected] : {std::make_pair(ja, c.ja), std::make_pair(en, c.en)}) {
      if (expected.empty()) continue;
      SCOPED_TRACE(locale);
      clearOutputs();
      c.prepare(work_.path());
      const TerminalRun run = runOnTerminal(work_.path().string(), c.args, locale.c_str(), true,
                                            true, c.args[0] == "-" ? game : "");
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.terminal, expected);
    }
  }
}

// A folder that takes no file: 70 messages, and the path and the system's reason once.
TEST_F(TavikTest, AnUnwritableFolderGetsItsReasonOnce) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX terminals only";
  // A folder whose mode forbids writing stops everyone but root; /sys stops root too.
  std::string folder = work_.path().string();
  if (geteuid() == 0) {
    folder = "/sys";
    const int probe = ::open("/sys/tavik-probe", O_CREAT | O_WRONLY, 0600);
    if (probe >= 0) {
      close(probe);
      unlink("/sys/tavik-probe");
      GTEST_SKIP() << "no folder here refuses root";
    }
  } else {
    fs::permissions(work_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  std::vector<Bytes> set;
  for (int id = 0; id <= 5; ++id) set.push_back(disk(160 + id, id));
  writeFile(input(), concat(set));
  const TerminalRun run = runOnTerminal(folder, {input()}, "ja_JP.UTF-8", true, true);
  fs::permissions(work_.path(), fs::perms::owner_all);
  EXPECT_EQ(run.status, 2);
  std::size_t cannotCreate = 0;
  for (std::size_t at = run.terminal.find("を作成できません.\n"); at != std::string::npos;
       at = run.terminal.find("を作成できません.\n", at + 1)) {
    ++cannotCreate;
  }
  EXPECT_EQ(cannotCreate, 70u);
  // Every file, by its name, in the order of the set.
  const std::string reason = folder + "に70個のファイルを作成できません (MUS000、MUS001、";
  const std::size_t at = run.terminal.find(reason);
  ASSERT_NE(at, std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find(reason, at + 1), std::string::npos) << "once";
  EXPECT_NE(run.terminal.find("70個のファイルのうち0個を完全に書き出しました。\n"),
            std::string::npos);
}

// With both streams in one file, each disk's message stands before the messages about its files.
TEST_F(TavikTest, EachDisksMessageComesBeforeItsFilesMessages) {
  Image game = setDisk(170, 0);
  game.tracks.erase(24);
  Image data = setDisk(171, 1);
  data.tracks[10][1].data.resize(128);  // R 2 of track 10: the last sector of MUS105
  writeFile(input(), concat({disk(172, 5), buildImage(game), disk(173, 2), buildImage(data)}));
  const RunResult result =
      runProgram(tavikCommand(), work_.path().string(), {input()}, Streams::kTogether);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, diskMessage(5) + diskMessage(0) + shortReadMessage("MUS000") +
                            shortReadMessage("MUS001") + shortReadMessage("MUS002") +
                            shortReadMessage("MUS003") + diskMessage(2) + diskMessage(1) +
                            shortReadMessage("MUS105"));
}

// Messages follow the locale's encoding on terminals, pipes and files alike; only a terminal gets
// the closing word.
TEST_F(TavikTest, MessagesAreInTheLocalesEncoding) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX locales only";
  Image game = setDisk(90, 0);
  game.tracks[24][4].data.resize(128);  // R 5 of track 24: the first sector of MUS000
  writeFile(input(), buildImage(game));
  const std::string utf8Disk = "ゲームディスクからファイルを切り出します.\n";
  const std::string utf8Short = "MUS000を完全には読み出せません.\n";
  const std::string cp932Disk = diskMessage(0);
  const std::string cp932Short = shortReadMessage("MUS000");
  const std::string summary = "見つかったディスク: ゲームディスク。\n";

  struct TerminalCase {
    const char* what;
    const char* locale;
    bool stdoutOnTerminal;
    bool stderrOnTerminal;
    std::string terminal;
    std::string file;
  };
  const TerminalCase onTerminal[] = {
      {"UTF-8 terminal", "C.UTF-8", true, true, utf8Disk + utf8Short, ""},
      {"terminal in the C locale", "C", true, true, utf8Disk + utf8Short, ""},
      {"a file in the C locale", "C", false, true, utf8Short, cp932Disk},
      {"standard output to a file", "C.UTF-8", false, true, utf8Short, utf8Disk},
      {"standard error to a file", "C.UTF-8", true, false, utf8Disk, utf8Short},
      {"a UTF-8 locale that is not installed", "xx_XX.utf8@test", true, true, utf8Disk + utf8Short,
       ""},
  };
  for (const TerminalCase& c : onTerminal) {
    SCOPED_TRACE(c.what);
    const TerminalRun run = runOnTerminal(work_.path().string(), {input()}, c.locale,
                                          c.stdoutOnTerminal, c.stderrOnTerminal);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.terminal.substr(0, c.terminal.size()), c.terminal);
    EXPECT_EQ(run.terminal.size() > c.terminal.size(), c.stderrOnTerminal) << "the closing word";
    EXPECT_EQ(run.file, c.file);
  }

  struct PipeCase {
    const char* what;
    const char* environment;
    bool utf8;
  };
  const PipeCase inPipes[] = {
      {"a UTF-8 locale", "LC_ALL=C.UTF-8", true},
      {"the C locale", "LC_ALL=C", false},
      {"POSIX", "LANG=POSIX", false},
      {"LANG alone", "LANG=C.UTF-8", true},
      {"LC_CTYPE before LANG", "LC_CTYPE=C LANG=C.UTF-8", false},
      {"LC_ALL before the rest", "LC_ALL=C.UTF-8 LC_CTYPE=C", true},
      {"an uninstalled UTF-8 locale", "LANG=ja_XX.UTF-8", true},
      {"an uninstalled locale of another codeset", "LANG=ja_XX.eucJP", false},
      {"no locale at all", "", false},
  };
  for (const PipeCase& c : inPipes) {
    SCOPED_TRACE(c.what);
    const RunResult result = runProgram(tavikCommand(), work_.path().string(), {input()},
                                        Streams::kApart, c.environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, c.utf8 ? utf8Disk : cp932Disk);
    EXPECT_EQ(result.err, c.utf8 ? utf8Short : cp932Short);
  }
  // The bytes of the files do not depend on the console.
  EXPECT_EQ(output("MUS001"), expectedBytes(90, plannedFiles(0)[1]));
}

// Every file is written as if standard output were open, whoever closes the pipe early.
TEST_F(TavikTest, AClosedPipeLosesNoFile) {
  std::vector<Bytes> set;
  for (int id = 0; id <= 5; ++id) set.push_back(disk(140 + id, id));
  writeFile(input(), concat(set));
  for (const char* reader : {"head -c 1 >/dev/null", "true"}) {
    SCOPED_TRACE(reader);
    clearOutputs();
    const std::string status = input_.file("status");
    const std::string command = "cd " + shellQuote(work_.path().string()) + " && (" +
                                withLocale(tavikCommand()) + " " + shellQuote(input()) +
                                "; echo $? >" + shellQuote(status) +
                                ") 2>/dev/null | (sleep 0.2; " + reader + ")";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(asText(readFile(status)), "0\n");
    EXPECT_EQ(outputNames().size(), 70u);
    for (int id = 0; id <= 5; ++id) expectDiskFiles(id, 140 + id);
  }
}

// A pipe, - and /dev/stdin are read as the same bytes in a file would be: here three sets, so
// that the stream passes what is held in memory and goes on in a temporary file.
TEST_F(TavikTest, ReadsAStreamAsItReadsAFile) {
  std::vector<Bytes> sets;
  for (int copy = 0; copy < 3; ++copy) {
    for (int id : {5, 0, 1, 2, 3, 4}) sets.push_back(disk(150 + 10 * copy + id, id));
  }
  Bytes d88 = concat(sets);
  d88.resize(d88.size() + 5000, 0x9A);
  ASSERT_GT(d88.size(), 4u << 20);
  writeFile(input(), d88);
  const RunResult fromFile = runTavik(work_.path().string(), {input()});
  const std::map<std::string, Bytes> expected = folderFiles(work_.path());
  ASSERT_EQ(expected.size(), 70u);
  const auto runPiped = [&](const std::string& name, const std::string& environment) {
    TempDir io;
    const std::string command = "cd " + shellQuote(work_.path().string()) + " && cat " +
                                shellQuote(input()) + " | " +
                                withLocale(tavikCommand(), environment) + " " + name + " >" +
                                shellQuote(io.file("out")) + " 2>&1";
    const int raw = std::system(command.c_str());
    RunResult result;
    result.status = WEXITSTATUS(raw);
    result.out = withLineFeeds(asText(readFile(io.file("out"))));
    return result;
  };
  std::vector<std::string> stdins = {"-"};
  if (!testingWindowsBuild()) stdins.push_back("/dev/stdin");
  for (const std::string& name : stdins) {
    SCOPED_TRACE(name);
    clearOutputs();
    const RunResult piped = runPiped(name, "LC_ALL=C");
    EXPECT_EQ(piped.status, fromFile.status);
    EXPECT_EQ(piped.out, fromFile.out + fromFile.err);
    EXPECT_EQ(folderFiles(work_.path()), expected);
  }
  if (testingWindowsBuild()) return;
  // No temporary file to be had: said once, and the stream ends where memory did, before the
  // third set is whole.
  clearOutputs();
  const RunResult cut = runPiped("-", "LC_ALL=C TMPDIR=/nonexistent/tavik");
  // -の一時ファイルを書き込めません: No such file or directory.
  const std::string spoolFailed =
      "-\x82\xcc\x88\xea\x8e\x9e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
      "\x82\xdf\x82\xdc\x82\xb9\x82\xf1: No such file or directory.\n";
  EXPECT_EQ(cut.out.find(spoolFailed), 0u) << cut.out;
  EXPECT_EQ(cut.out.find(spoolFailed, 1), std::string::npos) << "once";
  EXPECT_NE(folderFiles(work_.path()), expected) << "the third set is not read whole";
}

// Standard input can be read once: - given twice is a bad command line.
TEST_F(TavikTest, RefusesStandardInputTwice) {
  writeFile(input(), disk(70, 0));
  const RunResult result = runTavik(work_.path().string(), {"-", input(), "-"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "tavik: - (standard input) can be given only once\n" + kUsage);
  EXPECT_TRUE(outputNames().empty());
}

// What tavik says of an empty file given among others.
const std::string kHoldsNoImage = " holds no disk of the set (no D88 image: the file is empty).\n";

// Any number of files needs one descriptor: each is opened to be checked, closed, and opened
// anew at its turn. One that cannot be opened then is said with its reason, and the rest are cut.
TEST_F(TavikTest, TakesManyFilesWithFewDescriptors) {
  if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX descriptor limit";
  std::vector<std::string> paths;
  std::string empties;
  for (int i = 0; i < 300; ++i) {
    paths.push_back(input_.file("empty" + std::to_string(i) + ".d88"));
    writeFile(paths.back(), {});
    empties += paths.back() + kHoldsNoImage;
  }
  // The game disk writes MUS001 over the link that the next file's path goes through.
  writeFile(input_.file("game.d88"), disk(70, 0));
  const fs::path folder = input_.path() / "elsewhere";
  fs::create_directory(folder);
  writeFile((folder / "data.d88").string(), disk(71, 1));
  fs::create_symlink(folder, work_.path() / "MUS001");
  // The game disk's files are written after its last image, before the next file is read.
  paths.push_back(input_.file("game.d88"));
  paths.push_back("MUS001/data.d88");
  const RunResult result = runProgram("sh -c 'ulimit -n 32; exec \"$0\" \"$@\"' " + tavikCommand(),
                                      work_.path().string(), paths, Streams::kTogether);
  EXPECT_EQ(result.status, 2);
  // MUS001/data.d88をオープンできません: Not a directory.
  EXPECT_EQ(result.out, empties + diskMessage(0) +
                            "MUS001/data.d88\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82"
                            "\xab\x82\xdc\x82\xb9\x82\xf1: Not a directory.\n");
  expectDiskFiles(0, 70);
  EXPECT_TRUE(fs::exists(folder / "data.d88"));
}

// The first 16 files stay open from their check to their turn; later ones are opened anew then,
// but standard input, which cannot be, stays open wherever it stands: a file or a pipe. Here the
// game disk writes MUS001 over the link that the 16th and 17th files' paths go through, and the
// 18th is standard input.
TEST_F(TavikTest, KeepsTheFirstSixteenFilesAndStandardInputOpen) {
  if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX link";
  std::vector<std::string> paths = {input_.file("game.d88")};
  writeFile(paths[0], disk(70, 0));
  std::string empties;
  while (paths.size() < 15) {
    paths.push_back(input_.file("empty" + std::to_string(paths.size()) + ".d88"));
    writeFile(paths.back(), {});
    empties += paths.back() + kHoldsNoImage;
  }
  const fs::path folder = input_.path() / "elsewhere";
  fs::create_directory(folder);
  writeFile((folder / "kept.d88").string(), disk(71, 1));
  writeFile((folder / "reopened.d88").string(), disk(72, 2));
  paths.push_back("MUS001/kept.d88");
  paths.push_back("MUS001/reopened.d88");
  const std::string stream = input_.file("stream.d88");
  writeFile(stream, disk(73, 3));
  const struct {
    const char* what;
    const char* name;
    std::string command;
    std::string standardInput;
  } inputs[] = {
      {"a file", "-", tavikCommand(), stream},
      {"a pipe", "/dev/stdin",
       "sh -c 'cat \"" + stream + "\" | exec \"$0\" \"$@\"' " + tavikCommand(), "/dev/null"},
  };
  for (const auto& c : inputs) {
    SCOPED_TRACE(c.what);
    clearOutputs();
    fs::create_symlink(folder, work_.path() / "MUS001");
    std::vector<std::string> args = paths;
    args.push_back(c.name);
    const RunResult result = runProgram(c.command, work_.path().string(), args, Streams::kTogether,
                                        "LC_ALL=C", c.standardInput);
    EXPECT_EQ(result.status, 2);
    // MUS001/reopened.d88をオープンできません: Not a directory.
    EXPECT_EQ(result.out, diskMessage(0) + empties + diskMessage(1) +
                              "MUS001/reopened.d88\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82"
                              "\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1: Not a directory.\n" +
                              diskMessage(3));
    expectDiskFiles(0, 70);
    expectDiskFiles(1, 71);
    expectDiskFiles(3, 73);
    for (const PlannedFile& file : plannedFiles(2)) {
      EXPECT_FALSE(fs::exists(work_.path() / file.name)) << file.name;
    }
  }
}

}  // namespace
}  // namespace d88test

namespace d88test {
namespace {

// tavik --put, run in a folder that holds the cut files.
class PutTest : public TavikTest {
 protected:
  RunResult put(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--put"};
    all.insert(all.end(), args.begin(), args.end());
    return runTavik(work_.path().string(), all);
  }
  // Cuts the files of the inputs into the work folder.
  void cut(const std::vector<std::string>& inputs) {
    clearOutputs();
    ASSERT_EQ(runTavik(work_.path().string(), inputs).status == 1, false);
  }
  TempDir out_;
};

// tavik, then tavik --put with the files untouched, gives back every input byte for byte, for a
// damaged set too.
TEST_F(PutTest, PuttingBackUntouchedFilesGivesBackTheInputs) {
  Image damaged = setDisk(200, 0);
  damaged.tracks[24].erase(damaged.tracks[24].begin() + 5);  // R 6 of MUS000
  damaged.tracks[24][8].data.resize(100);                    // MUS001's last sector short
  damaged.tracks[24][10].status = kStatusDataCrcError;
  struct Case {
    const char* what;
    std::vector<Bytes> files;
  };
  std::vector<Bytes> six;
  for (int id : {5, 0, 1, 2, 3, 4}) six.push_back(disk(210 + id, id));
  std::vector<Bytes> interleaved;
  for (int id : {0, 1, 2, 3, 4, 5}) interleaved.push_back(disk(220 + id, id, true));
  const Case cases[] = {
      {"the synthetic set", {concat(six)}},
      {"the set as six files", six},
      {"an interleaved set", {concat(interleaved)}},
      {"a damaged set", {concat({buildImage(damaged), six[0], six[2]})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> inputs = writeFiles(input_, "in", c.files);
    cut(inputs);
    const std::string output = inputs.size() == 1 ? out_.file("new.d88") : out_.path().string();
    std::vector<std::string> args = {"-o", output};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult result = put(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string copy =
          inputs.size() == 1 ? output : out_.file("in" + std::to_string(i) + ".d88");
      EXPECT_EQ(readFile(copy), c.files[i]) << copy;
    }
    for (const auto& entry : fs::directory_iterator(out_.path())) fs::remove_all(entry.path());
  }
}

// A changed file fills exactly the data areas of its planned sectors in the image tavik takes its
// files from, the last of its id: the same size whole, a shorter one from the first sector on,
// and a longer one not at all.
TEST_F(PutTest, AChangedFileChangesOnlyItsPlannedSectors) {
  const Image game = setDisk(230, 0);
  const Image earlierGame = setDisk(231, 0);
  const Bytes earlier = buildImage(earlierGame);
  const Bytes later = buildImage(game);
  const Bytes program = disk(232, 5);
  const Bytes original = concat({earlier, program, later});
  writeFile(input(), original);
  cut({input()});
  Bytes mus001 = output("MUS001");
  for (std::uint8_t& byte : mus001) byte = static_cast<std::uint8_t>(byte ^ 0x5A);
  writeFile(work_.file("MUS001"), mus001);
  const Bytes mus002(300, 0x77);
  writeFile(work_.file("MUS002"), mus002);
  writeFile(work_.file("MUS003"), Bytes(769, 0x11));
  fs::remove(work_.path() / "MUS000");

  const RunResult result = put({"-o", out_.file("new.d88"), input()});
  EXPECT_EQ(result.status, 2) << "MUS003 is refused";
  EXPECT_NE(result.err.find("MUS002 (300 bytes) is shorter than its planned 768 bytes"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("MUS003 (769 bytes) is longer than its planned 768 bytes: it is not "
                            "put back."),
            std::string::npos)
      << result.err;

  // The expected copy, from the builder's own layout: only the later game disk changes.
  Bytes expected = original;
  const std::int64_t base = static_cast<std::int64_t>(earlier.size() + program.size());
  const auto offsets = dataOffsets(game);
  const auto place = [&](int r, const Bytes& bytes, std::size_t from, std::size_t count) {
    const std::int64_t at = base + offsets.at({24, r});
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(from + count), expected.begin() + at);
  };
  for (int k = 0; k < 3; ++k) place(8 + k, mus001, 256 * k, 256);
  place(11, mus002, 0, 256);
  place(12, mus002, 256, 44);
  EXPECT_EQ(readFile(out_.file("new.d88")), expected);

  // At a terminal a closing word counts the files and names the copy.
  if (!testingWindowsBuild()) {
    const TerminalRun terminal =
        runOnTerminal(work_.path().string(), {"--put", "-o", out_.file("new.d88"), input()},
                      "C.UTF-8", false, true);
    EXPECT_NE(terminal.terminal.find("Put back: MUS001, MUS002.\nPut back shorter than planned: "
                                     "MUS002.\nRefused: MUS003.\nAbsent from the folder: "
                                     "MUS000.\nUnchanged: 4 files.\nWritten: " +
                                     out_.file("new.d88") + ".\n"),
              std::string::npos)
        << terminal.terminal;
  }

  // A dry run says what would be done, and writes nothing.
  const RunResult dry = put({"--dry-run", "-o", out_.file("dry.d88"), input()});
  EXPECT_EQ(dry.status, 2);
  EXPECT_EQ(dry.err,
            "Would put files back into game disk, image 2 of set.d88.\n"
            "MUS002 (300 bytes) is shorter than its planned 768 bytes: it would fill its sectors "
            "from the first, and the rest would keep the bytes that tavik cuts.\n"
            "MUS003 (769 bytes) is longer than its planned 768 bytes: it would not be put back.\n"
            "Its copy would be written all the same, with the sectors of the files refused as the "
            "image holds them.\n");
  EXPECT_FALSE(fs::exists(out_.path() / "dry.d88"));
}

// A changed file whose planned sector is missing or short in the image has its track laid anew;
// where that track's bytes are another track's too (a crafted image), laying it would change that
// track, and the file is refused, with the first such sector named; the copy is still written,
// with that file left as it was.
TEST_F(PutTest, RefusesAFileWhosePlannedSectorsAreNotWholeInASharedTrack) {
  Image game = setDisk(240, 0);
  game.tracks[24].erase(game.tracks[24].begin() + 5);  // R 6, in MUS000
  game.tracks[24][7].data.resize(100);                 // R 9 (after the erase), in MUS001
  game.trackEntries[100] = dataOffsets(game).at({24, 1}) - kSectorHeaderSize;
  const Bytes original = buildImage(game);
  writeFile(input(), original);
  cut({input()});
  writeFile(work_.file("MUS000"), Bytes(512, 1));
  writeFile(work_.file("MUS001"), Bytes(768, 2));
  const RunResult result = put({"-o", out_.file("new.d88"), input()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Putting files back into game disk, image 0 of set.d88.\n"
            "MUS000 is not put back: its sector at track 24, C 12 H 0 R 6 N 1 is missing.\n"
            "MUS001 is not put back: its sector at track 24, C 12 H 0 R 9 N 1 holds 100 of 256 "
            "bytes.\n"
            "Its copy is written all the same, with the sectors of the files refused as the image "
            "holds them.\n");
  EXPECT_EQ(readFile(out_.file("new.d88")), original);
}

// In a crafted image a track can start inside a sector of another, so that two planned runs read
// the same bytes: a changed file there would change the other file too, and is refused.
TEST_F(PutTest, RefusesAFileWhoseSectorAnotherFileReads) {
  Image program = setDisk(245, 5);
  // Track 25 R 4, MUS501's first sector, holds a sector header of track 14 (C 7 H 0 R 3 N 1,
  // MUS500's first sector), and track 14 starts there.
  Sector& shared = program.tracks[25][3];
  ASSERT_EQ(shared.r, 4);
  std::fill(shared.data.begin(), shared.data.begin() + kSectorHeaderSize, std::uint8_t{0});
  SectorHeader::C::put(shared.data.data(), 7);
  SectorHeader::H::put(shared.data.data(), 0);
  SectorHeader::R::put(shared.data.data(), 3);
  SectorHeader::N::put(shared.data.data(), 1);
  SectorHeader::Count::put(shared.data.data(), 1);
  SectorHeader::DataSize::put(shared.data.data(), 256);
  program.trackEntries[14] = dataOffsets(program).at({25, 4});
  const Bytes original = buildImage(program);
  writeFile(input(), original);
  cut({input()});
  Bytes mus501 = output("MUS501");
  for (std::uint8_t& byte : mus501) byte = static_cast<std::uint8_t>(~byte);
  writeFile(work_.file("MUS501"), mus501);
  const RunResult result = put({"-o", out_.file("new.d88"), input()});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "Putting files back into program disk, image 0 of set.d88.\n"
            "MUS501 is not put back: its sector at track 25, C 12 H 1 R 4 N 1 shares bytes with "
            "another planned sector, whose file would change too.\n"
            "Its copy is written all the same, with the sectors of the files refused as the image "
            "holds them.\n");
  EXPECT_EQ(readFile(out_.file("new.d88")), original);
}

// The output may never be an input, through any path or link; and bad uses of the options are
// refused before anything is read or written.
TEST_F(PutTest, RefusesABadCommandLine) {
  writeFile(input(), disk(250, 0));
  const Bytes original = readFile(input());
  const std::string link = input_.file("link.d88");
  const std::string hard = input_.file("hard.d88");
  fs::create_symlink(input(), link);
  fs::create_hard_link(input(), hard);
  const std::string second = input_.file("second.d88");
  writeFile(second, disk(251, 1));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    std::string usage = "       tavik --put [--dry-run] -o OUT d88file...\n";
  };
  const Case cases[] = {
      {"no input", {"--put", "-o", out_.file("x.d88")}, ""},
      {"no -o", {"--put", input()}, "tavik: --put needs -o OUT, the path of the new D88 file\n"},
      {"-o without a path",
       {"--put", input(), "-o"},
       "tavik: --put needs -o OUT, the path of the new D88 file\n"},
      {"the input itself",
       {"--put", "-o", input(), input()},
       "tavik: " + input() + " is one of the D88 files given: give -o another path\n"},
      {"a symbolic link to the input",
       {"--put", "-o", link, input()},
       "tavik: " + link + " is one of the D88 files given: give -o another path\n"},
      {"a hard link to the input",
       {"--put", "-o", hard, input()},
       "tavik: " + hard + " is one of the D88 files given: give -o another path\n"},
      {"the input's own folder for several",
       {"--put", "-o", input_.path().string(), input(), second},
       "tavik: " + input_.file("set.d88") +
           " is one of the D88 files given: give -o another "
           "path\n"},
      {"a file for several",
       {"--put", "-o", out_.file("x.d88"), input(), second},
       "tavik: with several D88 files, -o must name an existing folder: " + out_.file("x.d88") +
           "\n"},
      {"standard input",
       {"--put", "-o", out_.file("x.d88"), "-"},
       "tavik: --put cannot take - (standard input): give the D88 files by name\n"},
      {"-o without --put",
       {"-o", out_.file("x.d88"), input()},
       "tavik: -o and --dry-run go with --put or --repair\n",
       "       tavik --put [--dry-run] -o OUT d88file...\n"
       "       tavik --repair [--dry-run] -o OUT d88file...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult result = runProgram(tavikCommand(), work_.path().string(), c.args,
                                        Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err + kUsage + c.usage);
    EXPECT_EQ(readFile(input()), original);
    EXPECT_TRUE(listFolder(out_.path()).empty());
    EXPECT_TRUE(outputNames().empty());
  }
}

// Where two byte strings first differ, for a message short enough to read; -1 when they do not.
std::int64_t firstDifference(const Bytes& a, const Bytes& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at.first == a.end() && at.second == b.end()) return -1;
  return static_cast<std::int64_t>(at.first - a.begin());
}

// Each planned file of a disk changed on its own and put back: the copy differs from the input in
// the data of that file's planned sectors alone, where the layout worked out from the plan apart
// from the tool says they stand, and cutting the copy gives the folder back.
class PutEachFileTest : public PutTest, public ::testing::WithParamInterface<int> {};

TEST_P(PutEachFileTest, CuttingTheCopyGivesTheFolder) {
  const int id = GetParam();
  const Image image = setDisk(270 + id, id);
  const Bytes original = buildImage(image);
  const auto offsets = dataOffsets(image);
  writeFile(input(), original);
  cut({input()});
  TempDir again;
  for (const PlannedFile& file : plannedFiles(id)) {
    SCOPED_TRACE(file.name);
    const Bytes before = output(file.name);
    Bytes changed = before;
    for (std::uint8_t& byte : changed) byte = static_cast<std::uint8_t>(~byte);
    writeFile(work_.file(file.name), changed);
    const RunResult result = put({"-o", out_.file("new.d88"), input()});
    EXPECT_EQ(result.status, 0) << result.err;
    Bytes expected = original;
    for (int k = 0; k < file.sectors; ++k) {
      const int index = file.track * kDiskSectors + file.r - 1 + k;
      const std::int64_t at = offsets.at({index / kDiskSectors, index % kDiskSectors + 1});
      std::copy(changed.begin() + k * kDiskSectorSize, changed.begin() + (k + 1) * kDiskSectorSize,
                expected.begin() + at);
    }
    EXPECT_EQ(firstDifference(readFile(out_.file("new.d88")), expected), -1);
    runTavik(again.path().string(), {out_.file("new.d88")});
    for (const PlannedFile& other : plannedFiles(id)) {
      EXPECT_EQ(readFile(again.file(other.name)), output(other.name)) << other.name;
    }
    writeFile(work_.file(file.name), before);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDisk, PutEachFileTest, ::testing::Values(5, 0, 1, 2, 3, 4));

// Three dumps of data disk 1, as make_test_set --dumps makes them: each sector is bad in two and
// whole in the third, and the last, the target, holds R 6 of track 11 (in MUS112) with a data CRC
// error; here it holds R 5 with a deleted-data mark too, and all three lack R 10 of track 11 (in
// MUS113).
std::vector<Bytes> dumpsOfDataDisk1() {
  std::vector<Bytes> dumps;
  for (char which : {'a', 'b', 'c'}) {
    Image image = setDisk(1, 1);
    const auto remove = [&](int track, int r) {
      std::vector<Sector>& sectors = image.tracks[track];
      sectors.erase(std::find_if(sectors.begin(), sectors.end(),
                                 [r](const Sector& sector) { return sector.r == r; }));
    };
    const auto at = [&](int track, int r) -> Sector& {
      return *std::find_if(image.tracks[track].begin(), image.tracks[track].end(),
                           [r](const Sector& sector) { return sector.r == r; });
    };
    if (which == 'a') {
      remove(9, 5);
      at(10, 10).status = kStatusDataCrcError;
    } else if (which == 'b') {
      at(9, 5).data.resize(128);
      remove(11, 6);
    } else {
      remove(10, 10);
      at(11, 6).status = kStatusDataCrcError;
      at(11, 5).deletedMark = kDeletedDataMark;
    }
    remove(11, 10);
    dumps.push_back(buildImage(image));
  }
  return dumps;
}

// With several dumps of a disk, a changed file goes into the last of them with its sectors
// unflagged, so that no clean copy in an earlier dump wins over it: cutting the copies gives the
// folder. The other dumps, and the target's other sectors, keep their bytes and flags.
TEST_F(PutTest, AChangedFileWinsOverTheOtherDumps) {
  const std::vector<Bytes> dumps = dumpsOfDataDisk1();
  const std::vector<std::string> inputs = writeFiles(input_, "data1-", dumps);
  cut(inputs);
  Bytes mus112 = output("MUS112");
  for (int i = 300; i < 316; ++i) mus112[static_cast<std::size_t>(i)] ^= 0xFF;
  writeFile(work_.file("MUS112"), mus112);
  std::vector<std::string> args = {"-o", out_.path().string()};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const RunResult result = put(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "Putting files back into data disk 1, image 0 of data1-2.d88.\n");

  EXPECT_EQ(readFile(out_.file("data1-0.d88")), dumps[0]);
  EXPECT_EQ(readFile(out_.file("data1-1.d88")), dumps[1]);
  // In the target, MUS112's second sector holds the changed bytes, and R 5 and R 6 of track 11
  // lose their mark and status.
  Bytes expected = dumps[2];
  Image target = setDisk(1, 1);
  for (auto [track, r] : {std::pair<int, int>{10, 10}, {11, 10}}) {
    std::vector<Sector>& sectors = target.tracks[track];
    sectors.erase(sectors.begin() + (r - 1));
  }
  const auto offsets = dataOffsets(target);
  std::copy(mus112.begin() + 256, mus112.begin() + 512, expected.begin() + offsets.at({11, 6}));
  for (int r : {5, 6}) {
    const std::int64_t header = offsets.at({11, r}) - kSectorHeaderSize;
    expected[static_cast<std::size_t>(header + SectorHeader::Deleted::kOffset)] = 0;
    expected[static_cast<std::size_t>(header + SectorHeader::Status::kOffset)] = kStatusNormal;
  }
  EXPECT_EQ(firstDifference(readFile(out_.file("data1-2.d88")), expected), -1);

  TempDir again;
  std::vector<std::string> copies;
  for (const std::string& in : inputs) copies.push_back(out_.file(fs::path(in).filename()));
  runTavik(again.path().string(), copies);
  for (const PlannedFile& file : plannedFiles(1)) {
    EXPECT_EQ(readFile(again.file(file.name)), output(file.name)) << file.name;
  }
}

// A shorter file, with several dumps: its bytes, then what the cut gave before, from whichever
// dump gave it. MUS108's middle sector is missing in the target, so its track is laid anew with
// the bytes of the dump the cut took; MUS113's last sector is missing in every dump, and stays
// missing: the target grows by one sector alone.
TEST_F(PutTest, AShorterFileKeepsWhatTheCutGaveAfterItsEnd) {
  const std::vector<Bytes> dumps = dumpsOfDataDisk1();
  const std::vector<std::string> inputs = writeFiles(input_, "data1-", dumps);
  cut(inputs);
  const Bytes mus108 = output("MUS108");
  const Bytes mus113 = output("MUS113");
  writeFile(work_.file("MUS108"), Bytes(300, 0x42));
  writeFile(work_.file("MUS113"), Bytes(100, 0x43));
  std::vector<std::string> args = {"-o", out_.path().string()};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const RunResult result = put(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("MUS108: its sector at track 10, C 5 H 0 R 10 N 1 is missing or short "
                            "in the image: it is added whole to its track, which is laid anew.\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("R 10 N 1 is missing or short in the image", result.err.find("MUS113")),
            std::string::npos)
      << result.err;
  EXPECT_EQ(readFile(out_.file("data1-2.d88")).size(),
            dumps[2].size() + kSectorHeaderSize + kDiskSectorSize);

  TempDir again;
  std::vector<std::string> copies;
  for (const std::string& in : inputs) copies.push_back(out_.file(fs::path(in).filename()));
  const RunResult cutAgain = runTavik(again.path().string(), copies);
  EXPECT_EQ(cutAgain.status, 2) << "MUS113 is still not whole";
  Bytes want108 = mus108;
  std::fill(want108.begin(), want108.begin() + 300, std::uint8_t{0x42});
  Bytes want113 = mus113;
  std::fill(want113.begin(), want113.begin() + 100, std::uint8_t{0x43});
  EXPECT_EQ(readFile(again.file("MUS108")), want108);
  EXPECT_EQ(readFile(again.file("MUS113")), want113);
  EXPECT_EQ(readFile(again.file("MUS112")), output("MUS112"));
}

// A copy that cannot be written whole leaves no file at all, and the status says so.
TEST_F(PutTest, ACopyThatFailsLeavesNoFile) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX file size limits";
  std::vector<Bytes> set;
  for (int id = 0; id <= 5; ++id) set.push_back(disk(260 + id, id));
  writeFile(input(), concat(set));
  cut({input()});
  // dash's ulimit -f counts 512-byte blocks; SIGXFSZ ignored turns the limit into EFBIG.
  const RunResult full =
      runProgram("dash -c 'trap \"\" XFSZ; ulimit -f 64; exec \"$0\" \"$@\"' " + tavikCommand(),
                 work_.path().string(), {"--put", "-o", out_.file("new.d88"), input()});
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find(out_.file("new.d88") + " cannot be written: "), std::string::npos)
      << full.err;
  EXPECT_TRUE(listFolder(out_.path()).empty()) << "no half-written copy, no temporary file";

  // A folder that takes no file, as /sys refuses even root.
  const RunResult refused = runProgram(tavikCommand(), work_.path().string(),
                                       {"--put", "-o", "/sys/tavik-put.d88", input()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("/sys/tavik-put.d88 cannot be created: "), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists("/sys/tavik-put.d88"));
}

}  // namespace
}  // namespace d88test
