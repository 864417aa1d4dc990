// Times every track of one SCP file read through ScpReader from the file and decoded, beside the
// floor, one read of the file that turns each big-endian 16-bit value into an interval once and
// shifts its cells into a window (as the decoding row's floor does), beside the reader alone, and
// beside the reader followed by the plain PLL decoder of plain_pll.h. The four run in turn, ROUNDS
// times (default 11), and the medians are printed as one line:
//
//   ns a flux value of the floor, the reader, the reader and decoder, the reader and plain PLL;
//   the flux values; the peak resident set in KiB
//
//   bench_flux_scp FILE.scp [ROUNDS]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "byte_source.h"
#include "cell_floor.h"
#include "flux_decoder.h"
#include "flux_encoder.h"
#include "plain_pll.h"
#include "scp_reader.h"

namespace {

unsigned char g_piece[1 << 20];

// The floor: the file read once in 1 MiB pieces, each big-endian 16-bit value (0 adding 65,536
// to the next) turned into its count of cells by a table and shifted into a 64-bit window: the
// one step from each value to the next that a decoder of cells takes. A sum of the values, which
// the compiler vectorises, takes none.
bool readAndConvert(const char* path, double cellNs, std::uint64_t& window) {
  constexpr double kTickNs = 25;
  const std::vector<std::uint8_t> cells = cellsByTicks(cellNs / kTickNs);
  const std::uint32_t last = static_cast<std::uint32_t>(cells.size() - 1);
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  ssize_t got = 0;
  std::uint32_t carry = 0;
  while ((got = ::read(fd, g_piece, sizeof g_piece)) > 0) {
    for (ssize_t i = 0; i + 1 < got; i += 2) {
      const std::uint32_t value = static_cast<std::uint32_t>(g_piece[i] << 8 | g_piece[i + 1]);
      if (value == 0) {
        carry += 65536;
        continue;
      }
      window = window << cells[std::min(carry + value, last)] | 1;
      carry = 0;
    }
  }
  return ::close(fd) == 0 && got == 0;
}

enum class Work { kRead, kDecode, kPll };

// Every track of the file read, and decoded as work says; the copies with a good data CRC, or -1
// when the file cannot be read.
long readTracks(const char* path, Work work, std::size_t& values) {
  FileSource file;
  if (!file.open(path)) return -1;
  ScpReader reader;
  if (!reader.open(file)) return -1;
  const double cellNs = fluxtest::cellNs(fluxtest::Track{});
  long good = 0;
  values = 0;
  for (const ScpTrackPlace& place : reader.tracks()) {
    FluxTrack flux;
    ReadNotes notes;
    if (!reader.readTrack(place.cylinder, place.head, flux, notes)) return -1;
    values += flux.intervals.size();
    if (work == Work::kDecode) {
      const DecodedTrack decoded = decodeTrack(flux);
      for (const DecodedSector& sector : decoded.sectors) good += sector.dataCrcGood;
    } else if (work == Work::kPll) {
      good += pllDecode(flux, cellNs);
    }
  }
  return good;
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_flux_scp FILE.scp [ROUNDS]\n");
    return 1;
  }
  const char* path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  std::vector<double> floor, read, decode, pll;
  std::size_t values = 0;
  std::uint64_t sink = 0;
  long expected = -1;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    if (!readAndConvert(path, fluxtest::cellNs(fluxtest::Track{}), sink)) {
      std::fprintf(stderr, "%s: cannot read it\n", path);
      return 1;
    }
    floor.push_back(seconds(start));

    start = std::chrono::steady_clock::now();
    if (readTracks(path, Work::kRead, values) < 0) {
      std::fprintf(stderr, "%s: the SCP reader cannot read it\n", path);
      return 1;
    }
    read.push_back(seconds(start));

    start = std::chrono::steady_clock::now();
    const long good = readTracks(path, Work::kDecode, values);
    decode.push_back(seconds(start));

    start = std::chrono::steady_clock::now();
    const long yardstick = readTracks(path, Work::kPll, values);
    pll.push_back(seconds(start));
    if (expected < 0) expected = good;
    if (good != expected || yardstick != good || good <= 0) {
      std::fprintf(stderr, "the decoder read %ld good copies, the plain PLL %ld\n", good,
                   yardstick);
      return 1;
    }
  }
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 1;
  const double perValue = 1e9 / static_cast<double>(values);
  std::printf("%.3f %.3f %.3f %.3f %zu %ld %ld\n", median(floor) * perValue,
              median(read) * perValue, median(decode) * perValue, median(pll) * perValue, values,
              expected, usage.ru_maxrss);
  return sink == 0 ? 2 : 0;
}
