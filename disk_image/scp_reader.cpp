#include "scp_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "flux_builder.h"

namespace {

// Bytes read from the file at once, for the checksum and for flux values.
constexpr std::size_t kChunkBytes = 1 << 16;

// The fields of the file's header.
ScpHeader headerOf(const std::uint8_t* head) {
  ScpHeader header;
  using Fields = ScpFields;
  header.version = Fields::Version::get(head);
  header.diskType = Fields::DiskType::get(head);
  header.revolutions = Fields::Revolutions::get(head);
  header.startTrack = Fields::StartTrack::get(head);
  header.endTrack = Fields::EndTrack::get(head);
  header.flags = Fields::Flags::get(head);
  const int cellWidth = Fields::CellWidth::get(head);
  header.cellBits = cellWidth == 0 ? kScpDefaultCellBits : cellWidth;
  header.heads = Fields::Heads::get(head);
  header.resolution = Fields::Resolution::get(head);
  header.checksum = Fields::Checksum::get(head);
  return header;
}

// The sum of the file's bytes from offset to its end.
std::uint32_t sumFrom(ByteSource& source, std::int64_t offset) {
  std::vector<std::uint8_t> chunk(kChunkBytes);
  std::uint32_t sum = 0;
  for (std::int64_t at = offset; at < source.size();) {
    const std::size_t got = source.readUpTo(at, chunk.data(), chunk.size());
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) sum += chunk[i];
    at += static_cast<std::int64_t>(got);
  }
  return sum;
}

// The track blocks the table names, with their entries, in table order; *even and *odd say
// whether entries of either parity name one.
std::vector<ScpTrackPlace> trackPlaces(ByteSource& source, ReadNotes& notes, bool* even,
                                       bool* odd) {
  using Table = ScpFields::TrackTable;
  // The table is read on its own, from its first entry.
  std::uint8_t table[Table::kEnd - Table::kOffset] = {};
  const std::size_t tableBytes = source.readUpTo(Table::kOffset, table, sizeof table);
  if (tableBytes < sizeof table) notes.add(ReadNote::kTruncated);
  // The table ends where the first track block starts.
  std::int64_t firstBlock = Table::kEnd;
  for (int i = 0; i < kScpTrackEntries; ++i) {
    const std::int64_t offset = Table::Entry::get(table + Table::kEntrySize * i);
    if (offset >= Table::offsetOf(1)) firstBlock = std::min(firstBlock, offset);
  }
  const int entries = static_cast<int>(
      std::min<std::int64_t>((firstBlock - Table::kOffset) / Table::kEntrySize,
                             static_cast<std::int64_t>(tableBytes / Table::kEntrySize)));
  std::vector<ScpTrackPlace> places;
  for (int i = 0; i < entries; ++i) {
    const std::int64_t offset = Table::Entry::get(table + Table::kEntrySize * i);
    if (offset == 0) continue;
    std::uint8_t block[ScpTrackBlock::kHeaderSize];
    if (offset < firstBlock || !source.read(offset, block, sizeof block) ||
        std::memcmp(block, kScpTrackMagic, kScpMagicLength) != 0) {
      notes.add(ReadNote::kBadTrackOffset);
      continue;
    }
    if (ScpTrackBlock::Number::get(block) != i) notes.add(ReadNote::kTrackNumberMismatch);
    ScpTrackPlace place;
    place.entry = i;
    place.offset = offset;
    places.push_back(place);
    *(i % 2 == 0 ? even : odd) = true;
  }
  return places;
}

// Each track's cylinder and head, from its entry.
void numberTracks(int heads, bool even, bool odd, std::vector<ScpTrackPlace>& places,
                  ReadNotes& notes) {
  // A single-sided file should number its tracks cylinder × 2 + head too; some writers number
  // them one after the other, which shows as tracks of both parities.
  const bool consecutive = heads != kScpBothHeads && even && odd;
  if (consecutive) notes.add(ReadNote::kConsecutiveSingleSided);
  for (ScpTrackPlace& place : places) {
    if (consecutive) {
      place.cylinder = place.entry;
      place.head = heads == kScpHead1Only ? 1 : 0;
    } else {
      place.cylinder = place.entry / 2;
      place.head = place.entry % 2;
    }
  }
}

// The revolutions a track block's entries give, but for those that are empty, a first partial
// one and those past kMaxRevolutionsKept.
std::vector<ScpRevolution> revolutionsOf(ByteSource& source, std::int64_t offset,
                                         const ScpHeader& header, ReadNotes& notes) {
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(header.revolutions) *
                                    ScpRevolutionEntry::kSize);
  const std::size_t got =
      source.readUpTo(offset + ScpTrackBlock::kHeaderSize, entries.data(), entries.size());
  if (got < entries.size()) notes.add(ReadNote::kTruncated);
  std::vector<ScpRevolution> revolutions;
  for (std::size_t at = 0; at + ScpRevolutionEntry::kSize <= got; at += ScpRevolutionEntry::kSize) {
    ScpRevolution revolution;
    revolution.indexTicks = ScpRevolutionEntry::IndexTime::get(&entries[at]);
    revolution.fluxCount = ScpRevolutionEntry::FluxCount::get(&entries[at]);
    revolution.dataOffset = ScpRevolutionEntry::DataOffset::get(&entries[at]);
    revolutions.push_back(revolution);
  }
  // Some writers leave empty revolutions at the end.
  while (!revolutions.empty() &&
         (revolutions.back().fluxCount == 0 || revolutions.back().indexTicks == 0)) {
    revolutions.pop_back();
  }
  // A read that did not start at the index begins with a part of a revolution.
  if ((header.flags & kScpFlagIndexCued) == 0 && revolutions.size() > 1) {
    notes.add(ReadNote::kNotIndexCued);
    revolutions.erase(revolutions.begin());
  }
  if (revolutions.size() > static_cast<std::size_t>(kMaxRevolutionsKept)) {
    notes.add(ReadNote::kRevolutionsDropped);
    revolutions.resize(kMaxRevolutionsKept);
  }

  return revolutions;
}

// Room for the intervals the entries claim, as far as the file holds them from the track's
// block at offset on: grown value by value, the list would hold its old and new blocks together,
// half again its size.
std::uint64_t claimedIntervals(const std::vector<ScpRevolution>& revolutions,
                               std::size_t valueBytes, std::int64_t fileSize, std::int64_t offset) {
  std::uint64_t claimed = 0;
  for (const ScpRevolution& revolution : revolutions) claimed += revolution.fluxCount;
  const std::int64_t after = std::max<std::int64_t>(0, fileSize - offset);
  claimed = std::min<std::uint64_t>(
      {claimed, static_cast<std::uint64_t>(after) / valueBytes, kMaxTrackIntervals});
  return claimed;
}

}  // namespace

bool ScpReader::open(ByteSource& source, bool sumChecksum) {
  using Table = ScpFields::TrackTable;
  source_ = &source;
  header_ = ScpHeader();
  notes_ = ReadNotes();
  tracks_.clear();
  std::uint8_t head[kScpHeaderSize];
  if (!source.read(0, head, sizeof head)) return false;
  if (std::memcmp(head, kScpMagic, kScpMagicLength) != 0) return false;
  header_ = headerOf(head);

  if (sumChecksum) {
    const std::uint32_t sum = sumFrom(source, Table::kOffset);
    header_.checksumSummed = true;
    header_.checksumMatches = sum == header_.checksum;
    if (!header_.checksumMatches) notes_.add(ReadNote::kChecksumMismatch);
  }

  bool even = false;
  bool odd = false;
  std::vector<ScpTrackPlace> places = trackPlaces(source, notes_, &even, &odd);
  numberTracks(header_.heads, even, odd, places, notes_);
  tracks_ = places;
  return true;
}

bool ScpReader::openTrack(int cylinder, int head, ScpTrackFlux& flux, ReadNotes& notes) {
  flux = ScpTrackFlux();
  FluxTrack& track = flux.track_;
  track.cylinder = cylinder;
  track.head = head;
  track.tickNs = header_.tickNs();
  const auto place = std::find_if(tracks_.begin(), tracks_.end(), [&](const ScpTrackPlace& p) {
    return p.cylinder == cylinder && p.head == head;
  });
  if (source_ == nullptr || place == tracks_.end()) return false;
  if (header_.cellBits != kScpDefaultCellBits && header_.cellBits != kScpNarrowCellBits) {
    notes.add(ReadNote::kUnsupportedCellWidth);
    return false;
  }
  flux.table_ = revolutionsOf(*source_, place->offset, header_, notes);
  flux.source_ = source_;
  flux.notes_ = &notes;
  flux.blockOffset_ = place->offset;
  flux.valueBytes_ = static_cast<std::size_t>(header_.cellBits / 8);
  flux.overflow_ = std::uint64_t{1} << header_.cellBits;
  track.intervals.reserve(static_cast<std::size_t>(
      claimedIntervals(flux.table_, flux.valueBytes_, source_->size(), place->offset)));
  flux.chunk_.resize(kChunkBytes);
  return true;
}

bool ScpReader::readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes) {
  ScpTrackFlux flux;
  const bool opened = openTrack(cylinder, head, flux, notes);
  track = opened ? flux.readAll() : std::move(flux.track());
  return opened;
}

bool ScpTrackFlux::readOn(int revolutions, std::size_t intervals) {
  auto& starts = track_.revolutionStarts;
  while (!ended_) {
    const std::size_t held = track_.intervals.size();
    if (left_ == 0) {
      // A revolution that held no interval is none, as FluxBuilder::finish leaves it out.
      if (!starts.empty() && starts.back() == held) {
        starts.pop_back();
        track_.revolutionNs.pop_back();
      }
      if (next_ == table_.size()) {
        ended_ = true;
        break;
      }
      if (next_ >= static_cast<std::size_t>(std::max(revolutions, 0)) && held >= intervals) {
        return true;
      }
      if (held >= kMaxTrackIntervals) {
        notes_->add(ReadNote::kIntervalsCapped);
        ended_ = true;
        break;
      }
      const ScpRevolution& revolution = table_[next_++];
      starts.push_back(held);
      track_.revolutionNs.push_back(revolution.indexTicks * track_.tickNs);
      at_ = blockOffset_ + revolution.dataOffset;
      left_ = std::uint64_t{revolution.fluxCount} * valueBytes_;
      continue;
    }
    if (next_ > static_cast<std::size_t>(std::max(revolutions, 0)) && held >= intervals) {
      return true;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left_, chunk_.size()));
    const std::size_t got = source_->readUpTo(at_, chunk_.data(), want);
    if (got < want) {
      notes_->add(ReadNote::kTruncated);
      ended_ = true;
    }
    convert(chunk_.data(), got - got % valueBytes_);
    at_ += static_cast<std::int64_t>(got);
    left_ -= got;
  }
  return false;
}

FluxTrack ScpTrackFlux::readAll() {
  while (readOn(revolutions(), SIZE_MAX)) {
  }
  ReadNotes unused;
  FluxBuilder(track_, notes_ != nullptr ? *notes_ : unused).finish();
  return std::move(track_);
}

void ScpTrackFlux::convert(const std::uint8_t* bytes, std::size_t count) {
  auto& intervals = track_.intervals;
  const std::size_t held = intervals.size();
  const std::size_t values = count / valueBytes_;
  // Nearly every value is a whole interval: they are widened in one pass that the compiler
  // vectorises, and the rare chunk that holds an overflow value or meets the cap is done again
  // value by value. bench/flux_scp.cpp's reader, its pass for the checksum included, takes 0.52
  // ns a value so, against 1.36 with each value put through FluxBuilder.
  if (valueBytes_ == 2 && pending_ == 0 && values <= kMaxTrackIntervals - held) {
    intervals.resize(held + values);
    std::uint32_t* out = intervals.data() + held;
    std::uint32_t zeros = 0;
    for (std::size_t i = 0; i < values; ++i) {
      const std::uint32_t value = static_cast<std::uint32_t>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
      out[i] = value;
      zeros |= static_cast<std::uint32_t>(value == 0);
    }
    if (zeros == 0) return;
    intervals.resize(held);
  }
  convertEach(bytes, count);
}

void ScpTrackFlux::convertEach(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kLongest = UINT32_MAX;
  auto& intervals = track_.intervals;
  for (std::size_t i = 0; i + valueBytes_ <= count; i += valueBytes_) {
    const std::uint32_t value =
        valueBytes_ == 2 ? static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]) : bytes[i];
    // 0 adds a whole range to the next value; a run of them is cut to the longest interval.
    if (value == 0) {
      pending_ = std::min(pending_ + overflow_, kLongest);
      continue;
    }
    if (intervals.size() >= kMaxTrackIntervals) {
      notes_->add(ReadNote::kIntervalsCapped);
      ended_ = true;
      return;
    }
    intervals.push_back(static_cast<std::uint32_t>(std::min(pending_ + value, kLongest)));
    pending_ = 0;
  }
}
