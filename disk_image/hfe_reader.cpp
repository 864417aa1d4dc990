/*
 * Turns one side of an HFE track into flux intervals, as a single revolution. open checks the
 * header and loads the track list, which readTrack uses to find a track; the source must outlive
 * the reader's use, since only its pointer is kept. readTrack gathers the side's bytes from the
 * interleaved blocks and passes them to the version 1 or version 3 feeder. Both go through
 * CellFeed, where a one bit is a transition and a zero bit only lets time pass.
 */
#include "hfe_reader.h"

#include <cstring>

#include "flux_builder.h"
#include "little_endian.h"

namespace {

// Bytes with their bits in the opposite order, by value.
struct ReversedBytes {
  ReversedBytes() {
    for (int byte = 0; byte < 256; ++byte) {
      int out = 0;
      for (int i = 0; i < 8; ++i) out |= ((byte >> i) & 1) << (7 - i);
      table[byte] = static_cast<std::uint8_t>(out);
    }
  }
  std::uint8_t table[256];
};

// The file keeps a byte's first cell in its lowest bit, while CellFeed starts at the highest: 0x01
// becomes 0x80. The table is built once, at the first call.
std::uint8_t reversed(std::uint8_t byte) {
  static const ReversedBytes bytes;
  return bytes.table[byte];
}

// Feeds cells, most significant bit first, to a FluxBuilder.
class CellFeed {
 public:
  CellFeed(FluxBuilder& builder, std::uint32_t cellTicks)
      : builder_(builder), cellTicks_(cellTicks) {}
  void setCellTicks(std::uint32_t ticks) { cellTicks_ = ticks; }
  // Adds the last count bits of bits; false once the track is full.
  bool cells(std::uint8_t bits, int count) {
    // A byte without a transition, as padding and unformatted stretches hold.
    if (bits == 0) {
      // Gives the same time as the loop below: eight empty cells of 20 ticks carry 160 ticks in
      // one step.
      total_ += std::uint64_t{cellTicks_} * count;
      builder_.carry(std::uint64_t{cellTicks_} * count);
      return true;
    }
    // Bits above count are ignored. With cells of one tick, 00101000 puts transitions at ticks 3
    // and 5 and carries the last three ticks on.
    for (int i = count - 1; i >= 0; --i) {
      total_ += cellTicks_;
      if (((bits >> i) & 1) == 0) {
        builder_.carry(cellTicks_);
      } else if (!builder_.add(cellTicks_)) {
        return false;
      }
    }
    return true;
  }
  std::uint64_t totalTicks() const { return total_; }

 private:
  FluxBuilder& builder_;
  std::uint32_t cellTicks_;
  std::uint64_t total_ = 0;
};

// The bytes of head's side of a track of sideBytes bytes from start, gathered from its halves of
// the blocks; fewer when the file ends first.
std::vector<std::uint8_t> sideBytesOf(ByteSource& source, std::int64_t start, std::size_t sideBytes,
                                      int head, ReadNotes& notes) {
  std::vector<std::uint8_t> bytes(sideBytes);
  std::size_t have = 0;
  for (std::int64_t block = start; have < sideBytes; block += kHfeBlockSize) {
    const std::size_t want = std::min<std::size_t>(sideBytes - have, kHfeSideBytes);
    // Each block holds head 0's bytes first and head 1's from kHfeSideBytes on, so the loop steps
    // by whole blocks and reads one half.
    const std::size_t got =
        source.readUpTo(block + std::int64_t{head} * kHfeSideBytes, &bytes[have], want);
    have += got;
    if (got < want) {
      notes.add(ReadNote::kTruncated);
      break;
    }
  }
  // A cut-off track keeps the bytes that were read, without zero padding that would pass for empty
  // cells.
  bytes.resize(have);
  return bytes;
}

// A version 1 track: every bit a cell at the header's bit rate.
void feedCells(const std::vector<std::uint8_t>& bytes, double cellNs, FluxBuilder& builder,
               FluxTrack& track) {
  // One tick is one cell here, so each cell counts 1 and intervals are plain cell counts.
  track.tickNs = cellNs;
  CellFeed feed(builder, 1);
  for (std::uint8_t byte : bytes) {
    if (!feed.cells(reversed(byte), 8)) break;
  }
  // Needs the revolution that readTrack started before the call; nothing here adds the entry. If
  // the track filled early, the time covers only the cells fed.
  track.revolutionNs[0] = static_cast<double>(feed.totalTicks()) * cellNs;
}

// A version 3 track: cells, and opcodes that change the bit rate, skip bits or give weak cells.
void feedOpcodes(const std::vector<std::uint8_t>& bytes, double cellNs, int cylinder, int head,
                 FluxBuilder& builder, FluxTrack& track, ReadNotes& notes) {
  track.tickNs = 1e9 / kHfeV3ClockHz;
  // Rounded to the nearest tick, so 71.7 becomes 72. This rate holds until an opcode sets another.
  CellFeed feed(builder, static_cast<std::uint32_t>(cellNs / track.tickNs + 0.5));
  // Weak cells: random, but the same for the same file.
  std::uint32_t noise = 0x2545F491u + static_cast<std::uint32_t>(cylinder * 2 + head);
  bool going = true;
  for (std::size_t i = 0; i < bytes.size() && going; ++i) {
    const std::uint8_t byte = reversed(bytes[i]);
    // These two take no time and feed no cells; an index opcode does not start another revolution.
    if (byte == kHfeOpNop || byte == kHfeOpSetIndex) continue;
    if (byte == kHfeOpSetBitRate) {
      // An opcode whose operands are cut off ends the track, and what was fed before it stays.
      if (i + 1 >= bytes.size()) break;
      const std::uint8_t ticks = reversed(bytes[++i]);
      // Zero ticks would allow intervals of 0, which FluxTrack rules out, so the former rate
      // stays.
      if (ticks == 0) {
        notes.add(ReadNote::kBadOpcode);
      } else {
        feed.setCellTicks(ticks);
      }
    } else if (byte == kHfeOpSkipBits) {
      if (i + 2 >= bytes.size()) break;
      const int skip = reversed(bytes[i + 1]);
      const std::uint8_t data = reversed(bytes[i + 2]);
      // Both operands are passed over before the check, so a bad skip count is not followed by its
      // data byte being read as an opcode.
      i += 2;
      if (skip <= 0 || skip >= 8) {
        notes.add(ReadNote::kBadOpcode);
      } else {
        // A skip of 3 drops the three highest bits and feeds the low five.
        going = feed.cells(data, 8 - skip);
      }
    } else if (byte == kHfeOpRand) {
      // These shifts never turn a non-zero value into zero, so the sequence cannot get stuck. Its
      // start depends only on cylinder and head.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      going = feed.cells(static_cast<std::uint8_t>(noise), 8);
    } else {
      going = feed.cells(byte, 8);
    }
  }
  // Summed in clock ticks, since the cell length may have changed along the track.
  track.revolutionNs[0] = static_cast<double>(feed.totalTicks()) * track.tickNs;
}

}  // namespace

bool HfeReader::open(ByteSource& source) {
  source_ = &source;
  header_ = HfeHeader();
  notes_ = ReadNotes();
  // Emptied before any check, so that after a failed open readTrack finds no entry and returns
  // false.
  entries_.clear();
  std::uint8_t head[kHfeHeaderSize];
  if (!source.read(0, head, sizeof head)) return false;
  if (std::memcmp(head, kHfeV1Magic, kHfeMagicLength) == 0) {
    header_.version = 1;
  } else if (std::memcmp(head, kHfeV3Magic, kHfeMagicLength) == 0) {
    header_.version = 3;
  } else {
    return false;
  }
  header_.revision = HfeFields::Revision::get(head);
  header_.tracks = HfeFields::Tracks::get(head);
  header_.sides = HfeFields::Sides::get(head);
  header_.encoding = HfeFields::Encoding::get(head);
  header_.bitRateKbps = HfeFields::BitRate::get(head);
  header_.rpm = HfeFields::Rpm::get(head);
  header_.interfaceMode = HfeFields::Interface::get(head);
  header_.trackListBlock = HfeFields::TrackList::get(head);
  // A bit rate of 0 would make readTrack divide by zero.
  if (header_.tracks == 0 || header_.sides < 1 || header_.sides > 2 || header_.bitRateKbps == 0) {
    return false;
  }
  std::vector<std::uint8_t> list(static_cast<std::size_t>(header_.tracks) * HfeTrackEntry::kSize);
  const std::size_t got = source.readUpTo(std::int64_t{header_.trackListBlock} * kHfeBlockSize,
                                          list.data(), list.size());
  if (got < list.size()) notes_.add(ReadNote::kTruncated);
  // Only entries read in full are kept. A list cut off after ten and a half entries gives ten, and
  // readTrack refuses the later cylinders even though header_.tracks counts them.
  for (std::size_t at = 0; at + HfeTrackEntry::kSize <= got; at += HfeTrackEntry::kSize) {
    TrackEntry entry;
    entry.block = HfeTrackEntry::Block::get(&list[at]);
    entry.length = HfeTrackEntry::Length::get(&list[at]);
    entries_.push_back(entry);
  }
  return true;
}

bool HfeReader::readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes) {
  track = FluxTrack();
  track.cylinder = cylinder;
  track.head = head;
  if (source_ == nullptr || cylinder < 0 || head < 0 || head >= header_.sides ||
      static_cast<std::size_t>(cylinder) >= entries_.size()) {
    return false;
  }
  const TrackEntry& entry = entries_[static_cast<std::size_t>(cylinder)];
  const std::int64_t start = std::int64_t{entry.block} * kHfeBlockSize;
  // An empty entry or one starting past the end of the file leaves a note; a cylinder or head out
  // of range returns false without one.
  if (entry.length == 0 || start >= source_->size()) {
    notes.add(ReadNote::kBadTrackOffset);
    return false;
  }
  // The length covers both sides. An entry of 25000 gives 12500 bytes, or 100000 cells, for each;
  // at 250 kbit/s a cell is 2000 ns, so the revolution takes 200 ms.
  const std::size_t sideBytes = static_cast<std::size_t>(entry.length) / 2;
  const std::vector<std::uint8_t> bytes = sideBytesOf(*source_, start, sideBytes, head, notes);
  // One cell, in nanoseconds, at the header's bit rate.
  const double cellNs = 1e6 / (2.0 * header_.bitRateKbps);
  FluxBuilder builder(track, notes);
  // Must precede the feeders, which write this revolution's duration when they end.
  builder.startRevolution(0);
  if (header_.version == 1) {
    feedCells(bytes, cellNs, builder, track);
  } else {
    feedOpcodes(bytes, cellNs, cylinder, head, builder, track, notes);
  }
  builder.finish();
  return true;
}
