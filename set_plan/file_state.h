#pragma once

#include <cstdint>

#include "sector_source.h"

// What a file of the set is, as the copies of its sectors make it.
enum class FileState : std::uint8_t {
  // Its disk is in no image.
  kAbsent,
  kWhole,
  // Whole, but a sector it takes is flagged in the copy taken.
  kFlagged,
  // A sector it takes is missing or short.
  kIncomplete,
};

// The state of a file whose sectors so far give state, with one more sector in this copy; a
// file's state starts at kWhole.
inline FileState withSector(FileState state, CopyState sector) {
  if (sector == CopyState::kShort || sector == CopyState::kMissing) return FileState::kIncomplete;
  if (sector == CopyState::kFlagged && state == FileState::kWhole) return FileState::kFlagged;
  return state;
}
