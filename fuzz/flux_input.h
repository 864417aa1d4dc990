#pragma once

// The flux fuzzer's input: a FluxTrack in a few bytes, so that mutations reach every field.
//   byte 0: the tick (see kFuzzTicksNs); byte 1: bits 0-3 the revolutions, bit 6 no revolution
//   times, bit 7 the revolution starts in reverse order; then the intervals, one byte each, 0xFF
//   followed by a 32-bit little-endian interval.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "flux_track.h"

namespace fluxfuzz {

// Ticks of the dumps' clocks, and ticks no reader gives (0, a femtosecond).
inline constexpr double kFuzzTicksNs[] = {50, 25, 41.619, 12.5, 100, 1000, 0, 1e-6};
inline constexpr std::uint8_t kLongInterval = 0xFF;
inline constexpr std::uint8_t kNoTimes = 0x40;
inline constexpr std::uint8_t kReversed = 0x80;
inline constexpr std::uint8_t kRevolutionsMask = 0x0F;

inline FluxTrack fluxFromInput(const std::uint8_t* data, std::size_t size) {
  FluxTrack flux;
  if (size < 2) return flux;
  flux.tickNs = kFuzzTicksNs[data[0] % (sizeof kFuzzTicksNs / sizeof kFuzzTicksNs[0])];
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] != kLongInterval || i + 4 >= size) {
      flux.intervals.push_back(data[i]);
      continue;
    }
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= std::uint32_t{data[i + 1 + b]} << (8 * b);
    flux.intervals.push_back(value);
    i += 4;
  }
  const std::size_t revolutions = data[1] & kRevolutionsMask;
  for (std::size_t k = 0; k < revolutions; ++k) {
    flux.revolutionStarts.push_back(k * flux.intervals.size() / revolutions);
    if ((data[1] & kNoTimes) == 0) flux.revolutionNs.push_back(2e8);
  }
  if ((data[1] & kReversed) != 0) {
    flux.revolutionStarts.assign(flux.revolutionStarts.rbegin(), flux.revolutionStarts.rend());
  }
  return flux;
}

// The input that gives flux back, its ticks made 50 ns (as kFuzzTicksNs[0]) and its revolutions
// as many as the input can say.
inline std::vector<std::uint8_t> inputFromFlux(const FluxTrack& flux) {
  std::vector<std::uint8_t> input = {0, static_cast<std::uint8_t>(std::min<std::size_t>(
                                            flux.revolutionStarts.size(), kRevolutionsMask))};
  const double scale = flux.tickNs / kFuzzTicksNs[0];
  for (std::uint32_t ticks : flux.intervals) {
    const std::uint32_t value = static_cast<std::uint32_t>(ticks * scale + 0.5);
    if (value < kLongInterval) {
      input.push_back(static_cast<std::uint8_t>(value));
      continue;
    }
    input.push_back(kLongInterval);
    for (int b = 0; b < 4; ++b) input.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
  return input;
}

}  // namespace fluxfuzz
