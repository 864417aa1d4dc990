#pragma once

#include <cstdint>
#include <vector>

#include "d88_file.h"

// Lays tracks of a D88 image anew: a track takes the sectors it is given, in their order, and
// every other byte of the image stays as it is, moved on by as much as the tracks before it grew
// or shrank. The track table and the disk size follow. The reader's layout constants say where
// each field stands; what the sectors hold is the caller's affair.

// The most bytes of an image laid anew: a 2HD image is about 1.3 MB, and the image is held in
// memory while it is laid.
inline constexpr int kMaxLaidImageBytes = 4 << 20;

// One sector of a laid track: its header as it is to stand (the sector count and the data size
// are filled in when the track is laid), and its data.
struct LaidSector {
  std::uint8_t header[kSectorHeaderSize] = {};
  std::vector<std::uint8_t> data;
};

// A sector that no image recorded: its ID, density, mark, status and data.
LaidSector newSector(int c, int h, int r, int n, int density, int deletedMark, int status,
                     const std::vector<std::uint8_t>& data);

// A track to lay anew, with all its sectors.
struct LaidTrack {
  int track = 0;
  std::vector<LaidSector> sectors;
};

enum class Laying {
  kLaid,
  // The image, or a track of it, cannot be read whole.
  kCannotRead,
  // A track to lay shares bytes with another track, or an entry of the track table that laying
  // would change or move stands where the first track's bytes do: laying it would change bytes
  // of another.
  kSharedBytes,
  // The image, before or after, holds more than kMaxLaidImageBytes.
  kTooLarge,
};

// The sectors of the track of the selected image that a search can reach (a sector count of 0
// ends the track), headers and data as they stand, in track order. The headers are read first:
// kTooLarge for an image that could not be laid, kCannotRead when a sector cannot be read whole
// or lies outside the image.
[[nodiscard]] Laying readTrack(D88File& file, int track, std::vector<LaidSector>* sectors);

// The bytes of image index of file with the tracks given laid anew, into *out. An absent track
// is added at the end of the image.
[[nodiscard]] Laying layImage(D88File& file, int index, const std::vector<LaidTrack>& tracks,
                              std::vector<std::uint8_t>* out);

// What layImage would give, from the image's headers alone: *grown is how many bytes the image
// would grow by (less than 0 when it shrinks). Only a read of the image's bytes can still fail.
[[nodiscard]] Laying measureLaying(D88File& file, int index, const std::vector<LaidTrack>& tracks,
                                   std::int64_t* grown);
