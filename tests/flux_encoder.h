#pragma once

// Builds floppy tracks in memory as a drive writes them, in the IBM layouts (MFM: System/34, FM:
// 3740), and reads them back as flux, for the tests, the fuzz seeds and the benchmark. Every
// fault a flux dump shows can be put in: jitter, a drifting drive, a bad data CRC in some
// revolutions, weak bits, a missing ID, a sector across the index, a disk written at 360 rpm and
// read at 300.
//
// Two levels:
//   trackCells(track, revolution) gives the cells of one revolution as written, one entry per
//     cell, 1 where a flux transition is written, starting at the index; two cells a bit, the
//     clock cell first. A container writer (HFE, SCP, KryoFlux) takes these: cellNs(track) is the
//     width of a cell, packCells() packs them into bytes.
//   trackFlux(track, options) gives the FluxTrack a flux reader would hand to the decoder.
//
// The encoder shares nothing with the decoder: its marks, clocks and CRC are its own.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "flux_track.h"

namespace fluxtest {

using Bytes = std::vector<std::uint8_t>;

enum class Encoding { kFm, kMfm };

struct Sector {
  // The ID field.
  int c = 0;
  int h = 0;
  int r = 1;
  int n = 1;
  // The data field holds 128 << n bytes: data, cut or padded with 0.
  Bytes data;
  // Written with the deleted data mark F8.
  bool deleted = false;
  // The data CRC written wrong: it fails in every revolution.
  bool badDataCrc = false;
  // Bit k set: revolution k reads one data byte wrong, so its CRC fails there alone.
  std::uint32_t badCrcRevolutions = 0;
  // Only the data field is written: the sector has no ID.
  bool noId = false;
  // Only the ID field is written: no data mark follows it.
  bool noData = false;
  // Random flux, new in each revolution, over weakBytes bytes of the data from weakFrom.
  int weakFrom = 0;
  int weakBytes = 0;
};

struct Track {
  Encoding encoding = Encoding::kMfm;
  int rateKbps = 250;
  // The speed of the drive that wrote the track: the track holds one revolution of it.
  int writtenRpm = 300;
  std::vector<Sector> sectors;
  // Bytes of gap 3 after each data field; -1 for the usual value of a 2D track of the encoding.
  int gap3 = -1;
};

// Width of one cell as written, in ns: a bit is two cells.
inline double cellNs(const Track& track) {
  return 1e6 / (2.0 * track.rateKbps);
}

// Cells of one revolution of the drive that wrote the track.
inline std::size_t cellsPerRevolution(const Track& track) {
  return static_cast<std::size_t>(std::llround(60e9 / track.writtenRpm / cellNs(track)));
}

struct TrackCells {
  // One entry per cell, 0 or 1, from the index.
  std::vector<std::uint8_t> cells;
  // Per sector, the cell where its data bytes begin (after the mark); 0 for a sector written
  // without its data.
  std::vector<std::size_t> dataCells;
};

namespace detail {

constexpr std::uint8_t kMfmGapByte = 0x4E;
constexpr std::uint8_t kFmGapByte = 0xFF;
constexpr std::uint8_t kSyncFieldByte = 0x00;
constexpr std::uint8_t kMfmSyncA1 = 0xA1;
constexpr std::uint8_t kMfmSyncC2 = 0xC2;
constexpr std::uint8_t kIndexMark = 0xFC;
constexpr std::uint8_t kIdMark = 0xFE;
constexpr std::uint8_t kDataMark = 0xFB;
constexpr std::uint8_t kDeletedMark = 0xF8;
constexpr std::uint8_t kFmMarkClock = 0xC7;
constexpr std::uint8_t kFmIndexClock = 0xD7;

inline std::uint16_t crcCcitt(std::uint16_t crc, std::uint8_t byte) {
  crc ^= static_cast<std::uint16_t>(byte << 8);
  for (int bit = 0; bit < 8; ++bit) {
    crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

class CellWriter {
 public:
  explicit CellWriter(Encoding encoding) : encoding_(encoding) {}

  // A data byte, with the clock cells its encoding gives it.
  void byte(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
      const int data = (value >> bit) & 1;
      const int clock = encoding_ == Encoding::kFm ? 1 : (previous_ == 0 && data == 0);
      cells.push_back(static_cast<std::uint8_t>(clock));
      cells.push_back(static_cast<std::uint8_t>(data));
      previous_ = data;
    }
    crc = crcCcitt(crc, value);
  }

  void bytes(std::uint8_t value, int count) {
    for (int i = 0; i < count; ++i) byte(value);
  }

  // An MFM sync byte: its clock cell between data bits 4 and 3 (C2) or 3 and 2 (A1) left out.
  void mfmSync(std::uint8_t value) {
    byte(value);
    const int missingBit = value == kMfmSyncA1 ? 2 : 3;
    cells[cells.size() - 1 - (2 * missingBit + 1)] = 0;
  }

  // An FM mark: the byte with its own clock pattern.
  void fmMark(std::uint8_t value, std::uint8_t clock) {
    for (int bit = 7; bit >= 0; --bit) {
      cells.push_back(static_cast<std::uint8_t>((clock >> bit) & 1));
      cells.push_back(static_cast<std::uint8_t>((value >> bit) & 1));
    }
    previous_ = value & 1;
    crc = crcCcitt(crc, value);
  }

  // The sync field and mark before a field; the CRC starts over at the mark's sync bytes.
  void mark(std::uint8_t value) {
    const bool fm = encoding_ == Encoding::kFm;
    bytes(kSyncFieldByte, fm ? 6 : 12);
    crc = 0xFFFF;
    if (fm) {
      fmMark(value, value == kIndexMark ? kFmIndexClock : kFmMarkClock);
    } else {
      const std::uint8_t sync = value == kIndexMark ? kMfmSyncC2 : kMfmSyncA1;
      for (int i = 0; i < 3; ++i) mfmSync(sync);
      byte(value);
    }
  }

  void crcBytes(bool wrong) {
    const std::uint16_t value = wrong ? static_cast<std::uint16_t>(~crc) : crc;
    byte(static_cast<std::uint8_t>(value >> 8));
    byte(static_cast<std::uint8_t>(value));
  }

  void gap(int count) { bytes(encoding_ == Encoding::kFm ? kFmGapByte : kMfmGapByte, count); }

  std::vector<std::uint8_t> cells;
  std::uint16_t crc = 0xFFFF;

 private:
  Encoding encoding_;
  int previous_ = 0;
};

// Gaussian noise from a generator whose output every standard library gives alike.
inline double gaussian(std::mt19937& random) {
  const double u1 = (random() + 0.5) / 4294967296.0;
  const double u2 = (random() + 0.5) / 4294967296.0;
  return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

}  // namespace detail

// The cells of revolution k as written: the data byte that revolution k reads wrong flipped, and
// the weak bits drawn from seed and k.
inline TrackCells trackCells(const Track& track, int revolution = 0, std::uint32_t seed = 1) {
  using namespace detail;
  const bool fm = track.encoding == Encoding::kFm;
  CellWriter out(track.encoding);
  TrackCells result;
  out.gap(fm ? 40 : 80);
  out.mark(kIndexMark);
  out.gap(fm ? 26 : 50);
  const int gap2 = fm ? 11 : 22;
  const int gap3 = track.gap3 >= 0 ? track.gap3 : (fm ? 27 : 54);
  const int syncBytes = fm ? 6 : 12;
  const int markBytes = fm ? 1 : 4;
  for (const Sector& sector : track.sectors) {
    if (sector.noId) {
      out.gap(syncBytes + markBytes + 6);
    } else {
      out.mark(kIdMark);
      for (int value : {sector.c, sector.h, sector.r, sector.n}) {
        out.byte(static_cast<std::uint8_t>(value));
      }
      out.crcBytes(false);
    }
    out.gap(gap2);
    const std::size_t size = std::size_t{128} << sector.n;
    if (sector.noData) {
      result.dataCells.push_back(0);
      out.gap(static_cast<int>(syncBytes + markBytes + size + 2));
    } else {
      out.mark(sector.deleted ? kDeletedMark : kDataMark);
      result.dataCells.push_back(out.cells.size());
      Bytes data = sector.data;
      data.resize(size, 0);
      const bool readWrong = revolution < 32 && (sector.badCrcRevolutions >> revolution & 1);
      std::uint16_t crc = out.crc;
      for (std::uint8_t value : data) crc = crcCcitt(crc, value);
      if (readWrong) data[size / 2] ^= 0x10;
      for (std::uint8_t value : data) out.byte(value);
      out.crc = crc;
      out.crcBytes(sector.badDataCrc);
    }
    out.gap(gap3);
  }
  // Gap 4b fills the revolution; a track written too full for it runs on past one revolution.
  const std::size_t length = cellsPerRevolution(track);
  if (out.cells.size() < length) {
    while (out.cells.size() < length) out.gap(1);
    out.cells.resize(length);
  }

  std::mt19937 random(seed * 7919u + static_cast<std::uint32_t>(revolution) * 104729u + 17u);
  for (std::size_t s = 0; s < track.sectors.size(); ++s) {
    const Sector& sector = track.sectors[s];
    if (sector.weakBytes <= 0 || sector.noData) continue;
    const std::size_t from = result.dataCells[s] + 16 * static_cast<std::size_t>(sector.weakFrom);
    const std::size_t to =
        std::min(out.cells.size(), from + 16 * static_cast<std::size_t>(sector.weakBytes));
    for (std::size_t i = from; i < to; ++i) out.cells[i] = random() % 3 == 0;
  }
  result.cells = std::move(out.cells);
  return result;
}

// Packs cells eight to a byte, the first cell in bit 7 (or in bit 0, as HFE stores them).
inline Bytes packCells(const std::vector<std::uint8_t>& cells, bool lowBitFirst = false) {
  Bytes packed((cells.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == 0) continue;
    const int bit = lowBitFirst ? static_cast<int>(i % 8) : 7 - static_cast<int>(i % 8);
    packed[i / 8] = static_cast<std::uint8_t>(packed[i / 8] | 1 << bit);
  }
  return packed;
}

struct FluxOptions {
  int revolutions = 3;
  // The speed of the drive that reads it: a track written at 360 rpm read at 300 comes 1.2 times
  // slower.
  int readRpm = 300;
  double tickNs = 25;
  // Gaussian jitter of every flux transition, σ in ns, drawn from seed.
  double jitterNs = 0;
  std::uint32_t seed = 1;
  // The drive slows steadily by this share of its speed each revolution (negative: speeds up).
  double driftPerRevolution = 0;
  // Where the index lies, in cells of the track as written: revolutions start there, so the
  // sector written across that cell crosses the index.
  std::size_t indexAtCell = 0;
};

// The track read as flux, revolution after revolution, each from the index; the intervals in
// ticks, every revolution's start and its time.
inline FluxTrack trackFlux(const Track& track, const FluxOptions& options) {
  FluxTrack flux;
  flux.tickNs = options.tickNs;
  std::mt19937 random(options.seed);
  const double baseNs = cellNs(track) * track.writtenRpm / options.readRpm;
  double timeNs = 0;
  std::int64_t lastTick = 0;
  for (int k = 0; k < options.revolutions; ++k) {
    const std::vector<std::uint8_t> cells = trackCells(track, k, options.seed).cells;
    const std::size_t n = cells.size();
    flux.revolutionStarts.push_back(flux.intervals.size());
    const double startNs = timeNs;
    for (std::size_t j = 0; j < n; ++j) {
      const double elapsed = k + static_cast<double>(j) / n;
      timeNs += baseNs * (1 + options.driftPerRevolution * elapsed);
      if (cells[(j + options.indexAtCell) % n] == 0) continue;
      const double at = timeNs + options.jitterNs * detail::gaussian(random);
      const std::int64_t tick =
          std::max<std::int64_t>(lastTick + 1, std::llround(at / options.tickNs));
      flux.intervals.push_back(static_cast<std::uint32_t>(tick - lastTick));
      lastTick = tick;
    }
    flux.revolutionNs.push_back(timeNs - startNs);
  }
  return flux;
}

// The cell within the data field of sectors[s] where the index falls for it to cross the index.
inline std::size_t acrossIndexCell(const Track& track, std::size_t s) {
  return trackCells(track).dataCells[s] + 64 * 16;
}

}  // namespace fluxtest
