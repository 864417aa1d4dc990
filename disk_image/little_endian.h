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
