#include "image_laying.h"

#include <algorithm>

namespace {

// The bytes a track holds in its image, from its first header to the end of its last sector's
// data, relative to the image's start.
struct Extent {
  int track = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// A laid track: where its bytes stood (begin == end == -1 for a track that is added), and the
// bytes that take their place.
struct Change {
  int track = 0;
  std::int64_t begin = -1;
  std::int64_t end = -1;
  std::vector<std::uint8_t> bytes;
};

// The headers of the track that a search can reach, in track order: a sector count of 0 ends
// every search, so the headers from there on are no sectors of the track. False when the track
// cannot be listed whole.
[[nodiscard]] bool trackHeaders(D88File& file, int track, std::vector<SectorHeader>* headers) {
  int count = file.listSectors(track, headers->data(), static_cast<int>(headers->size()));
  if (count > static_cast<int>(headers->size())) {
    headers->resize(static_cast<std::size_t>(count));
    count = file.listSectors(track, headers->data(), count);
  }
  if (count < 0 || count > static_cast<int>(headers->size())) return false;
  headers->resize(static_cast<std::size_t>(count));
  const auto ended = std::find_if(headers->begin(), headers->end(), [](const SectorHeader& header) {
    return header.sectorCount == 0;
  });
  headers->erase(ended, headers->end());
  return true;
}

// What laying the tracks of an image makes of it, worked out from its headers alone: the
// changes sorted by where they stand, where the first track's bytes start, the new image's
// size, and its header with the track table and disk size as they are to stand.
struct Layout {
  std::vector<Change> changes;
  std::int64_t firstData = 0;
  std::int64_t newSize = 0;
  std::uint8_t header[kImageHeaderSize] = {};
};

// Where every track of the selected image's bytes stand, and where the first of them starts: the
// track table ends there at the latest.
[[nodiscard]] Laying trackExtents(D88File& file, std::int64_t start, std::int32_t size,
                                  std::vector<Extent>* extents, std::int64_t* firstData) {
  *firstData = size;
  std::vector<SectorHeader> headers(64);
  for (int track = 0; track < kTrackCount; ++track) {
    if (!file.hasTrack(track)) continue;
    Extent extent;
    extent.track = track;
    extent.begin = file.trackOffset(track) - start;
    extent.end = extent.begin;
    if (!trackHeaders(file, track, &headers)) return Laying::kCannotRead;
    for (const SectorHeader& header : headers) {
      extent.end = std::max(extent.end, header.dataOffset + header.dataSize - start);
    }
    if (extent.end > size) return Laying::kCannotRead;
    *firstData = std::min(*firstData, extent.begin);
    extents->push_back(extent);
  }
  return Laying::kLaid;
}

// The change that laying one track makes: where its bytes stood, and its sectors' headers and
// data as they are to stand.
[[nodiscard]] Laying trackChange(const LaidTrack& laid, const std::vector<Extent>& extents,
                                 std::int64_t firstData, Change* change) {
  if (laid.track < 0 || laid.track >= kTrackCount) return Laying::kCannotRead;
  if (ImageHeader::TrackTable::offsetOf(laid.track + 1) > firstData) {
    return Laying::kSharedBytes;
  }
  change->track = laid.track;
  for (const Extent& extent : extents) {
    if (extent.track == laid.track) {
      change->begin = extent.begin;
      change->end = extent.end;
    }
  }
  for (const Extent& other : extents) {
    if (other.track == laid.track || change->begin < 0) continue;
    if (other.begin == change->begin || (other.begin < change->end && change->begin < other.end)) {
      return Laying::kSharedBytes;
    }
  }
  if (laid.sectors.size() > static_cast<std::size_t>(kMaxSectorsPerTrack)) {
    return Laying::kTooLarge;
  }
  for (const LaidSector& sector : laid.sectors) {
    if (sector.data.size() > 0xFFFF) return Laying::kTooLarge;
    const std::size_t at = change->bytes.size();
    change->bytes.insert(change->bytes.end(), sector.header, sector.header + kSectorHeaderSize);
    SectorHeader::Count::put(change->bytes.data() + at,
                             static_cast<std::int64_t>(laid.sectors.size()));
    SectorHeader::DataSize::put(change->bytes.data() + at,
                                static_cast<std::int64_t>(sector.data.size()));
    change->bytes.insert(change->bytes.end(), sector.data.begin(), sector.data.end());
  }
  return Laying::kLaid;
}

// The changes of all the laid tracks, sorted by where they stand, and how many bytes the image
// grows by.
[[nodiscard]] Laying trackChanges(const std::vector<LaidTrack>& tracks,
                                  const std::vector<Extent>& extents, std::int64_t firstData,
                                  std::vector<Change>* changes, std::int64_t* grown) {
  *grown = 0;
  for (const LaidTrack& laid : tracks) {
    Change change;
    const Laying laying = trackChange(laid, extents, firstData, &change);
    if (laying != Laying::kLaid) return laying;
    *grown += static_cast<std::int64_t>(change.bytes.size()) - (change.end - change.begin);
    changes->push_back(std::move(change));
  }
  return Laying::kLaid;
}

// Two laid tracks whose old bytes overlap.
[[nodiscard]] bool changesOverlap(const std::vector<Change>& changes) {
  for (std::size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].begin >= 0 && changes[i].begin < changes[i - 1].end) return true;
  }
  return false;
}

// Where a byte of the image that no laid track held stands afterwards.
std::int64_t movedOffset(const std::vector<Change>& changes, std::int64_t offset) {
  std::int64_t shift = 0;
  for (const Change& change : changes) {
    if (change.begin >= 0 && change.end <= offset && change.begin < offset) {
      shift += static_cast<std::int64_t>(change.bytes.size()) - (change.end - change.begin);
    }
  }
  return offset + shift;
}

// The track table: the laid tracks where the laying put them (in their old place moved on by the
// changes before them, or after the image's end), the others moved with their bytes. An entry
// that pointed past the old end must not come to point into the new image. The entries that stand
// where the first track's bytes do are those bytes and are not rewritten: the tracks they name
// must stay where they stood, and no laid track may change or move those bytes.
[[nodiscard]] Laying layTrackTable(D88File& file, std::int32_t size, std::int64_t newSize,
                                   std::int64_t firstData, const std::vector<Change>& changes,
                                   std::uint8_t* header) {
  using Table = ImageHeader::TrackTable;
  std::int64_t newStart[kTrackCount] = {};
  std::int64_t firstChange = newSize;
  for (const Change& change : changes) {
    if (change.begin >= 0) {
      newStart[change.track] = movedOffset(changes, change.begin);
      firstChange = std::min(firstChange, change.begin);
    }
  }
  std::int64_t at = movedOffset(changes, size);
  for (const Change& change : changes) {
    if (change.begin >= 0) continue;
    newStart[change.track] = at;
    at += static_cast<std::int64_t>(change.bytes.size());
  }
  for (int track = 0; track < kTrackCount; ++track) {
    const std::int64_t entryEnd = Table::offsetOf(track + 1);
    const bool inTable = entryEnd <= firstData;
    if (inTable && newStart[track] > 0) {
      Table::put(header, track, newStart[track]);
      continue;
    }
    const std::int64_t old = Table::get(header, track);
    const bool present = file.hasTrack(track);
    if (inTable) {
      if (present) Table::put(header, track, movedOffset(changes, old));
      if (!present && old > 0 && old <= newSize) return Laying::kSharedBytes;
      continue;
    }
    if (firstChange < entryEnd ||
        (present ? movedOffset(changes, old) != old : old > 0 && old <= newSize)) {
      return Laying::kSharedBytes;
    }
  }
  return Laying::kLaid;
}

Laying layOut(D88File& file, int index, const std::vector<LaidTrack>& tracks, Layout* layout) {
  if (!file.selectImage(index)) return Laying::kCannotRead;
  const std::int64_t start = file.imageOffset(index);
  const std::int32_t size = file.diskSize();
  if (size > kMaxLaidImageBytes) return Laying::kTooLarge;
  if (size < kImageHeaderSize ||
      file.readBytes(start, layout->header, kImageHeaderSize) != kImageHeaderSize) {
    return Laying::kCannotRead;
  }
  std::vector<Extent> extents;
  std::int64_t firstData = 0;
  Laying laying = trackExtents(file, start, size, &extents, &firstData);
  if (laying != Laying::kLaid) return laying;
  std::vector<Change>& changes = layout->changes;
  std::int64_t grown = 0;
  laying = trackChanges(tracks, extents, firstData, &changes, &grown);
  if (laying != Laying::kLaid) return laying;
  const std::int64_t newSize = std::int64_t{size} + grown;
  if (newSize > kMaxLaidImageBytes) return Laying::kTooLarge;
  std::sort(changes.begin(), changes.end(),
            [](const Change& a, const Change& b) { return a.begin < b.begin; });
  if (changesOverlap(changes)) return Laying::kSharedBytes;
  laying = layTrackTable(file, size, newSize, firstData, changes, layout->header);
  if (laying != Laying::kLaid) return laying;
  ImageHeader::DiskSize::put(layout->header, newSize);
  layout->firstData = firstData;
  layout->newSize = newSize;
  return Laying::kLaid;
}

}  // namespace

LaidSector newSector(int c, int h, int r, int n, int density, int deletedMark, int status,
                     const std::vector<std::uint8_t>& data) {
  LaidSector sector;
  SectorHeader header;
  header.c = c;
  header.h = h;
  header.r = r;
  header.n = n;
  header.density = density;
  header.deletedMark = deletedMark;
  header.status = status;
  header.encode(sector.header);
  sector.data = data;
  return sector;
}

Laying readTrack(D88File& file, int track, std::vector<LaidSector>* sectors) {
  sectors->clear();
  // Only headers are read until the track is known to lie within an image that may be laid.
  const std::int64_t start = file.selectedImageOffset();
  const std::int64_t end = start + file.diskSize();
  if (start < 0 || file.diskSize() < kImageHeaderSize) return Laying::kCannotRead;
  if (file.diskSize() > kMaxLaidImageBytes) return Laying::kTooLarge;
  std::vector<SectorHeader> headers(64);
  if (!trackHeaders(file, track, &headers)) return Laying::kCannotRead;
  for (const SectorHeader& header : headers) {
    if (header.dataOffset - kSectorHeaderSize < start ||
        header.dataOffset + header.dataSize > end) {
      return Laying::kCannotRead;
    }
  }
  sectors->reserve(headers.size());
  for (const SectorHeader& header : headers) {
    LaidSector& sector = sectors->emplace_back();
    sector.data.resize(static_cast<std::size_t>(header.dataSize));
    if (file.readBytes(header.dataOffset - kSectorHeaderSize, sector.header, kSectorHeaderSize) !=
            kSectorHeaderSize ||
        file.readSectorData(header, sector.data.data(), header.dataSize) != header.dataSize) {
      return Laying::kCannotRead;
    }
  }
  return Laying::kLaid;
}

Laying layImage(D88File& file, int index, const std::vector<LaidTrack>& tracks,
                std::vector<std::uint8_t>* out) {
  Layout layout;
  const Laying laying = layOut(file, index, tracks, &layout);
  if (laying != Laying::kLaid) return laying;
  const std::int64_t start = file.imageOffset(index);
  const std::int32_t size = file.diskSize();
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  if (file.readBytes(start, image.data(), size) != size) return Laying::kCannotRead;
  std::vector<std::uint8_t>& laidImage = *out;
  laidImage.clear();
  laidImage.reserve(static_cast<std::size_t>(layout.newSize));
  std::int64_t from = 0;
  for (const Change& change : layout.changes) {
    if (change.begin < 0) continue;
    laidImage.insert(laidImage.end(), image.begin() + from, image.begin() + change.begin);
    laidImage.insert(laidImage.end(), change.bytes.begin(), change.bytes.end());
    from = change.end;
  }
  laidImage.insert(laidImage.end(), image.begin() + from, image.end());
  for (const Change& change : layout.changes) {
    if (change.begin >= 0) continue;
    laidImage.insert(laidImage.end(), change.bytes.begin(), change.bytes.end());
  }
  for (int track = 0; track < kTrackCount; ++track) {
    if (ImageHeader::TrackTable::offsetOf(track + 1) > layout.firstData) break;
    ImageHeader::TrackTable::put(laidImage.data(), track,
                                 ImageHeader::TrackTable::get(layout.header, track));
  }
  ImageHeader::DiskSize::put(laidImage.data(), layout.newSize);
  return Laying::kLaid;
}

Laying measureLaying(D88File& file, int index, const std::vector<LaidTrack>& tracks,
                     std::int64_t* grown) {
  Layout layout;
  const Laying laying = layOut(file, index, tracks, &layout);
  *grown = laying == Laying::kLaid ? layout.newSize - file.diskSize() : 0;
  return laying;
}
