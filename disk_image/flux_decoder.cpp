#include "flux_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Cell counts are worked in 1/256 of a cell.
constexpr int kCellFractionBits = 8;
constexpr std::uint32_t kCellFractionMask = (1u << kCellFractionBits) - 1;
// Ticks × scale >> kScaleShift is cells in 1/256ths; the scale is 2^24 over the cell in ticks.
constexpr int kScaleShift = 16;
constexpr double kScaleNumerator = double(1u << (kScaleShift + kCellFractionBits));
// Intervals whose carry is halved at once; within a block the sum of the last one, at 2^15 times
// the scale, still fits in 32 bits.
constexpr int kClockBlock = 16;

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
constexpr int kBucketShift = 32;
constexpr double kBucketScale = 4294967296.0;
// Intervals up to this many ticks are scaled to buckets without overflow, whatever the tick.
constexpr double kBucketTickLimit = 4294967296.0;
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

// Two bytes at a time: the CRC is linear, so the second byte's step splits into a look-up of its
// own and one of the first's, which this table holds with the first's step; the two look-ups
// do not wait for each other.
constexpr std::array<std::uint16_t, 256> crcPairTable() {
  std::array<std::uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint16_t step = kCrcTable[byte];
    table[byte] = static_cast<std::uint16_t>((step & 0xFF) << 8 ^ kCrcTable[step >> 8]);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcPairTable = crcPairTable();

inline std::uint16_t crcOver(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  for (; i + 2 <= size; i += 2) {
    crc = static_cast<std::uint16_t>(kCrcPairTable[(crc >> 8 ^ bytes[i]) & 0xFF] ^
                                     kCrcTable[(crc ^ bytes[i + 1]) & 0xFF]);
  }
  if (i < size) crc = crcUpdate(crc, bytes[i]);
  return crc;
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
// itself is set between syncs (TrackReader::measureSync).
//
// The carried half is the loop's one serial dependency. Halved at each interval it costs an add,
// a mask and a shift, about 4 cycles; so within a block of kClockBlock intervals the sum is
// instead kept at twice the scale of the one before (interval j in 2^j/256 cell, its scaled
// count shifted by j less), the fraction masked at that scale, and the halvings all made at once
// at the block's end: an add and a mask an interval. With the fields' cells stored (TrackReader)
// the decoder takes 1.5 ns a value so, and 1.9 with the halving at each interval
// (bench/flux_decode.cpp).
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

  // Gives take the cell count of each of the n intervals from at, in turn, until it returns
  // false; returns how many it was given.
  template <typename Take>
  std::size_t run(const std::uint32_t* at, std::size_t n, Take&& take) {
    // The sum of an interval is its count in cells, plus half the last error, plus half a cell (a
    // quarter with the count and a quarter in the carry): its whole part is the rounded count,
    // its fraction less half a cell the error. The quarter is added before the shift, so the
    // carry is the only add on the serial path.
    constexpr std::uint32_t kQuarter = 1u << (kScaleShift + kCellFractionBits - 2);
    const std::uint32_t width = scale;
    const std::uint32_t clamp = clampTicks;
    std::uint32_t carry = phase;
    std::size_t done = 0;
    for (; n - done >= kClockBlock; done += kClockBlock) {
      const std::uint32_t* block = at + done;
#pragma GCC unroll 16
      for (int j = 0; j < kClockBlock; ++j) {
        const std::uint32_t z =
            ((std::min(block[j], clamp) * width + kQuarter) >> (kScaleShift - j)) + carry;
        carry = z & (((kCellFractionMask + 1) << j) - 1);
        if (!take(z >> (kCellFractionBits + j))) {
          phase = carry >> (j + 1);
          return done + j + 1;
        }
      }
      carry >>= kClockBlock;
    }
    for (; done < n; ++done) {
      const std::uint32_t z =
          ((std::min(at[done], clamp) * width + kQuarter) >> kScaleShift) + carry;
      carry = (z & kCellFractionMask) >> 1;
      if (!take(z >> kCellFractionBits)) {
        phase = carry;
        return done + 1;
      }
    }
    phase = carry;
    return done;
  }
};

// Stores the 64 cells of a register, the newest in bit 0, where they lie in a field's cells kept
// as bytes, the first cell in the high bit: the register is shifted to end on a byte and its
// eight bytes stored at once, over the older ones, which it holds too. So each interval costs one
// store, and no branch on where a byte of the field ends.
inline void storeCells(std::uint8_t* at, std::uint64_t cells, unsigned shift) {
  std::uint64_t bytes = cells << shift;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  bytes = __builtin_bswap64(bytes);
#endif
  std::memcpy(at, &bytes, sizeof bytes);
}

// The 16 cells from bit offset within the bytes at at, the first one high: a byte of a field.
inline std::uint8_t fieldByte(const std::uint8_t* at, unsigned offset) {
  const std::uint32_t cells = std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2];
  return dataBits(cells >> (kCellsPerByte / 2 - offset));
}

// Reads the marks and fields of a stream of intervals with one layout and one starting width.
// Between marks only the register of the last cells is kept and matched; in a field its cells
// are also stored as bytes, and the field's bytes taken from them once it holds as many as it
// wants, its CRC worked over them. A byte taken as it ends, with a branch taken about every
// fifth interval in no pattern, kept the clock's blocks from paying: the decoder took 2.3 ns a
// value so with them (bench/flux_decode.cpp).
class TrackReader {
 public:
  TrackReader(const FluxTrack& flux, const Layout& layout, double cellTicks,
              std::vector<DecodedSector>& sectors)
      : intervals_(flux.intervals.data()),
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

  // Gives the sector whose data field is being read the bytes read of it so far.
  void keepPartialField() {
    if (!reading_ || field_ != Field::kData || pending_ == kNone) return;
    takeBytes(std::min<std::size_t>(wanted_, (count_ - markStart_) / kCellsPerByte));
    keepData(sectors_[pending_]);
  }

 private:
  enum class Field : std::uint8_t { kMark, kId, kData };
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // The field's cells are kept from this many bytes before the byte of its first cell, room for
  // the first store, which holds cells from before the field; a store ends this many bytes after
  // the first it writes.
  static constexpr std::uint64_t kCellBytesBefore = sizeof(std::uint64_t);
  static constexpr std::uint64_t kStoreBytesBefore = sizeof(std::uint64_t) - 1;

  // Runs the clock until the cells of a sync and mark appear; returns where to go on.
  std::size_t searchMark(std::size_t i, std::size_t end) {
    std::uint64_t cells = cells_;
    std::uint64_t count = count_;
    const std::uint64_t mask = layout_.markMask;
    const std::uint64_t pattern = layout_.markPattern;
    bool found = false;
    i += clock_.run(intervals_ + i, end - i, [&](std::uint32_t k) {
      cells = cells << k | 1;
      count += k;
      found = (cells & mask) == pattern;
      return !found;
    });
    cells_ = cells;
    count_ = count;
    if (found) startField(i - 1);
    return i;
  }

  // Runs the clock, storing the cells, until the field holds the bytes it wants or the
  // intervals end; returns where to go on.
  std::size_t readField(std::size_t i, std::size_t end) {
    std::uint64_t cells = cells_;
    // The cell the last interval ended on: one less than the cells read.
    std::uint64_t last = count_ - 1;
    const std::uint64_t endLast = endCell_ - 1;
    std::uint8_t* const kept = cellBytes_.data();
    const std::uint64_t storeOrigin = cellOrigin_ + kStoreBytesBefore;
    if (last < endLast) {
      i += clock_.run(intervals_ + i, end - i, [&](std::uint32_t k) {
        cells = cells << k | 1;
        last += k;
        storeCells(kept + ((last >> 3) - storeOrigin), cells, ~last & 7);
        return last < endLast;
      });
    }
    cells_ = cells;
    count_ = last + 1;
    const std::uint64_t count = count_;
    const std::uint64_t endCell = endCell_;
    if (count >= endCell) endOfBytes();
    return i;
  }

  void startField(std::size_t i) {
    measureSync(i);
    reading_ = true;
    field_ = Field::kMark;
    markStart_ = count_ - layout_.markCellsSeen;
    cellOrigin_ = (markStart_ >> 3) - kCellBytesBefore;
    taken_ = 0;
    fieldRevolution_ = revolution_;
    want(1);
    storeCells(cellBytes_.data() + (((count_ - 1) >> 3) - kStoreBytesBefore - cellOrigin_), cells_,
               ~(count_ - 1) & 7);
  }

  // The field is to hold this many bytes from its mark on.
  void want(std::size_t bytes) {
    wanted_ = bytes;
    endCell_ = markStart_ + kCellsPerByte * bytes;
    // Room for the store of the interval that ends the field, which brings up to
    // kMaxCellsPerInterval cells past its end.
    const std::size_t room =
        static_cast<std::size_t>(((endCell_ + kMaxCellsPerInterval) >> 3) - cellOrigin_) +
        sizeof(std::uint64_t);
    if (cellBytes_.size() < room) cellBytes_.resize(room);
    if (bytes_.size() < bytes) bytes_.resize(bytes);
  }

  // Takes the field's bytes up to this one from its cells.
  void takeBytes(std::size_t upTo) {
    for (; taken_ < upTo; ++taken_) {
      const std::uint64_t cell = markStart_ + kCellsPerByte * taken_;
      bytes_[taken_] = fieldByte(cellBytes_.data() + ((cell >> 3) - cellOrigin_), cell & 7);
    }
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

  std::uint16_t crcOfBytes() const { return crcOver(layout_.crcStart, bytes_.data(), taken_); }

  // The field holds the bytes it wanted.
  void endOfBytes() {
    takeBytes(wanted_);
    switch (field_) {
      case Field::kMark:
        takeMark(bytes_[0]);
        return;
      case Field::kId:
        addSector();
        break;
      case Field::kData: {
        DecodedSector& sector = sectors_[pending_];
        keepData(sector);
        sector.dataCrcGood = crcOfBytes() == 0;
        sector.dataCrcRead = true;
        pending_ = kNone;
        break;
      }
    }
    reading_ = false;
  }

  // The data bytes taken so far into the sector, and those of its CRC.
  void keepData(DecodedSector& sector) const {
    const std::size_t read = taken_ > 0 ? taken_ - 1 : 0;
    sector.data.assign(bytes_.begin() + 1, bytes_.begin() + 1 + std::min(read, dataBytes_));
    sector.dataCrc = 0;
    for (std::size_t b = 1 + dataBytes_; b < taken_; ++b) {
      sector.dataCrc = static_cast<std::uint16_t>(sector.dataCrc << 8 | bytes_[b]);
    }
  }

  void takeMark(std::uint8_t mark) {
    if (mark == kIdMark) {
      field_ = Field::kId;
      want(1 + kIdBytes + kCrcBytes);
      return;
    }
    if ((mark != kDataMark && mark != kDeletedDataMark) || pending_ == kNone ||
        markStart_ + layout_.markCellsSeen > pendingUntil_) {
      reading_ = false;
      return;
    }
    field_ = Field::kData;
    DecodedSector& sector = sectors_[pending_];
    sector.hasData = true;
    sector.deleted = mark == kDeletedDataMark;
    dataBytes_ = std::size_t{128} << std::min<int>(sector.n, kMaxSizeCode);
    // The buffers are the reader's, of at most the largest field: a sector keeps only the bytes
    // its field held, so a forged size costs nothing.
    want(1 + dataBytes_ + kCrcBytes);
  }

  void addSector() {
    DecodedSector sector;
    sector.revolution = fieldRevolution_;
    sector.c = bytes_[1];
    sector.h = bytes_[2];
    sector.r = bytes_[3];
    sector.n = bytes_[4];
    sector.idCrcGood = crcOfBytes() == 0;
    sectors_.push_back(std::move(sector));
    pending_ = sectors_.back().idCrcGood ? sectors_.size() - 1 : kNone;
    pendingUntil_ = count_ + layout_.idToDataCells;
  }

  const std::uint32_t* intervals_;
  Layout layout_;
  double cellTicks_;
  std::vector<DecodedSector>& sectors_;
  CellClock clock_;
  // The last 64 cells, the newest in bit 0, and the cells read since the stream began.
  std::uint64_t cells_ = 0;
  std::uint64_t count_ = 0;
  int revolution_ = 0;
  // The field being read: what it is, the cell its mark begins at, the bytes it wants and the
  // cell they end at, its cells as bytes from the byte cellOrigin_ of the cells since the stream
  // began, and its bytes taken from them.
  bool reading_ = false;
  Field field_ = Field::kMark;
  std::uint64_t markStart_ = 0;
  std::size_t wanted_ = 0;
  std::uint64_t endCell_ = 0;
  std::vector<std::uint8_t> cellBytes_;
  std::uint64_t cellOrigin_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::size_t taken_ = 0;
  std::size_t dataBytes_ = 0;
  int fieldRevolution_ = 0;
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
  // The bucket of an interval in fixed point, 2^32 times the buckets a tick spans: intervals
  // past the last bucket are left out before they are scaled.
  std::array<std::uint32_t, kBuckets> histogram{};
  const std::size_t sample = std::min(flux.intervals.size(), kRateSampleIntervals);
  const double bucketsPerTick = flux.tickNs / kBucketNs;
  const double ticksPastLast = std::ceil(kBuckets / bucketsPerTick);
  const std::uint64_t limit = ticksPastLast < kBucketTickLimit
                                  ? static_cast<std::uint64_t>(ticksPastLast)
                                  : static_cast<std::uint64_t>(kBucketTickLimit);
  if (!(bucketsPerTick < kBuckets)) return {};
  const std::uint64_t perTick = static_cast<std::uint64_t>(bucketsPerTick * kBucketScale);
  for (std::size_t i = 0; i < sample; ++i) {
    const std::uint64_t bucket = flux.intervals[i] * perTick >> kBucketShift;
    if (flux.intervals[i] < limit && bucket < kBuckets) ++histogram[bucket];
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
    // The larger of the two ratios orders the rates as the distance of their logarithms does.
    const double distance = std::max(kbps / rate, rate / kbps);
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
      if (mayStop && k + 1 < begins.size()) {
        reader.keepPartialField();
        if (enough(sectors)) {
          track.partial = true;
          return;
        }
      }
    }
    reader.keepPartialField();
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
  return crcOver(crc, data, size);
}
