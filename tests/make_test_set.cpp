// Writes a synthetic six-disk set, built with the tests' image builder: every sector holds bytes
// of its own, and nothing comes from a real disk. It is the input of the demo, the benchmark and
// the READMEs' examples, and lets anyone try tavik without disks of their own.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "d88_builder.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "image_flux.h"

namespace {

const char kUsage[] =
    "usage: make_test_set OUT.d88 [--interleaved] [--images N] [--damage | --damaged K]\n"
    "       make_test_set --split DIR [--interleaved] [--damage]\n"
    "       make_test_set --dumps DIR\n"
    "       make_test_set --flux DIR\n";

const char kHelp[] =
    "\n"
    "Writes a synthetic six-disk set to try tavik and tavik-info on, without disks.\n"
    "\n"
    "  OUT.d88       the six disks in one D88 file: program, game, data 1 to 4\n"
    "  --split DIR   the set as six files in the folder DIR, made when it is missing:\n"
    "                program.d88 game.d88 data1.d88 data2.d88 data3.d88 data4.d88\n"
    "  --interleaved each track stores its sectors in an interleaved order\n"
    "  --images N    the six disks repeated up to N images in OUT.d88\n"
    "  --damage      the damaged set of the README's examples: data disk 3 left out,\n"
    "                DRIVER's sector C 9 H 0 R 5 missing (its ID reads R 69) and R 6\n"
    "                flagged with a data CRC error, MUS001's C 12 H 0 R 8 with a\n"
    "                deleted-data mark, MUS217's C 7 H 0 R 3 short (128 of 256 bytes)\n"
    "  --dumps DIR   the set with data disk 1 as three damaged dumps, in the folder DIR,\n"
    "                made when it is missing: program.d88 game.d88 data1-a.d88\n"
    "                data1-b.d88 data1-c.d88 data2.d88 data3.d88 data4.d88; every\n"
    "                sector of data disk 1 is whole in one of the dumps\n"
    "  --flux DIR    the set as six SCP files straight from a drive, two revolutions a\n"
    "                track, in the folder DIR, made when it is missing: program.scp\n"
    "                game.scp data1.scp data2.scp data3.scp data4.scp; data disk 1's\n"
    "                C 5 H 0 R 10 reads with a bad data CRC in the first revolution\n"
    "  --damaged K   copy K (0, 1 or 2) of the benchmark's three dumps of the set: in\n"
    "                copy K, sector g = 16 * track + R - 1 of each disk (past track 0)\n"
    "                reads R + 100 when g % 3 is K, and every fifth g is flagged with a\n"
    "                data CRC error in copy (g + 2) % 3; only the three together are whole\n"
    "  -h, --help    show this help\n"
    "\n"
    "Status 0 when the files were written, 1 for a bad command line or a failed write.\n";

using d88test::Bytes;
using d88test::Image;
using d88test::Sector;

// The disks in the order of the set's files, with the names that --split gives them.
struct DiskFile {
  int id;
  const char* name;
};
constexpr DiskFile kDiskFiles[] = {{5, "program.d88"}, {0, "game.d88"},  {1, "data1.d88"},
                                   {2, "data2.d88"},   {3, "data3.d88"}, {4, "data4.d88"}};

constexpr int kLeftOutWhenDamaged = 3;
// The ID that DRIVER's lost sector reads in the damaged set.
constexpr int kLostSectorId = 69;
constexpr int kShortSectorBytes = 128;

Sector& sectorAt(Image& image, int track, int r) {
  for (Sector& sector : image.tracks[track]) {
    if (sector.r == r) return sector;
  }
  std::fprintf(stderr, "make_test_set: track %d has no R %d\n", track, r);
  std::exit(1);
}

void removeSector(Image& image, int track, int r) {
  std::vector<Sector>& sectors = image.tracks[track];
  for (auto it = sectors.begin(); it != sectors.end(); ++it) {
    if (it->r == r) {
      sectors.erase(it);
      return;
    }
  }
}

void makeShort(Sector& sector) {
  sector.data.resize(kShortSectorBytes);
}

// The damage of the README's examples, by disk id.
void damage(Image& image, int id) {
  if (id == 5) {
    sectorAt(image, 18, 5).r = kLostSectorId;
    sectorAt(image, 18, 6).status = kStatusDataCrcError;
  } else if (id == 0) {
    sectorAt(image, 24, 8).deletedMark = kDeletedDataMark;
  } else if (id == 2) {
    makeShort(sectorAt(image, 14, 3));
  }
}

// Copy K of the benchmark's three dumps of the set, which keep the in-order layout: each misses
// a third of the sectors past track 0 (their R recorded 100 higher) and holds some flagged, and
// every sector is whole and unflagged in one copy at least.
void damageAsCopy(Image& image, int copy) {
  for (auto& [track, sectors] : image.tracks) {
    if (track == 0) continue;
    for (Sector& sector : sectors) {
      const int g = track * d88test::kDiskSectors + sector.r - 1;
      if (g % 3 == copy) sector.r += 100;
      if (g % 5 == 0 && (g + 2) % 3 == copy) sector.status = kStatusDataCrcError;
    }
  }
}

// Three dumps of data disk 1, each with damage of its own in MUS101 (track 9 R 5), MUS108
// (track 10 R 10) and MUS112 (track 11 R 6): each sector is bad in two of them and whole in the
// third, so that only the three together give the whole disk.
Image dumpOfDataDisk1(char which, bool interleaved) {
  Image image = d88test::setDisk(1, 1, interleaved);
  if (which == 'a') {
    removeSector(image, 9, 5);
    sectorAt(image, 10, 10).status = kStatusDataCrcError;
  } else if (which == 'b') {
    makeShort(sectorAt(image, 9, 5));
    removeSector(image, 11, 6);
  } else {
    removeSector(image, 10, 10);
    sectorAt(image, 11, 6).status = kStatusDataCrcError;
  }
  return image;
}

// Revolutions of each track in the SCP files of --flux, and the sector read badly in the first.
constexpr int kFluxRevolutions = 2;
constexpr int kBadFirstTrack = 10;
constexpr int kBadFirstR = 10;

// The disk as an SCP file: every track read kFluxRevolutions times, with a little jitter.
Bytes scpOfDisk(const Image& image, int id) {
  return fluxtest::scpOf(image, kFluxRevolutions, [id](int track, int k, fluxtest::Track& written) {
    for (fluxtest::Sector& flux : written.sectors) {
      if (id == 1 && k == 0 && track == kBadFirstTrack && flux.r == kBadFirstR) {
        flux.badCrcRevolutions = 1;
      }
    }
  });
}

bool write(const std::string& path, const Bytes& bytes) {
  if (d88test::writeBytes(path, bytes)) return true;
  std::perror(path.c_str());
  return false;
}

int usageError(const char* what, const char* arg) {
  if (what != nullptr) std::fprintf(stderr, "make_test_set: %s%s\n", what, arg);
  std::fputs(kUsage, stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  const char* splitDir = nullptr;
  const char* dumpsDir = nullptr;
  const char* fluxDir = nullptr;
  bool interleaved = false;
  bool damaged = false;
  int images = 0;
  int copy = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--interleaved") {
      interleaved = true;
    } else if (arg == "--damage") {
      damaged = true;
    } else if (arg == "--images" || arg == "--split" || arg == "--dumps" || arg == "--damaged" ||
               arg == "--flux") {
      if (i + 1 >= argc) return usageError("missing value of ", argv[i]);
      const char* value = argv[++i];
      if (arg == "--images") {
        images = std::atoi(value);
        if (images < 1) return usageError("not a number of images: ", value);
      } else if (arg == "--damaged") {
        copy = std::atoi(value);
        if (copy < 0 || copy > 2 || value[0] < '0' || value[0] > '2' || value[1] != '\0') {
          return usageError("--damaged takes 0, 1 or 2: ", value);
        }
      } else if (arg == "--flux") {
        fluxDir = value;
      } else {
        (arg == "--split" ? splitDir : dumpsDir) = value;
      }
    } else if (arg[0] == '-') {
      // An option it does not know is no file name: nothing is written.
      return usageError("unknown option ", argv[i]);
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      return usageError("more than one output: ", argv[i]);
    }
  }
  const int targets =
      (out != nullptr) + (splitDir != nullptr) + (dumpsDir != nullptr) + (fluxDir != nullptr);
  if (targets != 1)
    return usageError(targets == 0 ? "no output given" : "more than one output", "");
  if (images > 0 && out == nullptr) return usageError("--images goes with OUT.d88", "");
  if (dumpsDir != nullptr && (damaged || copy >= 0)) {
    return usageError("--dumps takes no --damage or --damaged", "");
  }
  if (damaged && copy >= 0) return usageError("--damage and --damaged are two sets", "");
  if (fluxDir != nullptr && (damaged || copy >= 0 || interleaved)) {
    return usageError("--flux takes no other option", "");
  }

  std::vector<std::pair<std::string, Bytes>> disks;
  for (const DiskFile& disk : kDiskFiles) {
    if (damaged && disk.id == kLeftOutWhenDamaged) continue;
    if (dumpsDir != nullptr && disk.id == 1) {
      for (char which : {'a', 'b', 'c'}) {
        disks.push_back({std::string("data1-") + which + ".d88",
                         d88test::buildImage(dumpOfDataDisk1(which, interleaved))});
      }
      continue;
    }
    Image image = d88test::setDisk(disk.id, disk.id, interleaved);
    if (fluxDir != nullptr) {
      std::string name = disk.name;
      name.replace(name.size() - 3, 3, "scp");
      disks.push_back({name, scpOfDisk(image, disk.id)});
      continue;
    }
    if (damaged) damage(image, disk.id);
    if (copy >= 0) damageAsCopy(image, copy);
    disks.push_back({disk.name, d88test::buildImage(image)});
  }

  if (out != nullptr) {
    std::vector<Bytes> file;
    const int count = images > 0 ? images : static_cast<int>(disks.size());
    for (int i = 0; i < count; ++i) file.push_back(disks[i % disks.size()].second);
    return write(out, d88test::concat(file)) ? 0 : 1;
  }
  const std::string dir =
      splitDir != nullptr ? splitDir : (dumpsDir != nullptr ? dumpsDir : fluxDir);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  for (const auto& [name, bytes] : disks) {
    if (!write(dir + "/" + name, bytes)) return 1;
  }
  return 0;
}
