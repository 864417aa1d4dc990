#include "flux_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The marks that open the fields of the IBM layouts.
constexpr std::uint8_t kIdMark = 0xFE;
constexpr std::uint8_t kDataMark = 0xFB;
constexpr std::uint8_t kDeletedDataMark = 0xF8;

// In MFM three sync bytes A1 come before every ID and data mark, each written without the clock
// cell of its data bit 2: a pattern no run of data writes, so the reader finds the byte boundary
// by it. (The index mark's sync byte C2 lacks another clock cell, and is not looked for.)
constexpr std::uint8_t kMfmSyncByte = 0xA1;
constexpr int kMfmSyncMissingClockBit = 2;
constexpr int kMfmSyncBytes = 3;

// In FM the ID and data marks are written with the clock pattern C7 in place of FF, right after
// a byte 00 of their sync field. (The index mark's clock D7 does not match.)
constexpr std::uint8_t kFmMarkClock = 0xC7;
constexpr std::uint8_t kFmDataClock = 0xFF;
constexpr std::uint8_t kFmSyncByte = 0x00;

// CRC-CCITT, as the IBM layouts compute it over each mark, its sync bytes and its field; the
// field's own two CRC bytes bring it to 0.
constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr std::uint16_t kCrcInit = 0xFFFF;

// A byte is 16 cells: for each bit, from the highest, a clock cell and a data cell.
constexpr int kCellsPerByte = 16;

// The ID field after its mark: C, H, R, N and the CRC.
constexpr int kIdBytes = 4;
constexpr int kCrcBytes = 2;

// Size codes above this one are read as it: 16,384 bytes, more than any track holds.
constexpr int kMaxSizeCode = 7;

// How far after the end of its ID a data mark may start, in bytes: the IBM layouts' gap 2 and
// sync field (22 + 12 in MFM, 11 + 6 in FM) with room for formatters that write them longer.
constexpr int kIdToDataBytesMfm = 60;
constexpr int kIdToDataBytesFm = 30;

// An interval longer than this many cells is a stretch without flux: it counts as this many,
// which keeps every field byte within the 64 cells kept.
constexpr std::uint32_t kMaxCellsPerInterval = 32;

// The most bytes one interval can bring.
constexpr std::size_t kBytesPerInterval = kMaxCellsPerInterval / kCellsPerByte;

// Cell counts are worked in 1/256 of a cell.
constexpr int kCellFractionBits = 8;
constexpr std::uint32_t kCellFractionMask = (1u << kCellFractionBits) - 1;
// Ticks × scale >> kScaleShift is cells in 1/256ths; the scale is 2^24 over the cell in ticks.
constexpr int kScaleShift = 16;
constexpr double kScaleNumerator = double(1u << (kScaleShift + kCellFractionBits));

// Cell widths the decoder works with, in ticks: narrower cells cannot be told apart, and wider
// ones would overflow the scaled arithmetic.
constexpr double kMinCellTicks = 0.5;
constexpr double kMaxCellTicks = 1 << 20;

// A cell width measured over a sync is taken when it lies this close to the one in use: a
// pattern matched by chance in noise must not throw the clock off.
constexpr double kSyncWidthTolerance = 0.2;

// The rate search: a histogram of the intervals of kRateSampleIntervals, in buckets of 50 ns up
// to 16 µs. The shortest interval (2 cells in MFM, 1 in FM) lies between 1 and 12 µs at every
// rate read at 300 or 360 rpm.
constexpr double kBucketNs = 50;
constexpr int kBuckets = 320;
constexpr int kLowestPeakBucket = 20;
constexpr int kHighestPeakBucket = 240;
constexpr int kSmoothingBuckets = 2;
// The shortest interval's peak is the first one that holds this share of the highest peak: few
// tracks have as few short intervals as long ones, and noise never builds a peak this high.
constexpr int kPeakShareDivisor = 16;
constexpr int kMinPeakIntervals = 16;
// MFM has intervals of 3 cells, one and a half times its shortest; FM has none. A share of
// them this large among the shortest says MFM.
constexpr int kMfmMiddleShareDivisor = 16;

constexpr double kNsPerMinute = 60e9;

// Nominal data rates, kbit/s; the reported rate is the nearest to the measured one.
constexpr int kMfmRates[] = {250, 500};
constexpr int kFmRates[] = {125, 250};

constexpr std::uint16_t interleaveCells(std::uint8_t clock, std::uint8_t data) {
  std::uint16_t cells = 0;
  for (int bit = 7; bit >= 0; --bit) {
    cells =
        static_cast<std::uint16_t>(cells << 2 | ((clock >> bit) & 1) << 1 | ((data >> bit) & 1));
  }
  return cells;
}

// MFM writes a clock cell between two data bits 0, and none elsewhere.
constexpr std::uint8_t mfmClock(std::uint8_t data, int previousBit) {
  std::uint8_t clock = 0;
  for (int bit = 7; bit >= 0; --bit) {
    const int current = (data >> bit) & 1;
    if (previousBit == 0 && current == 0) clock = static_cast<std::uint8_t>(clock | 1 << bit);
    previousBit = current;
  }
  return clock;
}

constexpr std::uint16_t kMfmSyncCells = interleaveCells(
    static_cast<std::uint8_t>(mfmClock(kMfmSyncByte, 1) & ~(1 << kMfmSyncMissingClockBit)),
    kMfmSyncByte);
static_assert(kMfmSyncCells == 0x4489, "the MFM sync byte's cells");

constexpr std::uint64_t lowCells(int count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

constexpr std::uint64_t mfmMarkPattern() {
  std::uint64_t pattern = 0;
  for (int i = 0; i < kMfmSyncBytes; ++i) pattern = pattern << kCellsPerByte | kMfmSyncCells;
  return pattern;
}

// In FM the pattern ends one cell past the mark, at the clock cell of the next byte, which is
// always written: so it ends on a flux transition, where the reader looks.
constexpr int kFmMarkCellsSeen = kCellsPerByte + 1;
constexpr std::uint64_t kFmSyncCells = interleaveCells(kFmDataClock, kFmSyncByte);
constexpr std::uint64_t kFmMarkPattern =
    kFmSyncCells << kFmMarkCellsSeen | std::uint64_t{interleaveCells(kFmMarkClock, 0)} << 1 | 1;
// The mark's data cells are left out: they tell the marks apart once the byte is read.
constexpr std::uint64_t kFmMarkMask =
    lowCells(kCellsPerByte) << kFmMarkCellsSeen | std::uint64_t{interleaveCells(0xFF, 0)} << 1 | 1;

constexpr std::array<std::uint16_t, 256> crcTable() {
  std::array<std::uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    std::uint16_t crc = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kCrcPolynomial : crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = crcTable();

constexpr std::uint16_t crcUpdate(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>(crc << 8 ^ kCrcTable[(crc >> 8 ^ byte) & 0xFF]);
}

constexpr std::uint16_t mfmCrcAfterSync() {
  std::uint16_t crc = kCrcInit;
  for (int i = 0; i < kMfmSyncBytes; ++i) crc = crcUpdate(crc, kMfmSyncByte);
  return crc;
}

// The data cells of each byte of cells, from bit 0: four bits. A table, since the loop of shifts
// and masks that gathers them cost a fifth of the decoder's time (bench/flux_decode.cpp).
constexpr std::array<std::uint8_t, 256> dataCellsTable() {
  std::array<std::uint8_t, 256> table{};
  for (int cells = 0; cells < 256; ++cells) {
    for (int bit = 0; bit < 4; ++bit) table[cells] |= ((cells >> (2 * bit)) & 1) << bit;
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kDataCells = dataCellsTable();

// The data bits of the 16 lowest cells: every other cell, from bit 0.
inline std::uint8_t dataBits(std::uint64_t cells) {
  return static_cast<std::uint8_t>(kDataCells[cells & 0xFF] | kDataCells[(cells >> 8) & 0xFF] << 4);
}

inline int popcount64(std::uint64_t x) {
  int count = 0;
  for (; x != 0; x &= x - 1) ++count;
  return count;
}

inline int highestBit(std::uint64_t x) {
  int bit = -1;
  for (; x != 0; x >>= 1) ++bit;
  return bit;
}

// What the reader looks for on a track of one encoding.
struct Layout {
  TrackEncoding encoding;
  // The cells that announce a mark, as the last cells of the register when they match.
  std::uint64_t markMask;
  std::uint64_t markPattern;
  // The cells of the register the pattern covers, and those of the mark byte among them.
  int patternCells;
  int markCellsSeen;
  // The CRC once the sync bytes before the mark are counted.
  std::uint16_t crcStart;
  int idToDataCells;
};

constexpr int kMfmPatternCells = kMfmSyncBytes * kCellsPerByte;
constexpr int kFmPatternCells = kCellsPerByte + kFmMarkCellsSeen;
constexpr int kMfmIdToDataCells = kIdToDataBytesMfm * kCellsPerByte;
constexpr int kFmIdToDataCells = kIdToDataBytesFm * kCellsPerByte;
constexpr Layout kMfmLayout{
    TrackEncoding::kMfm, lowCells(kMfmPatternCells), mfmMarkPattern(), kMfmPatternCells, 0,
    mfmCrcAfterSync(),   kMfmIdToDataCells};
constexpr Layout kFmLayout{TrackEncoding::kFm, kFmMarkMask, kFmMarkPattern,  kFmPatternCells,
                           kFmMarkCellsSeen,   kCrcInit,    kFmIdToDataCells};

// Turns intervals into whole cells, a first-order loop in integers: each interval is scaled to
// cells by the width in use, and half its rounding error carried into the next, so that a flux
// transition pushed late by jitter does not also shorten the next interval's count. The width
// itself is set between syncs (TrackReader::measureSync): the loop's one serial dependency is
// an add, a mask and a shift. The loop alone takes 1.25 ns a value and the decoder about 2, where
// the plain floating-point PLL of bench/flux_decode.cpp takes 17.
struct CellClock {
  // 2^24 over the cell's width in ticks.
  std::uint32_t scale = 0;
  // Intervals longer than this count as kMaxCellsPerInterval cells.
  std::uint32_t clampTicks = 0;
  // Half the last rounding error plus a quarter cell, in 1/256 cell: never negative.
  std::uint32_t phase = 0;

  void setWidth(double cellTicks) {
    scale = static_cast<std::uint32_t>(kScaleNumerator / cellTicks + 0.5);
    clampTicks = static_cast<std::uint32_t>(kMaxCellsPerInterval * cellTicks);
  }

  std::uint32_t step(std::uint32_t ticks) {
    // z is the interval in cells, plus half the last error, plus half a cell (a quarter here and
    // a quarter in phase): its whole part is the rounded count, its fraction less half a cell the
    // error.
    const std::uint32_t z = ((std::min(ticks, clampTicks) * scale) >> kScaleShift) +
                            (1u << (kCellFractionBits - 2)) + phase;
    phase = (z & kCellFractionMask) >> 1;
    return z >> kCellFractionBits;
  }
};

// Reads the marks and fields of a stream of intervals with one layout and one starting width.
class TrackReader {
 public:
  TrackReader(const FluxTrack& flux, const Layout& layout, double cellTicks,
              std::vector<DecodedSector>& sectors)
      : intervals_(flux.intervals.data()),
        size_(flux.intervals.size()),
        layout_(layout),
        cellTicks_(cellTicks),
        sectors_(sectors) {
    clock_.setWidth(cellTicks_);
  }

  // Reads intervals [begin, end), which lie in this revolution.
  void read(std::size_t begin, std::size_t end, int revolution) {
    revolution_ = revolution;
    std::size_t i = begin;
    while (i < end) i = reading_ ? readField(i, end) : searchMark(i, end);
  }

 private:
  enum class Field : std::uint8_t { kMark, kId, kData };
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Runs the clock until the cells of a sync and mark appear; returns where to go on.
  std::size_t searchMark(std::size_t i, std::size_t end) {
    CellClock clock = clock_;
    std::uint64_t cells = cells_;
    std::uint64_t count = count_;
    for (; i < end; ++i) {
      const std::uint32_t k = clock.step(intervals_[i]);
      cells = cells << k | 1;
      count += k;
      if ((cells & layout_.markMask) == layout_.markPattern) {
        clock_ = clock;
        cells_ = cells;
        count_ = count;
        startField(i);
        return i + 1;
      }
    }
    clock_ = clock;
    cells_ = cells;
    count_ = count;
    return i;
  }

  // Runs the clock and takes each byte of the field as its cells come in, until it ends.
  std::size_t readField(std::size_t i, std::size_t end) {
    CellClock clock = clock_;
    std::uint64_t cells = cells_;
    std::uint64_t count = count_;
    for (; i < end; ++i) {
      const std::uint32_t k = clock.step(intervals_[i]);
      cells = cells << k | 1;
      count += k;
      while (count >= byteEnd_) {
        const std::uint8_t byte = dataBits(cells >> (count - byteEnd_));
        byteEnd_ += kCellsPerByte;
        if (!takeByte(byte, i)) {
          reading_ = false;
          clock_ = clock;
          cells_ = cells;
          count_ = count;
          return i + 1;
        }
      }
    }
    clock_ = clock;
    cells_ = cells;
    count_ = count;
    return i;
  }

  void startField(std::size_t i) {
    measureSync(i);
    reading_ = true;
    field_ = Field::kMark;
    markCount_ = count_;
    byteEnd_ = count_ - layout_.markCellsSeen + kCellsPerByte;
    crc_ = layout_.crcStart;
    fieldRevolution_ = revolution_;
  }

  // The sync's cells are known, so the time its intervals took gives the cell's width.
  void measureSync(std::size_t i) {
    const std::uint64_t window = cells_ & lowCells(layout_.patternCells);
    const int spanned = popcount64(window) - 1;
    const int cells = highestBit(window);
    if (spanned <= 0 || cells <= 0 || i + 1 < static_cast<std::size_t>(spanned)) return;
    std::uint64_t ticks = 0;
    for (std::size_t j = i + 1 - spanned; j <= i; ++j) ticks += intervals_[j];
    const double measured = static_cast<double>(ticks) / cells;
    if (std::fabs(measured / cellTicks_ - 1) > kSyncWidthTolerance) return;
    cellTicks_ = measured;
    clock_.setWidth(cellTicks_);
  }

  // Takes one byte of the field, which came with interval i; false once the field is over.
  bool takeByte(std::uint8_t byte, std::size_t i) {
    crc_ = crcUpdate(crc_, byte);
    switch (field_) {
      case Field::kMark:
        return takeMark(byte, i);
      case Field::kId:
        id_[fieldBytes_++] = byte;
        if (fieldBytes_ < kIdBytes + kCrcBytes) return true;
        addSector();
        return false;
      case Field::kData: {
        DecodedSector& sector = sectors_[pending_];
        if (fieldBytes_ < dataBytes_) {
          sector.data.push_back(byte);
        } else {
          sector.dataCrc = static_cast<std::uint16_t>(sector.dataCrc << 8 | byte);
        }
        if (++fieldBytes_ < dataBytes_ + kCrcBytes) return true;
        sector.dataCrcGood = crc_ == 0;
        sector.dataCrcRead = true;
        pending_ = kNone;
        return false;
      }
    }
    return false;
  }

  bool takeMark(std::uint8_t mark, std::size_t i) {
    fieldBytes_ = 0;
    if (mark == kIdMark) {
      field_ = Field::kId;
      return true;
    }
    if ((mark != kDataMark && mark != kDeletedDataMark) || pending_ == kNone ||
        markCount_ > pendingUntil_) {
      return false;
    }
    field_ = Field::kData;
    DecodedSector& sector = sectors_[pending_];
    sector.hasData = true;
    sector.deleted = mark == kDeletedDataMark;
    dataBytes_ = 128 << std::min<int>(sector.n, kMaxSizeCode);
    // What is left of the stream bounds what the field can hold, so a forged size costs nothing.
    sector.data.reserve(std::min<std::size_t>(dataBytes_, kBytesPerInterval * (size_ - i)));
    return true;
  }

  void addSector() {
    DecodedSector sector;
    sector.revolution = fieldRevolution_;
    sector.c = id_[0];
    sector.h = id_[1];
    sector.r = id_[2];
    sector.n = id_[3];
    sector.idCrcGood = crc_ == 0;
    sectors_.push_back(std::move(sector));
    pending_ = sectors_.back().idCrcGood ? sectors_.size() - 1 : kNone;
    pendingUntil_ = count_ + layout_.idToDataCells;
  }

  const std::uint32_t* intervals_;
  std::size_t size_;
  Layout layout_;
  double cellTicks_;
  std::vector<DecodedSector>& sectors_;
  CellClock clock_;
  // The last 64 cells, the newest in bit 0, and the cells read since the stream began.
  std::uint64_t cells_ = 0;
  std::uint64_t count_ = 0;
  int revolution_ = 0;
  // The field being read: what it is, where its next byte ends, its CRC so far.
  bool reading_ = false;
  Field field_ = Field::kMark;
  std::uint64_t markCount_ = 0;
  std::uint64_t byteEnd_ = 0;
  std::uint16_t crc_ = 0;
  int fieldBytes_ = 0;
  int dataBytes_ = 0;
  int fieldRevolution_ = 0;
  std::uint8_t id_[kIdBytes + kCrcBytes] = {};
  // The last ID with a good CRC still waiting for its data mark, until this cell.
  std::size_t pending_ = kNone;
  std::uint64_t pendingUntil_ = 0;
};

// Where each revolution begins; the first from the stream's start. Starts out of order or past
// the end are held to the ones before and to the end.
std::vector<std::size_t> revolutionBegins(const FluxTrack& flux) {
  std::vector<std::size_t> begins;
  if (flux.revolutionStarts.empty()) {
    if (!flux.intervals.empty()) begins.push_back(0);
    return begins;
  }
  std::size_t previous = 0;
  for (std::size_t start : flux.revolutionStarts) {
    previous = begins.empty() ? 0 : std::min(std::max(start, previous), flux.intervals.size());
    begins.push_back(previous);
  }
  return begins;
}

double measuredRpm(const FluxTrack& flux, const std::vector<std::size_t>& begins) {
  double totalNs = 0;
  int measured = 0;
  for (std::size_t k = 0; k < begins.size(); ++k) {
    double ns = k < flux.revolutionNs.size() ? flux.revolutionNs[k] : 0;
    if (!(ns > 0) || !std::isfinite(ns)) {
      const std::size_t end = k + 1 < begins.size() ? begins[k + 1] : flux.intervals.size();
      std::uint64_t ticks = 0;
      for (std::size_t i = begins[k]; i < end; ++i) ticks += flux.intervals[i];
      ns = static_cast<double>(ticks) * flux.tickNs;
    }
    if (ns > 0 && std::isfinite(ns)) {
      totalNs += ns;
      ++measured;
    }
  }
  return measured > 0 && totalNs > 0 ? kNsPerMinute * measured / totalNs : 0;
}

struct RateGuess {
  const Layout* layout = nullptr;
  double cellNs = 0;
};

// The encoding and the cell's width from the histogram of the intervals.
RateGuess guessRate(const FluxTrack& flux) {
  std::array<std::uint32_t, kBuckets> histogram{};
  const std::size_t sample = std::min(flux.intervals.size(), kRateSampleIntervals);
  const double bucketsPerTick = flux.tickNs / kBucketNs;
  for (std::size_t i = 0; i < sample; ++i) {
    const double bucket = flux.intervals[i] * bucketsPerTick;
    if (bucket < kBuckets) ++histogram[static_cast<std::size_t>(bucket)];
  }
  std::array<std::uint32_t, kBuckets> smooth{};
  std::uint32_t highest = 0;
  for (int b = kLowestPeakBucket; b <= kHighestPeakBucket; ++b) {
    for (int d = -kSmoothingBuckets; d <= kSmoothingBuckets; ++d) smooth[b] += histogram[b + d];
    highest = std::max(highest, smooth[b]);
  }
  const std::uint32_t threshold =
      std::max<std::uint32_t>(highest / kPeakShareDivisor, kMinPeakIntervals);
  int peak = kLowestPeakBucket;
  while (peak <= kHighestPeakBucket && smooth[peak] < threshold) ++peak;
  if (peak > kHighestPeakBucket) return {};
  while (peak < kHighestPeakBucket && smooth[peak + 1] >= smooth[peak]) ++peak;

  // The centre of the intervals within a fifth of the peak, then the counts about it.
  const auto countNear = [&](double centreNs, double share, double* meanNs) {
    const int low = std::max(0, static_cast<int>(centreNs * (1 - share) / kBucketNs));
    const int high = std::min(kBuckets - 1, static_cast<int>(centreNs * (1 + share) / kBucketNs));
    std::uint64_t count = 0;
    double sum = 0;
    for (int b = low; b <= high; ++b) {
      count += histogram[b];
      sum += histogram[b] * (b + 0.5) * kBucketNs;
    }
    if (meanNs != nullptr && count > 0) *meanNs = sum / count;
    return count;
  };
  double shortestNs = (peak + 0.5) * kBucketNs;
  const std::uint64_t shortest = countNear(shortestNs, 0.2, &shortestNs);
  const std::uint64_t middle = countNear(shortestNs * 1.5, 0.1, nullptr);
  if (middle * kMfmMiddleShareDivisor >= shortest) return {&kMfmLayout, shortestNs / 2};
  return {&kFmLayout, shortestNs};
}

int nominalRate(TrackEncoding encoding, double cellNs) {
  // A bit is two cells in both encodings.
  const double kbps = 1e6 / (2 * cellNs);
  int best = 0;
  double bestDistance = 0;
  const auto consider = [&](int rate) {
    const double distance = std::fabs(std::log(kbps / rate));
    if (best == 0 || distance < bestDistance) {
      best = rate;
      bestDistance = distance;
    }
  };
  if (encoding == TrackEncoding::kMfm) {
    for (int rate : kMfmRates) consider(rate);
  } else {
    for (int rate : kFmRates) consider(rate);
  }
  return best;
}

int goodIds(const std::vector<DecodedSector>& sectors) {
  return static_cast<int>(
      std::count_if(sectors.begin(), sectors.end(), [](const auto& s) { return s.idCrcGood; }));
}

}  // namespace

DecodedTrack decodeTrack(const FluxTrack& flux) {
  return decodeTrack(flux, nullptr);
}

DecodedTrack decodeTrack(const FluxTrack& flux,
                         const std::function<bool(const std::vector<DecodedSector>&)>& enough) {
  DecodedTrack track;
  if (!(flux.tickNs > 0) || !std::isfinite(flux.tickNs)) return track;
  const std::vector<std::size_t> begins = revolutionBegins(flux);
  track.revolutions = static_cast<int>(begins.size());
  track.rpm = measuredRpm(flux, begins);

  const RateGuess guess = guessRate(flux);
  if (guess.layout == nullptr) return track;
  const auto decodeWith = [&](const Layout& layout, double cellNs,
                              std::vector<DecodedSector>& sectors, bool mayStop) {
    const double cellTicks = cellNs / flux.tickNs;
    if (!(cellTicks >= kMinCellTicks && cellTicks <= kMaxCellTicks)) return;
    TrackReader reader(flux, layout, cellTicks, sectors);
    for (std::size_t k = 0; k < begins.size(); ++k) {
      const std::size_t end = k + 1 < begins.size() ? begins[k + 1] : flux.intervals.size();
      reader.read(begins[k], end, static_cast<int>(k));
      if (mayStop && k + 1 < begins.size() && enough(sectors)) {
        track.partial = true;
        return;
      }
    }
  };
  decodeWith(*guess.layout, guess.cellNs, track.sectors, static_cast<bool>(enough));
  const Layout* layout = guess.layout;
  double cellNs = guess.cellNs;
  if (!track.partial && goodIds(track.sectors) == 0) {
    // The histogram can mistake one encoding for the other on a track of odd data; the other
    // reading of the same shortest interval is tried, and kept if it finds more.
    const bool wasMfm = guess.layout->encoding == TrackEncoding::kMfm;
    const Layout& other = wasMfm ? kFmLayout : kMfmLayout;
    const double otherCellNs = wasMfm ? guess.cellNs * 2 : guess.cellNs / 2;
    std::vector<DecodedSector> sectors;
    decodeWith(other, otherCellNs, sectors, false);
    if (goodIds(sectors) > 0 || sectors.size() > track.sectors.size()) {
      track.sectors = std::move(sectors);
      layout = &other;
      cellNs = otherCellNs;
    }
  }
  if (track.sectors.empty()) return track;
  track.encoding = layout->encoding;
  track.dataRateKbps = nominalRate(layout->encoding, cellNs);
  return track;
}

std::uint16_t dataFieldCrc(TrackEncoding encoding, bool deleted, const std::uint8_t* data,
                           std::size_t size) {
  std::uint16_t crc = encoding == TrackEncoding::kFm ? kCrcInit : mfmCrcAfterSync();
  crc = crcUpdate(crc, deleted ? kDeletedDataMark : kDataMark);
  for (std::size_t i = 0; i < size; ++i) crc = crcUpdate(crc, data[i]);
  return crc;
}
