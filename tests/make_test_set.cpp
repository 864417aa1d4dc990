// Writes a synthetic D88 file holding the six disks of the set, built with the tests' image
// builder: every sector holds bytes of its own, and nothing comes from a real disk.
//
//   make_test_set OUT.d88 [--interleaved] [--images N] [--damaged K]
//
// The disks stand in the order program, game, data 1 to 4; --images repeats them up to N images.
// --damaged K (0, 1 or 2) makes copy K of three dumps that keep the layout but each miss a third
// of the sectors after track 0 and hold some flagged: sector g of a disk (16 * track + R - 1) is
// missing in copy g % 3, its R recorded otherwise, and for every fifth g flagged with a data CRC
// error in copy (g + 2) % 3. Every sector is then whole and unflagged in one copy at least.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d88_builder.h"

int main(int argc, char** argv) {
  const char* out = nullptr;
  bool interleaved = false;
  int images = 6;
  int damaged = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--interleaved") == 0) {
      interleaved = true;
    } else if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc) {
      images = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--damaged") == 0 && i + 1 < argc) {
      damaged = std::atoi(argv[++i]);
      if (damaged < 0 || damaged > 2) images = 0;
    } else if (argv[i][0] == '-') {
      // An option it does not know is no file name: nothing is written.
      std::fprintf(stderr, "make_test_set: unknown option %s\n", argv[i]);
      out = nullptr;
      break;
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (out == nullptr || images < 1) {
    std::fputs("usage: make_test_set OUT.d88 [--interleaved] [--images N] [--damaged K]\n", stderr);
    return 1;
  }
  const int order[] = {5, 0, 1, 2, 3, 4};
  std::vector<d88test::Bytes> disks;
  for (int id : order) {
    d88test::Image disk = d88test::setDisk(id, id, interleaved);
    for (auto& [track, sectors] : disk.tracks) {
      for (d88test::Sector& sector : sectors) {
        const int g = track * d88test::kDiskSectors + sector.r - 1;
        if (damaged < 0 || track == 0) continue;
        if (g % 3 == damaged) sector.r += 100;
        if (g % 5 == 0 && (g + 2) % 3 == damaged) sector.status = kStatusDataCrcError;
      }
    }
    disks.push_back(d88test::buildImage(disk));
  }

  std::vector<d88test::Bytes> file;
  for (int i = 0; i < images; ++i) file.push_back(disks[i % disks.size()]);
  if (!d88test::writeBytes(out, d88test::concat(file))) {
    std::perror(out);
    return 1;
  }
  return 0;
}
