#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// The table by which bench/'s decoding floors turn each flux value into its count of cells, from
// the cell's width in ticks: entry t is the cells an interval of t ticks spans, the last one
// standing for every longer interval. Shifting those counts into a 64-bit window is the one step
// a decoder of cells must take from each value to the next.
inline std::vector<std::uint8_t> cellsByTicks(double cellTicks) {
  constexpr std::uint32_t kMostCells = 32;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(kMostCells * cellTicks) + 1);
  for (std::size_t ticks = 0; ticks < cells.size(); ++ticks) {
    cells[ticks] = static_cast<std::uint8_t>(
        std::min<double>(kMostCells, std::floor(static_cast<double>(ticks) / cellTicks + 0.5)));
  }
  return cells;
}
