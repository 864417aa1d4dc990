#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "paths.h"

// Where the records of one image's map are kept in a MapStore.
struct MapSlice {
  std::int64_t first = 0;
  int count = 0;
  // The records could not be stored: count is 0, yet the map had cells.
  bool lost = false;
};

// The map records of every image of a report: in memory while they are few, then all of them in
// an unnamed temporary file, so that the report's memory does not grow with its maps. Where no
// temporary file can be had, they stay in memory. Records are stored as their bytes.
template <typename Record>
class MapStore {
  static_assert(std::is_trivially_copyable<Record>::value, "a record is stored as its bytes");

 public:
  // Bytes of records held in memory at most before they move to the temporary file.
  static constexpr std::int64_t kMemoryBytes = 3 << 20;
  static constexpr std::int64_t kMemoryRecords = kMemoryBytes / sizeof(Record);

  MapStore() = default;
  ~MapStore() {
    // Only this report reads the temporary file: its close loses nothing.
    if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  }
  MapStore(const MapStore&) = delete;
  MapStore& operator=(const MapStore&) = delete;

  MapSlice add(const std::vector<Record>& records);
  // The records of a slice, in the order they were added; empty where they cannot be read back.
  std::vector<Record> records(const MapSlice& slice) const;

 private:
  std::vector<Record> memory_;
  std::FILE* file_ = nullptr;
  std::int64_t stored_ = 0;
  bool fileFailed_ = false;
};

template <typename Record>
MapSlice MapStore<Record>::add(const std::vector<Record>& records) {
  MapSlice slice{stored_, static_cast<int>(records.size())};
  if (file_ == nullptr && !fileFailed_ &&
      static_cast<std::int64_t>(memory_.size() + records.size()) > kMemoryRecords) {
    file_ = openTemporaryFile();
    if (file_ != nullptr &&
        std::fwrite(memory_.data(), sizeof(Record), memory_.size(), file_) == memory_.size()) {
      std::vector<Record>().swap(memory_);
    } else if (file_ != nullptr) {
      static_cast<void>(std::fclose(file_));
      file_ = nullptr;
    }
    fileFailed_ = file_ == nullptr;
  }
  if (file_ != nullptr) {
    if (!seekFile(file_, stored_ * static_cast<std::int64_t>(sizeof(Record))) ||
        std::fwrite(records.data(), sizeof(Record), records.size(), file_) != records.size()) {
      slice.count = 0;
      slice.lost = !records.empty();
      return slice;
    }
  } else {
    // Room for every record memory holds, taken once: growing by copies would touch each page
    // again and again. Pages that are never filled cost nothing.
    if (memory_.capacity() == 0) memory_.reserve(static_cast<std::size_t>(kMemoryRecords));
    memory_.insert(memory_.end(), records.begin(), records.end());
  }
  stored_ += static_cast<std::int64_t>(records.size());
  return slice;
}

template <typename Record>
std::vector<Record> MapStore<Record>::records(const MapSlice& slice) const {
  if (slice.count == 0) return {};
  if (file_ == nullptr) {
    if (slice.first + slice.count > static_cast<std::int64_t>(memory_.size())) return {};
    const auto first = memory_.begin() + slice.first;
    return std::vector<Record>(first, first + slice.count);
  }
  std::vector<Record> read(static_cast<std::size_t>(slice.count));
  if (!seekFile(file_, slice.first * static_cast<std::int64_t>(sizeof(Record))) ||
      std::fread(read.data(), sizeof(Record), read.size(), file_) != read.size()) {
    read.clear();
  }
  return read;
}
