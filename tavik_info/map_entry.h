#pragma once

#include <cstdint>

// Sector numbers a map has a row for: every value of the ID's R byte.
inline constexpr int kMapRows = 256;

// A cell of the sector map.
enum class Cell : std::uint8_t {
  kNone,
  kPresent,
  kPresentFlagged,
  kPlannedWhole,
  // Of a dump: whole, its data CRC good in every revolution; good in some revolutions only
  // (weak); or whole by the vote over its bad copies.
  kPlannedProved,
  kPlannedWeak,
  kPlannedVoted,
  kPlannedFlagged,
  kPlannedBad,
};
// Kinds of cell, numbered from 0: kPlannedBad stands last.
inline constexpr int kCellKinds = static_cast<int>(Cell::kPlannedBad) + 1;

// One cell of the map: the sector with number r in the track, or the planned one that is not
// there.
struct MapEntry {
  std::uint8_t track = 0;
  std::uint8_t r = 0;
  Cell cell = Cell::kNone;
  // A sector stands there; its header follows. Otherwise c, h and n are the planned run's.
  bool sector = false;
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t n = 0;
  std::uint8_t status = 0;
  bool deleted = false;
  std::uint16_t dataSize = 0;
  // Index into ImageReport::files of the planned file the sector belongs to, or -1.
  std::int8_t file = -1;
};

// What the text map keeps of a cell: where it stands and what it shows.
struct MapMark {
  std::uint8_t track;
  std::uint8_t r;
  Cell cell;
};
