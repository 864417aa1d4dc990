#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "d88_file.h"
#include "image_laying.h"
#include "set_plan.h"

// What --repair and --put lay into a target image: the tracks that change, each read once as
// the walk reads it (a count of 0 ends it), whose sectors then take new bytes, status and mark,
// or gain a sector of the plan's C, H, R and N; layImage then lays the image with them.
class TrackLaying {
 public:
  explicit TrackLaying(D88File& file) : file_(file) {}

  // The sectors of track, read at the first ask; null with *why when it cannot be read.
  std::vector<LaidSector>* sectors(int track, Laying* why);
  bool holds(int track) const { return tracks_.count(track) != 0; }
  const std::map<int, std::vector<LaidSector>>& tracks() const { return tracks_; }
  // The tracks read, in order, moved out for layImage or measureLaying.
  std::vector<LaidTrack> take();

 private:
  D88File& file_;
  std::map<int, std::vector<LaidSector>> tracks_;
};

// Gives a laid sector its data, deleted mark (0 or kDeletedDataMark) and FDC status.
void setSector(LaidSector& sector, const std::vector<std::uint8_t>& data, int deletedMark,
               int status);

// Adds to a track's sectors one at at, of size code n, in the track's density.
void addSector(std::vector<LaidSector>& sectors, const RunPosition& at, int n,
               const std::vector<std::uint8_t>& data, int deletedMark, int status);
