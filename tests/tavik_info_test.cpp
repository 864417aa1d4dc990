// tavik-info as its users run it, on images from the builder, and beside tavik on the same files.

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "d88_builder.h"
#include "test_support.h"

namespace d88test {
namespace {

using Json = nlohmann::json;

std::string infoCommand() {
  return programCommand("TAVIK_INFO_COMMAND", TAVIK_INFO_PATH);
}

std::string tavikCommand() {
  return programCommand("TAVIK_COMMAND", TAVIK_PATH);
}

Bytes disk(int diskTag, int diskId) {
  return buildImage(setDisk(diskTag, diskId));
}

std::vector<Bytes> wholeSet(int firstTag) {
  std::vector<Bytes> set;
  for (int id : {5, 0, 1, 2, 3, 4}) set.push_back(disk(firstTag + id, id));
  return set;
}

// NAMEを完全には読み出せません. as tavik prints it: the name is what precedes the CP932 bytes.
const std::string kShortReadTail =
    "\x82\xf0\x8a\xae\x91\x53\x82\xc9\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb9\x82\xdc\x82\xb9"
    "\x82\xf1.";

// ゲームディスクからファイルを切り出します. / ディスクNから… / プログラムディスクから…
const std::string kDiskMessages[] = {
    "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9",
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "1\x82\xa9",
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "2\x82\xa9",
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "3\x82\xa9",
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "4\x82\xa9",
    "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9",
};

// What tavik says of a file that holds no disk of the set: its path, then what it is.
const std::string kNoDiskMiddle = " holds no disk of the set (";

// The paths of the files that tavik's lines say hold no disk of the set.
std::vector<std::string> noDiskPaths(const std::string& err) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::size_t middle = err.find(kNoDiskMiddle, start);
    if (middle < end) paths.push_back(err.substr(start, middle - start));
    start = end + 1;
  }
  return paths;
}

// Whether the files tavik leaves behind are all 70 and all whole, told from its messages as 2>&1
// gives them: each disk's message comes before the messages about its files, and a later image
// with the same id writes them again. A file without a disk is said apart from any disk's.
bool leavesEveryFileWhole(const std::string& together) {
  bool seen[6] = {};
  bool failed[6] = {};
  int current = -1;
  std::size_t start = 0;
  while (start < together.size()) {
    std::size_t end = together.find('\n', start);
    if (end == std::string::npos) end = together.size();
    const std::string line = together.substr(start, end - start);
    bool isDisk = line.find(kNoDiskMiddle) != std::string::npos;
    for (int id = 0; id < 6; ++id) {
      if (line.compare(0, kDiskMessages[id].size(), kDiskMessages[id]) == 0) {
        current = id;
        seen[id] = true;
        failed[id] = false;
        isDisk = true;
      }
    }
    if (!isDisk && current >= 0) failed[current] = true;
    start = end + 1;
  }
  return std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; }) &&
         std::none_of(std::begin(failed), std::end(failed), [](bool f) { return f; });
}

std::vector<std::string> shortReadNames(const std::string& err) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    if (line.size() > kShortReadTail.size() &&
        line.compare(line.size() - kShortReadTail.size(), kShortReadTail.size(), kShortReadTail) ==
            0) {
      names.push_back(line.substr(0, line.size() - kShortReadTail.size()));
    }
    start = end + 1;
  }
  return names;
}

// The files that the report calls incomplete, every image in order, as tavik meets them.
// The files of the set that no copy makes whole, which tavik says once each.
std::vector<std::string> incompleteNames(const Json& report) {
  std::vector<std::string> names;
  for (const Json& name : report["set"]["not_whole"]) names.push_back(name);
  return names;
}

const Json* findPlanned(const Json& image, const std::string& name) {
  for (const Json& file : image["planned"]) {
    if (file["name"] == name) return &file;
  }
  return nullptr;
}

class TavikInfoTest : public ::testing::Test {
 protected:
  // Writes the files as part0.d88, part1.d88, ... and returns their paths.
  std::vector<std::string> writeParts(const std::vector<Bytes>& parts) {
    return writeFiles(input_, "part", parts);
  }
  RunResult info(std::vector<std::string> args) {
    return runProgram(infoCommand(), work_.path().string(), args);
  }

  TempDir work_;
  TempDir input_;
};

std::string lastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "(no line feed at the end)";
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1, text.size() - start - 2);
}

struct Case {
  const char* what;
  std::vector<Bytes> files;
  int status;
  std::string verdict;
  std::function<void(const Json&, const std::string& text)> check;
};

std::vector<Case> reportCases() {
  std::vector<Case> cases;
  cases.push_back({"a whole set",
                   {concat(wholeSet(10))},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["set"]["disks_present"], Json({0, 1, 2, 3, 4, 5}));
                     EXPECT_EQ(j["set"]["files_whole"], 70);
                     EXPECT_TRUE(j["images"][0]["blank_byte"].is_null());
                     EXPECT_EQ(j["images"][0]["role"], "program_disk");
                     EXPECT_EQ(j["images"][0]["name"], "DISK15");
                     EXPECT_EQ(j["images"][0]["name_hex"], "4449534b3135");
                     EXPECT_EQ(j["images"][1]["offset"], j["images"][0]["disk_size"]);
                     EXPECT_EQ(j["images"][2]["planned"].size(), 16u);
                     EXPECT_EQ(j["set"]["pieces"], Json::array());
                     EXPECT_EQ(text.find("tavik /"), std::string::npos) << "nothing to advise";
                   }});

  cases.push_back({"a set split over six files", wholeSet(20), 0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["files"].size(), 6u);
                     EXPECT_EQ(j["images"][3]["file"], 3);
                     EXPECT_NE(text.find("run tavik on these files in this order:\n  tavik /"),
                               std::string::npos);
                     EXPECT_NE(text.find("part4.d88 /"), std::string::npos);
                     EXPECT_NE(text.find("part5.d88\n\n"), std::string::npos);
                     EXPECT_EQ(text.find("cat "), std::string::npos);
                   }});

  // Imaging tools often leave bytes after an image: each file is walked on its own, so they do
  // not hide the images of the files after it.
  std::vector<Bytes> leftover = wholeSet(25);
  leftover[1].resize(leftover[1].size() + 100, 0);
  cases.push_back({"six files, the second with 100 bytes after its image", leftover, 0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["files"][1]["not_d88_bytes"], 100);
                     EXPECT_EQ(j["files"][1]["images"], 1);
                     EXPECT_NE(text.find("100 bytes after the last image are not a D88 image"),
                               std::string::npos);
                     EXPECT_NE(text.find("\n  tavik /"), std::string::npos);
                     EXPECT_EQ(text.find("but "), std::string::npos);
                   }});

  std::vector<Bytes> noDisk3 = wholeSet(30);
  noDisk3.erase(noDisk3.begin() + 4);
  cases.push_back(
      {"data disk 3 missing",
       {concat(noDisk3)},
       2,
       "tavik would write 56 of 70 files whole; missing: data disk 3.",
       [](const Json& j, const std::string&) { EXPECT_EQ(j["set"]["disks_missing"], Json({3})); }});

  Image noTrack0 = setDisk(40, 1);
  noTrack0.tracks.erase(0);
  Image otherN = setDisk(41, 1);
  otherN.tracks[0][0].n = 2;
  Image shortId = setDisk(42, 1);
  shortId.tracks[0][0].data.resize(128);
  cases.push_back(
      {"images that are no disk of the set",
       {concat({buildImage(noTrack0), buildImage(otherN), buildImage(shortId), disk(43, 9)}), {}},
       2,
       "tavik would write none of the 70 files: no disk of the set is there.",
       [](const Json& j, const std::string& text) {
         const char* roles[] = {"no_track_0", "no_id_sector", "short_id_sector", "not_in_set"};
         ASSERT_EQ(j["images"].size(), 4u);
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(j["images"][i]["role"], roles[i]);
           EXPECT_TRUE(j["images"][i]["planned"].empty());
         }
         EXPECT_TRUE(j["images"][0]["disk_id"].is_null());
         EXPECT_EQ(j["images"][3]["disk_id"], 9);
         EXPECT_EQ(j["files"][1]["images"], 0);
         EXPECT_NE(text.find("none: C0 H0 R1 N1 short"), std::string::npos);
         EXPECT_NE(text.find("no D88 image"), std::string::npos);
       }});

  // MUS000 loses R 6 of track 24; MUS501 and MUS502 lose track 25; MUS105's last sector is short;
  // MUS106 has a data CRC error and MUS107 a deleted-data mark.
  Image game = setDisk(50, 0);
  game.tracks[24].erase(game.tracks[24].begin() + 5);
  Image program = setDisk(55, 5);
  program.tracks.erase(25);
  Image data = setDisk(51, 1);
  data.tracks[10][1].data.resize(128);
  data.tracks[10][3].status = kStatusDataCrcError;
  data.tracks[10][6].deletedMark = kDeletedDataMark;
  std::vector<Bytes> damaged = wholeSet(50);
  damaged[0] = buildImage(program);
  damaged[1] = buildImage(game);
  damaged[2] = buildImage(data);
  cases.push_back(
      {"missing, short and flagged sectors",
       {concat(damaged)},
       2,
       "tavik would write 64 of 70 files whole; not read whole: MUS000, MUS105, MUS501 and MUS502; "
       "flagged when imaged: MUS106 and MUS107.",
       [](const Json& j, const std::string& text) {
         const Json* mus000 = findPlanned(j["images"][1], "MUS000");
         ASSERT_NE(mus000, nullptr);
         EXPECT_EQ((*mus000)["state"], "incomplete");
         EXPECT_EQ((*mus000)["sectors"],
                   Json::parse(R"([{"track":24,"c":12,"h":0,"r":6,"problem":"missing",
                                   "track_absent":false,"needed":256,"data_size":null,"bytes":0,
                                   "status":null,"deleted":false}])"));
         const Json* mus502 = findPlanned(j["images"][0], "MUS502");
         ASSERT_NE(mus502, nullptr);
         EXPECT_EQ((*mus502)["sectors"].size(), 6u) << "every sector of the run";
         const Json* mus105 = findPlanned(j["images"][2], "MUS105");
         ASSERT_NE(mus105, nullptr);
         EXPECT_EQ((*mus105)["sectors"][0]["problem"], "short");
         EXPECT_EQ((*mus105)["sectors"][0]["bytes"], 128);
         EXPECT_EQ((*mus105)["sectors"][0]["r"], 2);
         const Json* mus106 = findPlanned(j["images"][2], "MUS106");
         ASSERT_NE(mus106, nullptr);
         EXPECT_EQ((*mus106)["state"], "flagged");
         EXPECT_EQ((*mus106)["sectors"][0]["status"], kStatusDataCrcError);
         EXPECT_EQ(findPlanned(j["images"][2], "MUS107")->at("sectors")[0]["deleted"], true);
         EXPECT_NE(text.find("missing: the image has no track 25"), std::string::npos);
         EXPECT_NE(text.find("data CRC error (status 0xB0)"), std::string::npos);
         EXPECT_NE(text.find("short: 128 of 256 bytes"), std::string::npos);
       }});

  // The file ends 100 bytes into the data of R 10 of track 7 of data disk 4, the last image:
  // MUS408 (R 9 to 11) is short, MUS409 and MUS410 are missing.
  std::vector<Bytes> cutSet = wholeSet(60);
  const std::size_t kept = kImageHeaderSize +
                           (7 * kDiskSectors + 9) * (kSectorHeaderSize + kDiskSectorSize) +
                           kSectorHeaderSize + 100;
  const std::int64_t pastEnd = static_cast<std::int64_t>(cutSet.back().size() - kept);
  cutSet.back().resize(kept);
  cases.push_back(
      {"a file cut off inside the last disk",
       {concat(cutSet)},
       2,
       "tavik would write 67 of 70 files whole; not read whole: MUS408, MUS409 "
       "and MUS410.",
       [pastEnd](const Json& j, const std::string& text) {
         EXPECT_EQ(j["files"][0]["bytes_past_end"], pastEnd);
         EXPECT_EQ(j["files"][0]["unwalked_bytes"], 0);
         const Json* mus408 = findPlanned(j["images"][5], "MUS408");
         ASSERT_NE(mus408, nullptr);
         EXPECT_EQ((*mus408)["sectors"][0]["problem"], "short");
         EXPECT_EQ((*mus408)["sectors"][0]["bytes"], 100);
         EXPECT_EQ((*mus408)["sectors"].size(), 2u);
         EXPECT_NE(text.find("runs " + std::to_string(pastEnd) + " bytes past the end of the file"),
                   std::string::npos);
         EXPECT_NE(text.find("the file ends inside its data"), std::string::npos);
       }});

  // DRIVER's run (track 17 R 9 to 16, track 18 R 1 to 15) with problems that a line groups only
  // while they follow one another in one track and say the same.
  Image grouped = setDisk(65, 5);
  std::vector<Sector>& t17 = grouped.tracks[17];
  std::vector<Sector>& t18 = grouped.tracks[18];
  t18[7].status = kStatusIdCrcError;             // R 8
  t18[6].status = kStatusDataCrcError;           // R 7
  t18[5].status = kStatusDataCrcError;           // R 6
  t18[4].data.resize(64);                        // R 5
  t18[3].data.resize(100);                       // R 4
  t18[2].data.resize(100);                       // R 3
  t18.erase(t18.begin());                        // R 1
  t17.erase(t17.begin() + 15);                   // R 16
  t17.erase(t17.begin() + 12);                   // R 13
  t17[11].data.resize(100);                      // R 12
  t17.erase(t17.begin() + 9, t17.begin() + 11);  // R 10 and 11
  std::vector<Bytes> groupedSet = wholeSet(65);
  groupedSet[0] = buildImage(grouped);
  cases.push_back({"problem sectors grouped into lines",
                   {concat(groupedSet)},
                   2,
                   "tavik would write 69 of 70 files whole; not read whole: DRIVER.",
                   [](const Json&, const std::string& text) {
                     const std::string missing = ": missing: no sector with this ID in the track\n";
                     const std::string lines =
                         "    track 17, C 8 H 1 R 10-11" + missing +
                         "    track 17, C 8 H 1 R 12: short: 100 of 256 bytes\n"
                         "    track 17, C 8 H 1 R 13" +
                         missing + "    track 17, C 8 H 1 R 16" + missing +
                         "    track 18, C 9 H 0 R 1" + missing +
                         "    track 18, C 9 H 0 R 3-4: short: 100 of 256 bytes\n"
                         "    track 18, C 9 H 0 R 5: short: 64 of 256 bytes\n";
                     EXPECT_NE(text.find(lines), std::string::npos) << text;
                     const std::size_t flagged = text.find("    track 18, C 9 H 0 R 6-7: ");
                     EXPECT_NE(flagged, std::string::npos) << text;
                     EXPECT_NE(text.find("    track 18, C 9 H 0 R 8: ", flagged), std::string::npos)
                         << text;
                   }});

  Bytes trailing = concat(wholeSet(70));
  trailing.resize(trailing.size() + 100, 0xE5);
  cases.push_back({"trailing bytes",
                   {trailing},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["files"][0]["unwalked_bytes"], 100);
                     EXPECT_NE(text.find("100 bytes after the last image"), std::string::npos);
                   }});

  // 5000 bytes that tavik takes for an image of 1159078723 bytes, with media 0x9A.
  Bytes garbage = concat(wholeSet(75));
  const std::size_t setEnd = garbage.size();
  garbage.resize(setEnd + 5000, 0x9A);
  ImageHeader::DiskSize::put(&garbage[setEnd], 1159078723);
  cases.push_back({"garbage after the last image",
                   {garbage},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["images"].size(), 6u);
                     EXPECT_EQ(j["files"][0]["images"], 6);
                     EXPECT_EQ(j["files"][0]["not_d88_bytes"], 5000);
                     EXPECT_EQ(j["files"][0]["bytes_past_end"], 0);
                     EXPECT_NE(text.find("5000 bytes after the last image are not a D88 image"),
                               std::string::npos);
                     EXPECT_EQ(text.find("past the end"), std::string::npos);
                     EXPECT_EQ(text.find("0x9A"), std::string::npos);
                   }});

  // One file cut into pieces by bytes, as split(1) or dd would: only joined do they hold a set.
  const Bytes whole = concat(wholeSet(85));
  const std::size_t third = whole.size() / 3 + 12345;
  cases.push_back(
      {"a set split by bytes",
       {Bytes(whole.begin(), whole.begin() + third),
        Bytes(whole.begin() + third, whole.begin() + 2 * third),
        Bytes(whole.begin() + 2 * third, whole.end())},
       2,
       "tavik would write 8 of 70 files whole; missing: data disks 2, 3 and 4; not read whole: "
       "all 16 files of data disk 1.",
       [](const Json& j, const std::string& text) {
         EXPECT_EQ(j["set"]["pieces"], Json::parse("[[0, 1, 2]]"));
         EXPECT_NE(text.find("pieces of one D88 file, cut by bytes"), std::string::npos);
         if (testingWindowsBuild()) {
           EXPECT_NE(text.find("\n  copy /b /"), std::string::npos);
           EXPECT_NE(text.find("part1.d88+/"), std::string::npos);
           EXPECT_NE(text.find("part2.d88 SET.d88\n  tavik SET.d88\n"), std::string::npos);
         } else {
           EXPECT_NE(text.find("\n  cat /"), std::string::npos);
           EXPECT_NE(text.find("part2.d88 > SET.d88\n  tavik SET.d88\n"), std::string::npos);
         }
         EXPECT_NE(text.find("not a D88 file"), std::string::npos);
       }});

  // A whole D88 file runs to its end: a file after it that is no image is no piece of it.
  const Bytes notes = {'n', 'o', 't', 'e', 's', '\n'};
  cases.push_back({"a whole D88 file, then a file that is no image",
                   {concat(wholeSet(87)), notes},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["set"]["pieces"], Json::array());
                     EXPECT_EQ(j["files"][0]["bytes_past_end"], 0);
                     EXPECT_EQ(text.find("pieces of one D88 file"), std::string::npos);
                     EXPECT_EQ(text.find("cat "), std::string::npos);
                   }});

  // What an archive starts with, then bytes that are no image.
  auto archive = [](const std::string& magic, std::size_t at = 0) {
    Bytes bytes(2000, 0x5A);
    std::copy(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  cases.push_back({"archives",
                   {archive("\x1F\x8B\x08"), archive("PK\x03\x04"), archive("7z\xBC\xAF\x27\x1C"),
                    archive("-lh5-", 2), archive("Rar!\x1A\x07\x01"),
                    archive(std::string("\xFD"
                                        "7zXZ\0",
                                        6)),
                    archive("BZh9"), archive("\x89PNG\r\n\x1A\n")},
                   2,
                   "tavik would write none of the 70 files: no disk of the set is there.",
                   [](const Json& j, const std::string& text) {
                     const char* kinds[] = {"gzip", "zip", "7z", "LHA", "RAR", "xz", "bzip2"};
                     for (int i = 0; i < 7; ++i) {
                       EXPECT_EQ(j["files"][i]["archive"], kinds[i]);
                       EXPECT_EQ(j["files"][i]["images"], 0);
                       EXPECT_NE(text.find(std::string(i == 2 ? "a " : "a ") + kinds[i] +
                                           " archive, not a D88 file: unpack it"),
                                 std::string::npos)
                           << kinds[i];
                     }
                     EXPECT_TRUE(j["files"][7]["archive"].is_null());
                     EXPECT_NE(text.find("not a D88 file: it does not begin with a D88 image"),
                               std::string::npos);
                     EXPECT_TRUE(j["images"].empty());
                     EXPECT_EQ(text.find("\n  tavik "), std::string::npos) << "no advice";
                   }});

  std::vector<Bytes> sixtyFour;
  for (int i = 0; i < 64; ++i) sixtyFour.push_back(wholeSet(90)[i % 6]);
  cases.push_back({"64 images",
                   {concat(sixtyFour)},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["set"]["images_replaced"], 58);
                     // Each disk's last image gives all its sectors; the copies before it, the
                     // same, none.
                     EXPECT_EQ(j["images"][0]["sectors_taken"], 0);
                     EXPECT_GT(j["images"][63]["sectors_taken"].get<int>(), 0);
                     EXPECT_NE(text.find("\n    none from image 0\n"), std::string::npos) << text;
                     EXPECT_EQ(text.find("replace"), std::string::npos);
                   }});

  cases.push_back(
      {"the same file twice",
       {disk(95, 0), disk(95, 0)},
       2,
       "",
       [](const Json& j, const std::string& text) {
         EXPECT_EQ(j["images"][0]["sectors_taken"], 0);
         EXPECT_NE(text.find("part0.d88 (file 1)\n    11 from image 0 of "), std::string::npos)
             << text;
         EXPECT_NE(text.find("part0.d88 (file 1) on its own: "), std::string::npos);
         EXPECT_NE(text.find("\n  tavik /"), std::string::npos);
       }});

  // A disk of another machine, freshly formatted: its first sector ends in 0, as the game
  // disk's does, and every other byte is the format's filler.
  Image blank = setDisk(85, 0);
  for (auto& [track, sectors] : blank.tracks) {
    for (Sector& sector : sectors) std::fill(sector.data.begin(), sector.data.end(), 0xE5);
  }
  blank.tracks[0][0].data[255] = 0;
  cases.push_back({"a blank disk taken for the game disk",
                   {buildImage(blank)},
                   2,
                   "",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["images"][0]["role"], "game_disk");
                     EXPECT_EQ(j["images"][0]["blank_byte"], 0xE5);
                     EXPECT_NE(text.find("game disk, image 0: all 4 files whole\n  this disk "
                                         "may be blank or not of this set: its planned files "
                                         "hold only the byte 0xE5\n"),
                               std::string::npos)
                         << text;
                   }});

  cases.push_back({"two dumps of a blank disk: each copy is noted",
                   {concat({buildImage(blank), buildImage(blank)})},
                   2,
                   "",
                   [](const Json&, const std::string& text) {
                     EXPECT_NE(text.find("\n  image 1 on its own: all 4 files whole\n    this disk "
                                         "may be blank or not of this set: its planned files "
                                         "hold only the byte 0xE5\n"),
                               std::string::npos)
                         << text;
                   }});

  Image emptyGame = setDisk(81, 0);
  emptyGame.tracks.erase(24);
  std::vector<Bytes> twice = wholeSet(80);
  twice.insert(twice.begin(), buildImage(emptyGame));
  cases.push_back({"a later image holds every sector of an earlier one",
                   {concat(twice)},
                   0,
                   "tavik would write all 70 files whole.",
                   [](const Json& j, const std::string& text) {
                     EXPECT_EQ(j["images"][0]["replaced_by"], 2);
                     EXPECT_TRUE(j["images"][2]["replaced_by"].is_null());
                     EXPECT_EQ(j["images"][0]["sectors_taken"], 0);
                     EXPECT_EQ(j["images"][0]["role"], "game_disk");
                     EXPECT_NE(text.find("  0 game disk "), std::string::npos) << text;
                     EXPECT_NE(text.find("\n    none from image 0\n"), std::string::npos);
                     EXPECT_EQ(text.find("replace"), std::string::npos);
                   }});
  return cases;
}

TEST_F(TavikInfoTest, ReportsWhatTavikWouldDo) {
  for (const Case& c : reportCases()) {
    SCOPED_TRACE(c.what);
    // The same file twice is one path given twice.
    std::vector<std::string> paths = writeParts(c.files);
    if (std::string(c.what) == "the same file twice") paths[1] = paths[0];
    const RunResult text = info(paths);
    EXPECT_EQ(text.status, c.status) << text.err;
    EXPECT_EQ(text.err, "");
    if (!c.verdict.empty()) {
      EXPECT_EQ(lastLine(text.out), c.verdict);
    }

    std::vector<std::string> args = paths;
    args.insert(args.begin(), "--json");
    const RunResult json = info(args);
    EXPECT_EQ(json.status, c.status);
    const Json report = Json::parse(json.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << json.out;
    EXPECT_EQ(report["set"]["verdict"], lastLine(text.out));
    EXPECT_EQ(report["set"]["files_planned"], 70);
    c.check(report, text.out);

    // tavik, given the same files, meets exactly the short reads the report predicts, and the
    // report's status is 0 exactly when tavik writes all 70 files whole. Only sectors flagged
    // when imaged, which tavik cannot see, make the report stricter.
    TempDir out;
    const RunResult tavik = runProgram(tavikCommand(), out.path().string(), paths);
    // tavik says them disk by disk in the order the disks' last images come, the report in id
    // order.
    std::vector<std::string> said = shortReadNames(tavik.err);
    std::vector<std::string> predicted = incompleteNames(report);
    std::sort(said.begin(), said.end());
    std::sort(predicted.begin(), predicted.end());
    EXPECT_EQ(said, predicted) << tavik.err;
    // and says each file in which the report finds no disk, once, whatever stands beside it.
    std::vector<std::string> withoutDisk;
    for (std::size_t file = 0; file < paths.size(); ++file) {
      const bool hasDisk =
          std::any_of(report["images"].begin(), report["images"].end(), [&](const Json& image) {
            const std::string role = image["role"];
            return image["file"] == file && role.size() > 5 &&
                   role.substr(role.size() - 5) == "_disk";
          });
      if (!hasDisk) withoutDisk.push_back(paths[file]);
    }
    EXPECT_EQ(noDiskPaths(tavik.err), withoutDisk) << tavik.err;
    TempDir again;
    const RunResult together =
        runProgram(tavikCommand(), again.path().string(), paths, Streams::kTogether);
    const bool flagged = lastLine(text.out).find("flagged when imaged") != std::string::npos;
    EXPECT_EQ(text.status == 0, leavesEveryFileWhole(together.out) && !flagged) << together.out;

    // tavik's closing word counts as the report does, and sends the user to tavik-info exactly
    // when the report has more to tell.
    if (testingWindowsBuild()) continue;
    TempDir atTerminal;
    const std::string closing =
        runProgramOnTerminal(TAVIK_PATH, atTerminal.path().string(), paths, "C.UTF-8", false, true)
            .terminal;
    // With no disk there are no files to count.
    const bool noDisk = report["set"]["disks_present"].empty();
    EXPECT_EQ(closing.find("\n" + std::to_string(report["set"]["files_whole"].get<int>()) +
                           " of the 70 files were written whole.\n") != std::string::npos,
              !noDisk)
        << closing;
    EXPECT_EQ(closing.find("No disk of the set was found.\n") != std::string::npos, noDisk)
        << closing;
    std::string flaggedNames;
    for (const Json& name : report["set"]["flagged"]) {
      flaggedNames += (flaggedNames.empty() ? "" : ", ") + name.get<std::string>();
    }
    EXPECT_EQ(closing.find("flagged when imaged: " + flaggedNames + ".\n") != std::string::npos,
              !flaggedNames.empty())
        << closing;
    EXPECT_EQ(closing.find("Disks not found: ") != std::string::npos,
              !report["set"]["disks_missing"].empty() && !report["set"]["disks_present"].empty());
    EXPECT_EQ(closing.find("To see why, run: tavik-info ") != std::string::npos, c.status != 0)
        << closing;
  }
}

// Images of one disk that differ each list their own planned files in the JSON, and images that
// are alike list the same, whatever stands between them.
TEST_F(TavikInfoTest, EachImageOfADiskListsItsOwnPlannedFiles) {
  const Image whole = setDisk(90, 0);
  Image flagged = whole;
  flagged.tracks[24][5].status = kStatusDataCrcError;  // R 6, planned for MUS000
  Image missing = whole;
  missing.tracks[24].erase(missing.tracks[24].begin() + 5);
  const std::vector<std::string> paths = writeParts(
      {concat({buildImage(whole), buildImage(flagged), buildImage(missing), buildImage(whole)})});
  const Json report = Json::parse(info({"--json", paths[0]}).out, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  const Json& images = report["images"];
  ASSERT_EQ(images.size(), 4u);
  const auto mus000 = [&](int image) {
    for (const Json& file : images[image]["planned"]) {
      if (file["name"] == "MUS000") return file;
    }
    return Json();
  };
  const char* const states[] = {"whole", "flagged", "incomplete", "whole"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mus000(i)["state"], states[i]);
    EXPECT_EQ(mus000(i)["sectors"].size(), i == 1 || i == 2 ? 1u : 0u);
    EXPECT_EQ(mus000(i)["sources"], mus000(0)["sources"]);
    EXPECT_EQ(images[i]["planned"].size(), images[0]["planned"].size());
  }
  EXPECT_EQ(images[3]["planned"], images[0]["planned"]);
}

TEST_F(TavikInfoTest, DrawsASectorMap) {
  Image game = setDisk(90, 0);
  game.tracks[24].erase(game.tracks[24].begin() + 5);  // R 6, planned for MUS000
  game.tracks[3][0].status = kStatusIdCrcError;        // C 1 H 1 R 1, not planned
  game.tracks[48][6].status = kStatusDataCrcError;     // C 24 H 0 R 7, not planned
  game.tracks[24][8].deletedMark = kDeletedDataMark;   // R 10 (9th after the gap), MUS001
  game.tracks.erase(79);
  const std::vector<std::string> paths = writeParts({buildImage(game)});
  const RunResult result = info({"--map", paths[0]});
  EXPECT_EQ(result.status, 2);
  const std::string& out = result.out;
  const std::size_t map = out.find("Map of image 0 (game disk)");
  ASSERT_NE(map, std::string::npos) << out;
  auto row = [&](int head, int r) {
    char label[16];
    std::snprintf(label, sizeof label, "\n  H%d R%3d ", head, r);
    const std::size_t at = out.find(label, map);
    if (at == std::string::npos) return std::string();
    return out.substr(at + 11, out.find('\n', at + 1) - at - 11);
  };
  // Cylinders across: the cell of cylinder C is the C-th character after the row label.
  EXPECT_EQ(row(0, 5).substr(10, 4), "..#.");
  EXPECT_EQ(row(0, 5).size(), 40u);
  EXPECT_EQ(row(0, 6)[12], 'X');
  EXPECT_EQ(row(0, 7)[12], '.');
  EXPECT_EQ(row(0, 8)[12], '#');
  EXPECT_EQ(row(0, 10)[12], '!');
  EXPECT_EQ(row(1, 1)[1], '?');
  EXPECT_EQ(row(0, 7)[24], '?');
  EXPECT_EQ(row(1, 1).size(), 39u) << "track 79 is absent: cylinder 39 of head 1 is blank";
  EXPECT_NE(out.find("# planned, whole   X planned, missing or short   ! planned, flagged"),
            std::string::npos);
  // Every line but the verdict fits an 80-column terminal.
  const std::size_t verdict = out.rfind('\n', out.size() - 2) + 1;
  for (std::size_t start = 0; start < verdict;) {
    const std::size_t end = out.find('\n', start);
    EXPECT_LE(end - start, 80u) << out.substr(start, end - start);
    start = end + 1;
  }

  // The JSON map holds the same cells, each with its sector's header and planned file.
  const RunResult json = info({"--json", "--map", paths[0]});
  const Json report = Json::parse(json.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << json.out.substr(0, 2000);
  const Json& cells = report["images"][0]["map"];
  const std::map<std::string, char> marks = {{"present", '.'},
                                             {"present_flagged", '?'},
                                             {"planned_whole", '#'},
                                             {"planned_flagged", '!'},
                                             {"planned_bad", 'X'}};
  std::size_t drawn = 0;
  for (const Json& cell : cells) {
    const int track = cell["track"];
    const std::string line = row(track % 2, cell["r"]);
    ASSERT_LT(static_cast<std::size_t>(track / 2), line.size());
    EXPECT_EQ(line[track / 2], marks.at(cell["cell"])) << cell.dump();
    ++drawn;
  }
  EXPECT_EQ(drawn, 79u * 16) << "track 24 lost R 6, whose cell stays as planned";
  auto cellAt = [&](int track, int r) {
    for (const Json& cell : cells) {
      if (cell["track"] == track && cell["r"] == r) return cell;
    }
    return Json();
  };
  EXPECT_EQ(cellAt(24, 6), Json::parse(R"({"track":24,"r":6,"cell":"planned_bad","c":12,"h":0,
      "n":1,"data_size":null,"status":null,"deleted":null,"file":"MUS000"})"));
  EXPECT_EQ(cellAt(24, 10)["deleted"], true);
  EXPECT_EQ(cellAt(24, 10)["file"], "MUS001");
  EXPECT_EQ(cellAt(3, 1)["status"], kStatusIdCrcError);
  EXPECT_TRUE(cellAt(3, 1)["file"].is_null());
  EXPECT_EQ(cellAt(3, 1)["data_size"], 256);
}

TEST_F(TavikInfoTest, RejectsABadCommandLine) {
  const std::vector<std::string> set = writeParts({concat(wholeSet(100))});
  writeFile(input_.file("--map"), concat(wholeSet(100)));
  struct Call {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string err;
  };
  const std::string usageStart = "Usage: tavik-info [--map] [--json] FILE.d88...\n";
  const Call calls[] = {
      {"no file", {}, 1, "", usageStart},
      {"an unknown option", {"--maps", set[0]}, 1, "", "tavik-info: unknown option --maps\n"},
      {"a missing file",
       {set[0], input_.file("none.d88")},
       1,
       "",
       "tavik-info: cannot open " + input_.file("none.d88") + ": No such file or directory\n"},
      {"a folder",
       {input_.path().string()},
       1,
       "",
       "tavik-info: cannot open " + input_.path().string() + ": Is a directory\n"},
      {"--help", {"--help"}, 0, usageStart, ""},
      {"-h", {"-h"}, 0, usageStart, ""},
      {"--version", {"--version"}, 0, "tavik-info 1.", ""},
      {"a file named like an option", {"--", input_.file("--map")}, 0, input_.file("--map"), ""},
      {"standard input twice",
       {"-", set[0], "-"},
       1,
       "",
       "tavik-info: - (standard input) can be given only once\n" + usageStart},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    const RunResult result = info(call.args);
    EXPECT_EQ(result.status, call.status);
    EXPECT_EQ(result.out.substr(0, call.outStart.size()), call.outStart);
    EXPECT_EQ(result.err.substr(0, call.err.size()), call.err);
    EXPECT_EQ(result.err.empty(), call.err.empty());
  }
}

// Both programs take the language from the environment as gettext programs do: LANGUAGE counts
// only outside the C locale, and its empty entries are skipped.
TEST_F(TavikInfoTest, BothProgramsReadTheLanguageAsGettextDoes) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the POSIX environment";
  const std::string ja = ": 不明なオプションです: -x\n";
  const std::string en = ": unknown option -x\n";
  const struct {
    const char* environment;
    const std::string& said;
  } cases[] = {
      {"LANGUAGE=ja LC_ALL=C", en},
      {"LANGUAGE=ja LANG=POSIX", en},
      {"LANGUAGE=ja", en},
      {"LANGUAGE=ja LANG=C.UTF-8", ja},
      {"LANGUAGE=:ja LANG=C.UTF-8", ja},
      {"LANGUAGE=en:ja LC_ALL=ja_JP.UTF-8", en},
      {"LC_MESSAGES=ja_JP.UTF-8 LANG=C.UTF-8", ja},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    for (const auto& [name, command] :
         {std::make_pair("tavik", tavikCommand()), std::make_pair("tavik-info", infoCommand())}) {
      const RunResult result =
          runProgram(command, work_.path().string(), {"-x"}, Streams::kApart, c.environment);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), name + c.said);
    }
  }
}

// A report cut short must not pass for a whole one: a full disk is status 1, and said.
TEST_F(TavikInfoTest, AReportThatCannotBeWrittenFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::vector<std::string> set = writeParts({concat(wholeSet(100))});
  for (const char* option : {"--map", "--json"}) {
    SCOPED_TRACE(option);
    const std::string err = work_.file("err");
    const std::string command = infoCommand() + " " + option + " " + shellQuote(set[0]) +
                                " >/dev/full 2>" + shellQuote(err);
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(withLineFeeds(asText(readFile(err))), "tavik-info: cannot write the report\n");
  }
}

// A pipe, - and /dev/stdin give the report that the same bytes in a file give, also when the
// stream passes what is held in memory (three sets) and goes on in a temporary file.
TEST_F(TavikInfoTest, ReadsAStreamAsItReadsAFile) {
  Bytes d88 = concat(wholeSet(120));
  for (int copy = 1; copy < 3; ++copy) {
    const Bytes again = concat(wholeSet(120 + 10 * copy));
    d88.insert(d88.end(), again.begin(), again.end());
  }
  ASSERT_GT(d88.size(), 4u << 20);
  d88.resize(d88.size() + 5000, 0x9A);
  const std::vector<std::string> paths = writeParts({d88});
  const RunResult fromFile = info({"--json", "--map", paths[0]});
  Json expected = Json::parse(fromFile.out, nullptr, false);
  ASSERT_FALSE(expected.is_discarded());
  std::vector<std::string> stdins = {"-"};
  if (!testingWindowsBuild()) stdins.push_back("/dev/stdin");
  for (const std::string& name : stdins) {
    SCOPED_TRACE(name);
    TempDir io;
    const std::string command = "cat " + shellQuote(paths[0]) + " | " + withLocale(infoCommand()) +
                                " --json --map " + name + " >" + shellQuote(io.file("out"));
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), fromFile.status);
    Json report = Json::parse(asText(readFile(io.file("out"))), nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report["files"][0]["path"], name);
    report["files"][0]["path"] = expected["files"][0]["path"];
    EXPECT_EQ(report, expected);
  }
}

// An endless stream is not read to its end: 1 MiB past the walk, it is said to hold at least
// what was read.
TEST_F(TavikInfoTest, CountsAnEndlessStreamOnlySoFar) {
  if (testingWindowsBuild()) GTEST_SKIP() << "/dev/zero";
  TempDir io;
  const std::string command = "timeout 30 sh -c 'cat /dev/zero 2>/dev/null | " +
                              withLocale(infoCommand()) + " --json -' >" +
                              shellQuote(io.file("out"));
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  const Json report = Json::parse(asText(readFile(io.file("out"))), nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  const Json& file = report["files"][0];
  EXPECT_EQ(file["size_is_lower_bound"], true);
  EXPECT_EQ(file["size"], (1 << 20) + 1);
  EXPECT_EQ(file["notes"], Json::array({"bad_first_disk_size", "stream_goes_on"}));
}

// What tavik-info advises is typed as it stands into the system's shell: on Windows, cmd.exe,
// whose copy splits names at + and at what it takes for a space. Pieces named with those, joined
// by the advised copy /b, give back the file that was split, and the advised tavik cuts it.
TEST_F(TavikInfoTest, TheAdvisedCommandsWorkInCmd) {
  if (!testingWindowsBuild()) GTEST_SKIP() << "cmd.exe under wine";
  const Bytes whole = concat(wholeSet(95));
  const std::size_t third = whole.size() / 3 + 777;
  // wine's cmd expands %NAME% where Windows' does not, so no name here holds a %.
  const std::string names[] = {"a+b,c.d88", "d;e=f.d88", "g h&(i).d88"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i == 2 ? whole.size() : (i + 1) * third;
    writeFile(work_.file(names[i]), Bytes(whole.begin() + i * third, whole.begin() + end));
  }
  const RunResult advice = info({names[0], names[1], names[2]});
  const std::size_t copyAt = advice.out.find("\n  copy /b ");
  ASSERT_NE(copyAt, std::string::npos) << advice.out;
  const std::size_t copyEnd = advice.out.find('\n', copyAt + 1);
  const std::string copy = advice.out.substr(copyAt + 3, copyEnd - copyAt - 3);
  const std::size_t tavikAt = advice.out.find("\n  tavik ", copyEnd - 1);
  ASSERT_NE(tavikAt, std::string::npos) << advice.out;
  const std::string tavik =
      advice.out.substr(tavikAt + 3, advice.out.find('\n', tavikAt + 1) - tavikAt - 3);
  EXPECT_EQ(tavik, "tavik SET.d88");
  // The line is typed into cmd as a user types it: on its standard input, not through wine's own
  // quoting of a command line. Its output is no concern here.
  const auto inCmd = [&](const std::string& line) {
    const std::string command = "cd " + shellQuote(work_.path().string()) +
                                " && printf '%s\\r\\nexit\\r\\n' " + shellQuote(line) +
                                " | wine cmd >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  EXPECT_EQ(inCmd(copy), 0) << copy;
  EXPECT_EQ(readFile(work_.file("SET.d88")), whole) << copy;
  // The advised tavik line as it stands, with tavik.exe beside the files, where cmd finds it.
  const char* command = std::getenv("TAVIK_COMMAND");
  if (command == nullptr || std::string(command).rfind("wine ", 0) != 0) return;
  fs::copy_file(std::string(command).substr(5), work_.path() / "tavik.exe");
  inCmd(tavik);
  EXPECT_EQ(listFolder(work_.path()).size(), 3 + 1 + 1 + 70u) << "the pieces, SET.d88, tavik.exe";
  EXPECT_EQ(readFile(work_.file("DRIVER")).size(), 5888u);
}

TEST_F(TavikInfoTest, NamesAndPathsAreShownAsSafeText) {
  Image named = setDisk(110, 7);
  // ゲーム, 0x80 (no character in CP932, whatever Windows and the browsers make of it), an escape
  // sequence, a lone lead byte.
  named.name = "\x83\x51\x81\x5b\x83\x80\x80\x1b[2J\x83";
  const std::string path = input_.file("ディスク.d88");
  writeFile(path, buildImage(named));
  const RunResult text = info({path});
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.out.find("ゲーム\\x80\\x1B[2J\\x83\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.out.substr(0, path.size()), path);

  const RunResult json = info({"--json", path});
  const Json report = Json::parse(json.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["images"][0]["name"], "ゲーム\\x80\\x1B[2J\\x83");
  EXPECT_EQ(report["images"][0]["name_hex"], "8351815b8380801b5b324a83");
  EXPECT_EQ(report["files"][0]["path"], path);
}

// A path's bytes that are not UTF-8 are each U+FFFD in the JSON, which stays valid UTF-8: the
// forms that UTF-8 forbids though their bytes look right too, overlong ones and surrogates.
TEST_F(TavikInfoTest, TheJsonHoldsOnlyValidUtf8) {
  if (testingWindowsBuild()) GTEST_SKIP() << "POSIX file names of any bytes";
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"two, three and four bytes", "\xC3\xA9\xE9\x9F\xB3\xF0\x9F\x8E\xB5",
       "\xC3\xA9\xE9\x9F\xB3\xF0\x9F\x8E\xB5"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"the last before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"an overlong slash in two bytes", "\xC0\xAF", bad + bad},
      {"an overlong NUL in two bytes", "\xC1\x80", bad + bad},
      {"an overlong slash in three bytes", "\xE0\x80\xAF", bad + bad + bad},
      {"an overlong U+07FF in three bytes", "\xE0\x9F\xBF", bad + bad + bad},
      {"an overlong slash in four bytes", "\xF0\x80\x80\xAF", bad + bad + bad + bad},
      {"an overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", bad + bad + bad + bad},
      {"the first surrogate", "\xED\xA0\x80", bad + bad + bad},
      {"the last surrogate", "\xED\xBF\xBF", bad + bad + bad},
      {"a surrogate pair, as CESU-8 spells it", "\xED\xA0\xBD\xED\xB2\xA9",
       bad + bad + bad + bad + bad + bad},
      {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"a lone continuation byte", "\x80", bad},
      {"a cut sequence", "\xE9\x9F", bad + bad},
  };
  const Bytes image = disk(112, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = input_.file("d" + c.name + ".d88");
    writeFile(path, image);
    const RunResult json = info({"--json", path});
    fs::remove(path);
    const Json report = Json::parse(json.out, nullptr, false);
    if (report.is_discarded()) {
      ADD_FAILURE() << "not valid JSON in UTF-8";
      continue;
    }
    EXPECT_EQ(report["files"][0]["path"], input_.file("d" + c.shown + ".d88"));
  }
}

std::string cp932ToUtf8(const std::string& cp932) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return cp932;
  std::string in = cp932;
  std::string out(in.size() * 4 + 1, '\0');
  char* inPointer = &in[0];
  char* outPointer = &out[0];
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

bool localeInstalled(const char* name) {
  locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

// Japanese text holds kana or kanji, which UTF-8 spells from the lead bytes 0xE3 to 0xE9.
bool holdsJapanese(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xE3 && byte <= 0xE9;
  });
}

bool isAscii(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The cylinder numbers stand over the cells of their cylinders, a space after the label in
// either language.
TEST_F(TavikInfoTest, TheMapsHeaderStandsOverItsCells) {
  if (testingWindowsBuild()) GTEST_SKIP() << "the POSIX locale variables";
  const std::vector<std::string> paths = writeParts({disk(91, 0)});
  const std::string tens = "0000000000111111111122222222223333333333";
  const struct {
    const char* environment;
    std::string header;
    std::size_t column;  // where the numbers and the cells start
  } cases[] = {
      {"LC_ALL=C.UTF-8", "  cyl     " + tens, 10},
      {"LC_ALL=ja_JP.UTF-8", "  シリンダ " + tens, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const RunResult result = runProgram(infoCommand(), work_.path().string(), {"--map", paths[0]},
                                        Streams::kApart, c.environment);
    const std::vector<std::string> lines = linesOf(result.out);
    const auto header = std::find(lines.begin(), lines.end(), c.header);
    ASSERT_NE(header, lines.end()) << result.out;
    ASSERT_GE(lines.end() - header, 3);
    const std::string labelRoom(c.column, ' ');
    EXPECT_EQ(header[1], labelRoom + "0123456789012345678901234567890123456789");
    EXPECT_EQ(header[2].substr(0, c.column), ("  H0 R  1" + labelRoom).substr(0, c.column));
    EXPECT_NE(header[2][c.column], ' ') << header[2];
  }
}

// A user's whole session, the help of both programs, tavik's closing word and tavik-info's
// report, reads in the user's language: Japanese under a Japanese locale, English under any other
// but for the messages that tavik writes as it cuts the set, which are Japanese everywhere.
TEST_F(TavikInfoTest, ASessionReadsInTheUsersLanguage) {
  const bool windows = testingWindowsBuild();
  // Wine takes the user's language from an installed locale only.
  if (windows && !localeInstalled("ja_JP.UTF-8")) GTEST_SKIP() << "ja_JP.UTF-8 is not installed";
  Image game = setDisk(70, 0);
  game.tracks[24].erase(game.tracks[24].begin() + 5);
  Image data = setDisk(71, 1);
  data.tracks[10][3].status = kStatusDataCrcError;
  const std::vector<std::string> paths =
      writeParts({concat({buildImage(game), buildImage(data)}), disk(72, 5)});
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    const bool japanese = locale[0] == 'j';
    const auto run = [&](const std::string& command, const std::vector<std::string>& args) {
      RunResult result = windows ? runProgram("env LC_ALL=" + std::string(locale) + " " + command,
                                              work_.path().string(), args)
                                 : runProgram(command, work_.path().string(), args, Streams::kApart,
                                              "LANG=" + std::string(locale));
      // A Windows pipe takes the ANSI code page's bytes.
      if (windows) result.out = cp932ToUtf8(result.out);
      return result;
    };
    std::vector<std::string> lines;
    for (const std::string& command : {tavikCommand(), infoCommand()}) {
      const RunResult help = run(command, {"--help"});
      EXPECT_EQ(help.status, 0) << command << " --help wrote on standard error: " << help.err;
      for (const std::string& line : linesOf(help.out)) lines.push_back(line);
    }
    const RunResult report = run(infoCommand(), paths);
    EXPECT_EQ(report.status, 2) << report.err;
    for (const std::string& line : linesOf(report.out)) {
      // The commands to run stand as they are typed.
      if (line.rfind("  tavik ", 0) != 0) lines.push_back(line);
    }
    if (!windows) {
      TempDir folder;
      const std::string closing =
          runProgramOnTerminal(TAVIK_PATH, folder.path().string(), paths, locale, false, true)
              .terminal;
      EXPECT_NE(
          closing.find(japanese ? "70個のファイルのうち" : " of the 70 files were written whole."),
          std::string::npos)
          << closing;
      for (const std::string& line : linesOf(closing)) {
        // tavik's messages of the cut: NAMEを完全には読み出せません.
        if (line.find("を完全には読み出せません.") == std::string::npos) lines.push_back(line);
      }
    }
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (japanese) {
        EXPECT_TRUE(holdsJapanese(line)) << line;
      } else {
        EXPECT_TRUE(isAscii(line)) << line;
      }
    }
  }
}

}  // namespace
}  // namespace d88test

namespace d88test {
namespace {

// The way back seen by tavik-info: the copy that tavik --put writes holds the same set, every
// file whole, and tavik cuts the changed file from it as it was changed.
TEST_F(TavikInfoTest, ACopyWithFilesPutBackIsTheSameSet) {
  const std::vector<std::string> paths = writeParts({concat(wholeSet(90))});
  TempDir folder;
  ASSERT_EQ(runProgram(tavikCommand(), folder.path().string(), paths).status, 0);
  Bytes changed = readFile(folder.file("MUS101"));
  for (std::uint8_t& byte : changed) byte = static_cast<std::uint8_t>(~byte);
  writeFile(folder.file("MUS101"), changed);
  const std::string copy = input_.file("copy.d88");
  ASSERT_EQ(
      runProgram(tavikCommand(), folder.path().string(), {"--put", "-o", copy, paths[0]}).status,
      0);
  const RunResult report = info({"--json", copy});
  EXPECT_EQ(report.status, 0);
  const Json j = Json::parse(report.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["set"]["files_whole"], 70);
  EXPECT_EQ(j["images"].size(), 6u);
  TempDir again;
  ASSERT_EQ(runProgram(tavikCommand(), again.path().string(), {copy}).status, 0);
  EXPECT_EQ(readFile(again.file("MUS101")), changed);
  EXPECT_EQ(readFile(again.file("MUS100")), readFile(folder.file("MUS100")));
}

}  // namespace
}  // namespace d88test
