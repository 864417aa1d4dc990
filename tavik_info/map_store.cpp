#include "map_store.h"

#include <cstring>

#include "paths.h"

MapStore::~MapStore() {
  // Only this report reads the temporary file: its close loses nothing.
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

MapSlice MapStore::add(const std::vector<MapEntry>& cells) {
  MapSlice slice{stored_, static_cast<int>(cells.size())};
  if (file_ == nullptr && !fileFailed_ &&
      static_cast<std::int64_t>(memory_.size() + cells.size()) > kMemoryCells) {
    file_ = openTemporaryFile();
    if (file_ != nullptr &&
        std::fwrite(memory_.data(), sizeof(MapEntry), memory_.size(), file_) == memory_.size()) {
      std::vector<MapEntry>().swap(memory_);
    } else if (file_ != nullptr) {
      static_cast<void>(std::fclose(file_));
      file_ = nullptr;
    }
    fileFailed_ = file_ == nullptr;
  }
  if (file_ != nullptr) {
    if (!seekFile(file_, stored_ * static_cast<std::int64_t>(sizeof(MapEntry))) ||
        std::fwrite(cells.data(), sizeof(MapEntry), cells.size(), file_) != cells.size()) {
      slice.count = 0;
      return slice;
    }
  } else {
    // Room for every cell memory holds, taken once: growing by copies would touch each page
    // again and again. Pages that are never filled cost nothing.
    if (memory_.capacity() == 0) memory_.reserve(static_cast<std::size_t>(kMemoryCells));
    memory_.insert(memory_.end(), cells.begin(), cells.end());
  }
  stored_ += static_cast<std::int64_t>(cells.size());
  return slice;
}

std::vector<MapEntry> MapStore::cells(const MapSlice& slice) const {
  if (slice.count == 0) return {};
  if (file_ == nullptr) {
    if (slice.first + slice.count > static_cast<std::int64_t>(memory_.size())) return {};
    // Copied straight from memory: no cell is made empty first.
    const auto first = memory_.begin() + slice.first;
    return std::vector<MapEntry>(first, first + slice.count);
  }
  std::vector<MapEntry> cells(static_cast<std::size_t>(slice.count));
  if (!seekFile(file_, slice.first * static_cast<std::int64_t>(sizeof(MapEntry))) ||
      std::fread(cells.data(), sizeof(MapEntry), cells.size(), file_) != cells.size()) {
    cells.clear();
  }
  return cells;
}
