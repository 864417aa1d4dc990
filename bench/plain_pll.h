#pragma once

// The plain PLL decoder that the flux rows set the decoder beside, as flux tools write one.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "flux_track.h"

// The yardstick: each interval divided by the clock in floating point and rounded, the clock
// pulled a twentieth of the way towards each interval's error; then the cells read for the MFM
// marks and fields as the decoder reads them, with a bitwise CRC. It is told the cell's width.
inline int pllDecode(const FluxTrack& flux, double nominalCellNs) {
  double clock = nominalCellNs;
  std::uint64_t cells = 0;
  std::uint64_t count = 0;
  int good = 0;
  // The field being read: its length in bytes, the bytes taken, the CRC so far, the mark.
  int length = 0;
  int taken = 0;
  std::uint16_t crc = 0;
  std::uint64_t byteEnd = 0;
  // The size the last good ID gives its data, while its data mark may come.
  int idSize = 0;
  int pendingSize = 0;
  bool data = false;
  const auto crcByte = [](std::uint16_t value, std::uint8_t byte) {
    value ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      value = static_cast<std::uint16_t>(value & 0x8000 ? (value << 1) ^ 0x1021 : value << 1);
    }
    return value;
  };
  for (std::uint32_t ticks : flux.intervals) {
    const double ns = ticks * flux.tickNs;
    const double exact = ns / clock;
    const int k = std::clamp(static_cast<int>(std::lround(exact)), 1, 32);
    clock += 0.05 * (ns - k * clock) / k;
    clock = std::clamp(clock, nominalCellNs * 0.8, nominalCellNs * 1.2);
    cells = cells << k | 1;
    count += static_cast<std::uint64_t>(k);
    if (length == 0) {
      if ((cells & 0xFFFFFFFFFFFFull) == 0x448944894489ull) {
        length = 1;
        taken = 0;
        crc = 0xCDB4;
        byteEnd = count + 16;
      }
      continue;
    }
    while (length > 0 && count >= byteEnd) {
      const std::uint64_t raw = cells >> (count - byteEnd);
      std::uint8_t byte = 0;
      for (int bit = 7; bit >= 0; --bit)
        byte = static_cast<std::uint8_t>(byte << 1 | (raw >> (2 * bit) & 1));
      byteEnd += 16;
      crc = crcByte(crc, byte);
      if (taken++ == 0) {
        if (byte == 0xFE) {
          length = 7;
          data = false;
        } else if ((byte == 0xFB || byte == 0xF8) && pendingSize > 0) {
          length = pendingSize + 3;
          data = true;
        } else {
          length = 0;
        }
        continue;
      }
      if (!data && taken == 5) idSize = 128 << std::min<int>(byte, 7);
      if (taken < length) continue;
      if (data) {
        good += crc == 0;
        pendingSize = 0;
      } else {
        pendingSize = crc == 0 ? idSize : 0;
      }
      length = 0;
    }
  }
  return good;
}
