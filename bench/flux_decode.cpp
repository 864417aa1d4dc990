// Times decodeTrack over every track of a synthetic 5-revolution flux dump of one 2D disk (MFM,
// 250 kbit/s, 300 rpm, 25 ns ticks as an SCP file holds them, 100 ns of jitter), beside the
// floor, a loop that touches each flux value once as a decoder must (floorPass), and beside a
// yardstick: a plain software PLL decoder with its clock in floating point, as flux tools write
// one. The three run in turn, ROUNDS times (default 11), and the medians are printed as one line:
//
//   ns a value of the decoder, the floor, the yardstick; the flux values; the most the decoder
//   allocated for one track, in bytes; the flux held, in bytes
//
//   bench_flux_decode [ROUNDS]

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "cell_floor.h"
#include "d88_builder.h"
#include "flux_decoder.h"
#include "flux_encoder.h"
#include "plain_pll.h"

// Every allocation counted, so that the decoder's own memory shows beside the flux it is given.
namespace {
std::size_t allocatedNow = 0;
std::size_t allocatedPeak = 0;
}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  allocatedNow += malloc_usable_size(block);
  allocatedPeak = std::max(allocatedPeak, allocatedNow);
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  allocatedNow -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

namespace {

constexpr int kRevolutions = 5;

std::vector<FluxTrack> syntheticDisk() {
  const d88test::Image image = d88test::setDisk(2, 2, true);
  std::vector<FluxTrack> tracks;
  for (const auto& [index, sectors] : image.tracks) {
    fluxtest::Track track;
    for (const d88test::Sector& source : sectors) {
      fluxtest::Sector sector;
      sector.c = source.c;
      sector.h = source.h;
      sector.r = source.r;
      sector.n = source.n;
      sector.data = source.data;
      track.sectors.push_back(sector);
    }
    fluxtest::FluxOptions options;
    options.revolutions = kRevolutions;
    options.jitterNs = 100;
    options.driftPerRevolution = 0.01;
    options.seed = static_cast<std::uint32_t>(index + 1);
    tracks.push_back(fluxtest::trackFlux(track, options));
  }
  return tracks;
}

// The floor: each flux value turned into a count of cells by a table built from the cell's
// width, and shifted into a 64-bit window of cells. That shift is the one step a decoder of
// cells must take from each value to the next; a sum of the values, which the compiler
// vectorises, takes none, and no decoder could come near it.
std::uint64_t floorPass(const FluxTrack& track, double cellNs) {
  const std::vector<std::uint8_t> cells = cellsByTicks(cellNs / track.tickNs);
  const std::uint32_t last = static_cast<std::uint32_t>(cells.size() - 1);
  std::uint64_t window = 0;
  for (std::uint32_t value : track.intervals) window = window << cells[std::min(value, last)] | 1;
  return window;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::vector<FluxTrack> disk = syntheticDisk();
  std::size_t values = 0;
  for (const FluxTrack& track : disk) values += track.intervals.size();
  const int expected = static_cast<int>(disk.size()) * d88test::kDiskSectors * kRevolutions;
  const double cellNs = fluxtest::cellNs(fluxtest::Track{});

  std::vector<double> decoder, floor, yardstick;
  std::size_t decoderPeak = 0;
  std::uint64_t sink = 0;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const FluxTrack& track : disk) sink += floorPass(track, cellNs);
    floor.push_back(seconds(start));

    int good = 0;
    start = std::chrono::steady_clock::now();
    for (const FluxTrack& track : disk) {
      const std::size_t before = allocatedNow;
      allocatedPeak = before;
      const DecodedTrack decoded = decodeTrack(track);
      decoderPeak = std::max(decoderPeak, allocatedPeak - before);
      for (const DecodedSector& sector : decoded.sectors) good += sector.dataCrcGood;
    }
    decoder.push_back(seconds(start));
    if (good != expected) {
      std::fprintf(stderr, "the decoder read %d good sectors of %d\n", good, expected);
      return 1;
    }

    good = 0;
    start = std::chrono::steady_clock::now();
    for (const FluxTrack& track : disk) good += pllDecode(track, cellNs);
    yardstick.push_back(seconds(start));
    if (good != expected) {
      std::fprintf(stderr, "the yardstick read %d good sectors of %d\n", good, expected);
      return 1;
    }
  }
  const double perValue = 1e9 / static_cast<double>(values);
  std::printf("%.3f %.3f %.3f %zu %zu %zu\n", median(decoder) * perValue, median(floor) * perValue,
              median(yardstick) * perValue, values, decoderPeak, values * sizeof(std::uint32_t));
  return sink == 0 ? 2 : 0;
}
