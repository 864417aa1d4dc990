// Writes the D88 files that the page's browser tests drop on the page, built with the tests' image
// builder, into one folder:
//
//   make_page_fixtures FOLDER
//
// set.d88       the six disks of the set, in order
// disk0.d88 ... disk5.d88   the same set, one file a disk
// damaged.d88   the set with a missing, a short and a flagged sector
// cut.d88       the set cut off in the middle of data disk 2
// dump-a.d88, dump-b.d88, dump-c.d88   three dumps of data disk 1, each damaged elsewhere in
//               track 9 (MUS101 is R 4 to R 6): only together do they make MUS101 whole
// names.d88     images whose names hold CP932 of every kind, and bytes that are none
// picture.png   a PNG's first bytes, no D88 image
// empty.d88     no byte at all
// disk2.scp     disk2.d88's disk as an SCP dump, six revolutions a track, R 3 of track 10 with
//               a bad data CRC in the first
// streams/trackCC.H.raw   disk3.d88's disk as a KryoFlux stream folder, two revolutions a file
// disk4.hfe     disk4.d88's disk as an HFE file
// disk5.imd     disk5.d88's disk as an IMD file
// disk0.2d      disk0.d88's disk as a raw sector image

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "d88_builder.h"
#include "flux_containers.h"
#include "flux_encoder.h"
#include "image_flux.h"

namespace {

using d88test::Bytes;
using d88test::Image;

bool write(const std::string& folder, const char* name, const Bytes& bytes) {
  if (d88test::writeBytes(folder + "/" + name, bytes)) return true;
  std::perror(name);
  return false;
}

std::vector<Bytes> wholeSet() {
  std::vector<Bytes> disks;
  for (int id : {5, 0, 1, 2, 3, 4}) disks.push_back(d88test::buildImage(d88test::setDisk(id, id)));
  return disks;
}

// MUS000 loses R 6 of track 24; MUS105's last sector is short; MUS106 has a data CRC error and
// MUS107 a deleted-data mark.
Bytes damagedSet() {
  std::vector<Bytes> disks = wholeSet();
  Image game = d88test::setDisk(0, 0);
  game.tracks[24].erase(game.tracks[24].begin() + 5);
  Image data = d88test::setDisk(1, 1);
  data.tracks[10][1].data.resize(128);
  data.tracks[10][3].status = kStatusDataCrcError;
  data.tracks[10][6].deletedMark = kDeletedDataMark;
  disks[1] = d88test::buildImage(game);
  disks[2] = d88test::buildImage(data);
  return d88test::concat(disks);
}

// Data disk 1 as in the set, with the sectors of track 9 whose R is in shortR cut to 128 bytes,
// those in missingR left out and those in flaggedR imaged with a data CRC error.
Bytes dataDiskDump(const std::vector<int>& shortR, const std::vector<int>& missingR,
                   const std::vector<int>& flaggedR) {
  Image data = d88test::setDisk(1, 1);
  std::vector<d88test::Sector>& track = data.tracks[9];
  for (d88test::Sector& sector : track) {
    for (int r : shortR) {
      if (sector.r == r) sector.data.resize(128);
    }
    for (int r : flaggedR) {
      if (sector.r == r) sector.status = kStatusDataCrcError;
    }
  }
  for (int r : missingR) {
    track.erase(std::remove_if(track.begin(), track.end(),
                               [r](const d88test::Sector& sector) { return sector.r == r; }),
                track.end());
  }
  return d88test::buildImage(data);
}

// Names of 16 bytes: NEC special characters, NEC-selected and IBM extensions, the user-defined
// area, a backslash, a control character, and bytes that start no character.
Bytes namedImages() {
  const std::string names[] = {
      "\x87\x40\x87\x54\x87\x5f\x87\x8a\x87\x90\xed\x40\xee\xfc\xfa\x40",
      "\xfa\x55\xfa\x58\xfb\x40\xfc\x4b\xf0\x40\xf9\xfc\x81\x5f\x5c\x7e",
      "\x80\xa0\xfd\xfe\xff\x85\x40\x1b[2J\x82\xa0\xb1\xdf\x81",
  };
  std::vector<Bytes> images;
  for (const std::string& name : names) {
    Image image = d88test::setDisk(9, 9);
    image.name = name;
    images.push_back(d88test::buildImage(image));
  }
  return d88test::concat(images);
}

// Enough revolutions that the file is larger than the page reads whole.
constexpr int kScpRevolutions = 6;

Bytes scpOf(const Image& image) {
  return fluxtest::scpOf(image, kScpRevolutions, [](int track, int k, fluxtest::Track& written) {
    if (track == 10 && k == 0) written.sectors[2].badDataCrc = true;
  });
}

bool writeStreams(const Image& image, const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directory(folder + "/streams", error);
  fluxtest::FluxOptions options;
  options.revolutions = 2;
  options.tickNs = 1e9 / kKfDefaultSampleClockHz;
  for (const auto& [track, written] : fluxtest::writtenTracks(image)) {
    char name[32];
    std::snprintf(name, sizeof name, "streams/track%02d.%d.raw", track / 2, track % 2);
    const Bytes stream = fluxtest::kryoFluxStreamOf(fluxtest::trackFlux(written, options));
    if (!write(folder, name, stream)) return false;
  }
  return true;
}

Bytes hfeOf(const Image& image) {
  fluxtest::HfeFile file;
  for (const auto& [track, written] : fluxtest::writtenTracks(image)) {
    const std::size_t cylinder = static_cast<std::size_t>(track / 2);
    if (file.tracks.size() <= cylinder) file.tracks.resize(cylinder + 1, std::vector<Bytes>(2));
    const std::vector<std::uint8_t> cells = fluxtest::trackCells(written).cells;
    file.tracks[cylinder][static_cast<std::size_t>(track % 2)] =
        fluxtest::hfeCells(std::vector<bool>(cells.begin(), cells.end()));
  }
  return fluxtest::writeHfe(file);
}

Bytes imdOf(const Image& image) {
  std::vector<fluxtest::ImdTrack> tracks;
  for (const auto& [track, sectors] : image.tracks) {
    fluxtest::ImdTrack imd;
    imd.cylinder = track / 2;
    imd.head = track % 2;
    for (const d88test::Sector& sector : sectors) {
      imd.sizeCode = sector.n;
      imd.sectors.push_back({static_cast<std::uint8_t>(sector.c),
                             static_cast<std::uint8_t>(sector.h),
                             static_cast<std::uint8_t>(sector.r), kImdRecordNormal, sector.data});
    }
    tracks.push_back(std::move(imd));
  }
  return fluxtest::writeImd(tracks);
}

// The sectors of every track in order, as a raw image holds them.
Bytes rawOf(const Image& image) {
  Bytes bytes;
  for (const auto& [track, sectors] : image.tracks) {
    for (const d88test::Sector& sector : sectors) {
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: make_page_fixtures FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  const std::vector<Bytes> disks = wholeSet();
  const Bytes set = d88test::concat(disks);
  Bytes cut = set;
  cut.resize(disks[0].size() * 3 + disks[0].size() / 2);
  Bytes picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  picture.resize(3000, 0x9A);
  bool ok = write(folder, "set.d88", set) && write(folder, "damaged.d88", damagedSet()) &&
            write(folder, "cut.d88", cut) && write(folder, "names.d88", namedImages()) &&
            write(folder, "picture.png", picture) && write(folder, "empty.d88", {}) &&
            write(folder, "dump-a.d88", dataDiskDump({5}, {}, {6})) &&
            write(folder, "dump-b.d88", dataDiskDump({}, {4}, {})) &&
            write(folder, "dump-c.d88", dataDiskDump({}, {5}, {})) &&
            write(folder, "disk2.scp", scpOf(d88test::setDisk(1, 1))) &&
            writeStreams(d88test::setDisk(2, 2), folder) &&
            write(folder, "disk4.hfe", hfeOf(d88test::setDisk(3, 3))) &&
            write(folder, "disk5.imd", imdOf(d88test::setDisk(4, 4))) &&
            write(folder, "disk0.2d", rawOf(d88test::setDisk(5, 5)));
  for (int i = 0; ok && i < 6; ++i) {
    const std::string name = "disk" + std::to_string(i) + ".d88";
    ok = write(folder, name.c_str(), disks[static_cast<std::size_t>(i)]);
  }
  return ok ? 0 : 1;
}
