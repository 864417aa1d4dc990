#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "map_entry.h"

// Where the cells of one image's map are kept in a MapStore.
struct MapSlice {
  std::int64_t first = 0;
  int count = 0;
};

// The map cells of every image of a report: in memory while they are few, then all of them in
// an unnamed temporary file, so that the report's memory does not grow with its maps. Where no
// temporary file can be had, they stay in memory.
class MapStore {
 public:
  // Cells held in memory at most before they move to the temporary file.
  static constexpr std::int64_t kMemoryCells = 1 << 18;

  MapStore() = default;
  ~MapStore();
  MapStore(const MapStore&) = delete;
  MapStore& operator=(const MapStore&) = delete;

  MapSlice add(const std::vector<MapEntry>& cells);
  // The cells of a slice, in the order they were added; empty where they cannot be read back.
  std::vector<MapEntry> cells(const MapSlice& slice) const;

 private:
  std::vector<MapEntry> memory_;
  std::FILE* file_ = nullptr;
  std::int64_t stored_ = 0;
  bool fileFailed_ = false;
};
