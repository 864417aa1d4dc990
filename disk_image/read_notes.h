#pragma once

#include <cstdint>

// What a reader of a flux or sector image met and worked round: none of it stops the reading,
// and the upper layers word it. One list for every reader; each note names the kinds it is for.
enum class ReadNote : std::uint8_t {
  // SCP: the header's checksum is not the sum of the bytes after the header.
  kChecksumMismatch,
  // The file ends inside a header, a table, a track or its data: what is there is read.
  kTruncated,
  // SCP, HFE, IMD: a track's offset, or an entry of a table, points outside the file or at no
  // track block; that track is left out.
  kBadTrackOffset,
  // SCP: a track block names another track than its table entry; the entry's number is taken.
  kTrackNumberMismatch,
  // SCP: a single-sided file numbers its tracks one after the other, not by cylinder and head.
  kConsecutiveSingleSided,
  // SCP: the file is not index-cued, so its first, partial revolution is left out.
  kNotIndexCued,
  // More revolutions than a reader keeps (kMaxRevolutionsKept): the later ones are left out.
  kRevolutionsDropped,
  // More flux in a track than a reader keeps (kMaxTrackIntervals): the rest is left out.
  kIntervalsCapped,
  // Intervals of 0 ticks, which the flux cannot hold, were folded into the next.
  kZeroIntervals,
  // SCP: a bit-cell width other than 8 or 16 bits; no flux is read.
  kUnsupportedCellWidth,
  // KryoFlux: an index's stream position does not come after the one before; it is left out.
  kIndexOutOfOrder,
  // KryoFlux: no index at all, so the stream is one revolution of unknown length.
  kNoIndex,
  // KryoFlux: a StreamInfo or StreamEnd block's position is not the stream position counted.
  kStreamPositionMismatch,
  // KryoFlux: StreamEnd reports that the device lost data or saw no index.
  kStreamEndError,
  // KryoFlux: an out-of-band block of a type the format does not define; it is skipped.
  kUnknownBlock,
  // HFE v3: an opcode with a bad argument; it is skipped.
  kBadOpcode,
  // IMD: a sector record type outside 0 to 8, a mode outside 0 to 5, or a size code or size
  // past the largest; the file's tracks end there.
  kBadRecord,
  // IMD: more tracks than the reader indexes (kMaxSectorTracks): the later ones are left out.
  kTracksDropped,
};

// A set of notes.
class ReadNotes {
 public:
  void add(ReadNote note) { bits_ |= bit(note); }
  bool has(ReadNote note) const { return (bits_ & bit(note)) != 0; }
  bool empty() const { return bits_ == 0; }
  void merge(const ReadNotes& other) { bits_ |= other.bits_; }

 private:
  static std::uint32_t bit(ReadNote note) { return std::uint32_t{1} << static_cast<int>(note); }
  std::uint32_t bits_ = 0;
};
