#include "scp_reader.h"

#include <algorithm>
#include <cstring>

#include "flux_builder.h"

namespace {

// Bytes read from the file at once, for the checksum and for flux values.
constexpr std::size_t kChunkBytes = 1 << 16;

// One revolution entry of a track block.
struct Revolution {
  std::uint32_t indexTicks = 0;
  std::uint32_t fluxCount = 0;
  std::uint32_t dataOffset = 0;
};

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
std::vector<Revolution> revolutionsOf(ByteSource& source, std::int64_t offset,
                                      const ScpHeader& header, ReadNotes& notes) {
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(header.revolutions) *
                                    ScpRevolutionEntry::kSize);
  const std::size_t got =
      source.readUpTo(offset + ScpTrackBlock::kHeaderSize, entries.data(), entries.size());
  if (got < entries.size()) notes.add(ReadNote::kTruncated);
  std::vector<Revolution> revolutions;
  for (std::size_t at = 0; at + ScpRevolutionEntry::kSize <= got; at += ScpRevolutionEntry::kSize) {
    Revolution revolution;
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
std::uint64_t claimedIntervals(const std::vector<Revolution>& revolutions, std::size_t valueBytes,
                               std::int64_t fileSize, std::int64_t offset) {
  std::uint64_t claimed = 0;
  for (const Revolution& revolution : revolutions) claimed += revolution.fluxCount;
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

bool ScpReader::readTrack(int cylinder, int head, FluxTrack& track, ReadNotes& notes) {
  track = FluxTrack();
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

  const std::vector<Revolution> revolutions =
      revolutionsOf(*source_, place->offset, header_, notes);

  const std::size_t valueBytes = header_.cellBits / 8;
  const std::uint64_t overflow = std::uint64_t{1} << header_.cellBits;
  const std::uint64_t claimed =
      claimedIntervals(revolutions, valueBytes, source_->size(), place->offset);
  track.intervals.reserve(static_cast<std::size_t>(claimed));
  FluxBuilder builder(track, notes);
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (const Revolution& revolution : revolutions) {
    if (builder.full()) {
      notes.add(ReadNote::kIntervalsCapped);
      break;
    }
    builder.startRevolution(revolution.indexTicks * track.tickNs);
    std::int64_t at = place->offset + revolution.dataOffset;
    std::uint64_t left = std::uint64_t{revolution.fluxCount} * valueBytes;
    bool cut = false;
    while (left > 0 && !cut) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      const std::size_t read = source_->readUpTo(at, chunk.data(), want);
      if (read < want) {
        notes.add(ReadNote::kTruncated);
        cut = true;
      }
      for (std::size_t i = 0; i + valueBytes <= read; i += valueBytes) {
        const std::uint32_t value =
            valueBytes == 2 ? static_cast<std::uint32_t>(chunk[i] << 8 | chunk[i + 1]) : chunk[i];
        if (value == 0) {
          builder.carry(overflow);
        } else if (!builder.add(value)) {
          cut = true;
          break;
        }
      }
      at += static_cast<std::int64_t>(read);
      left -= read;
    }
    if (cut) break;
  }
  builder.finish();
  return true;
}
