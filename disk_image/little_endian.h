#pragma once

#include <cstdint>

// Decoded byte by byte, so the result does not depend on the machine's byte order.

// b0 + 256 * b1.
inline int readLe16(const std::uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8);
}

// b0 + 2^8 b1 + 2^16 b2 + 2^24 b3, as a signed 32-bit value (two's complement).
inline std::int32_t readLe32(const std::uint8_t* bytes) {
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  if (value <= INT32_MAX) return static_cast<std::int32_t>(value);
  return static_cast<std::int32_t>(value - 0x80000000u) + INT32_MIN;
}

// One field of a record: a little-endian integer of Value's width (1, 2 or 4 bytes) at Offset.
// get decodes it, put encodes the low bytes of value into it; nothing else of the record is
// touched.
template <int Offset, typename Value>
struct LeField {
  static constexpr int kOffset = Offset;
  static constexpr int kSize = static_cast<int>(sizeof(Value));
  static constexpr int kEnd = Offset + kSize;
  static_assert(kSize == 1 || kSize == 2 || kSize == 4, "a byte, a 16-bit or a 32-bit field");

  static Value get(const std::uint8_t* record) {
    const std::uint8_t* at = record + Offset;
    if constexpr (kSize == 1) {
      return static_cast<Value>(at[0]);
    } else if constexpr (kSize == 2) {
      return static_cast<Value>(readLe16(at));
    } else {
      return static_cast<Value>(readLe32(at));
    }
  }
  static void put(std::uint8_t* record, std::int64_t value) {
    for (int i = 0; i < kSize; ++i) {
      record[Offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
  }
};

// Count fields of one kind, one after another from Offset.
template <int Offset, typename Value, int Count>
struct LeArray {
  using Entry = LeField<0, Value>;
  static constexpr int kOffset = Offset;
  static constexpr int kCount = Count;
  static constexpr int kEntrySize = Entry::kSize;
  static constexpr int kEnd = Offset + kEntrySize * Count;

  // Where entry index stands in the record.
  static constexpr int offsetOf(int index) { return Offset + kEntrySize * index; }
  static Value get(const std::uint8_t* record, int index) {
    return Entry::get(record + offsetOf(index));
  }
  static void put(std::uint8_t* record, int index, std::int64_t value) {
    Entry::put(record + offsetOf(index), value);
  }
};
