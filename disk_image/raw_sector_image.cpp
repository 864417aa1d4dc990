/*
 * Serves the tracks of a sector image that is recognised by its exact size alone. open matches
 * that size to a known geometry and keeps a pointer to the source, which must outlive the reads.
 * readTrack then works out the track's place from the geometry, reads it whole and makes up the
 * sector IDs and CRC results.
 */
#include "raw_sector_image.h"

#include <cstring>
#include <vector>

namespace {

// Texts that flux tools write, repeated, over a sector they could not read.
struct FillerText {
  const char* text;
};
constexpr FillerText kFillerTexts[] = {
    // Greaseweazle's, for its sector images.
    {"-=[BAD SECTOR]=-"},
};

constexpr RawGeometry kRawGeometries[] = {kRaw2D};

}  // namespace

bool rawGeometryOfSize(std::int64_t size, RawGeometry* geometry) {
  for (const RawGeometry& known : kRawGeometries) {
    if (known.imageBytes() == size) {
      *geometry = known;
      return true;
    }
  }
  return false;
}

bool isFillerSector(const std::uint8_t* data, std::size_t size) {
  for (const FillerText& filler : kFillerTexts) {
    const std::size_t length = std::strlen(filler.text);
    // Also keeps an empty sector from matching, since the loop below would leave all true.
    if (size < length) continue;
    bool all = true;
    for (std::size_t i = 0; i < size && all; ++i) {
      // The text must start at the sector's first byte; its last repeat may be cut short.
      all = data[i] == static_cast<std::uint8_t>(filler.text[i % length]);
    }
    if (all) return true;
  }
  return false;
}

bool RawSectorImage::open(ByteSource& source) {
  // Cleared first, so that after a failed open readTrack returns false instead of reading an
  // earlier source.
  source_ = nullptr;
  if (!rawGeometryOfSize(source.size(), &geometry_)) return false;
  source_ = &source;
  return true;
}

bool RawSectorImage::readTrack(int cylinder, int head, SectorTrack& track, ReadNotes& notes) {
  track = SectorTrack();
  track.cylinder = cylinder;
  track.head = head;
  const RawGeometry& g = geometry_;
  if (source_ == nullptr || cylinder < 0 || cylinder >= g.cylinders || head < 0 ||
      head >= g.heads) {
    return false;
  }
  const std::size_t trackBytes = static_cast<std::size_t>(g.sectors) * g.sectorBytes;
  std::vector<std::uint8_t> bytes(trackBytes);
  // Heads alternate within a cylinder: with 2 heads, cylinder 3 head 1 is track 3 * 2 + 1 = 7,
  // counted from 0.
  const std::int64_t offset =
      (std::int64_t{cylinder} * g.heads + head) * static_cast<std::int64_t>(trackBytes);
  if (!source_->read(offset, bytes.data(), bytes.size())) {
    notes.add(ReadNote::kTruncated);
    return false;
  }
  track.track.encoding = g.encoding;
  track.track.dataRateKbps = g.dataRateKbps;
  track.track.revolutions = 1;
  for (int i = 0; i < g.sectors; ++i) {
    const std::uint8_t* data = &bytes[static_cast<std::size_t>(i) * g.sectorBytes];
    DecodedSector sector;
    sector.c = static_cast<std::uint8_t>(cylinder);
    sector.h = static_cast<std::uint8_t>(head);
    sector.r = static_cast<std::uint8_t>(i + 1);
    sector.n = static_cast<std::uint8_t>(g.sizeCode);
    sector.idCrcGood = true;
    // A filler sector keeps its ID but gets no data, so its text is not passed on as disk content.
    sector.hasData = !isFillerSector(data, static_cast<std::size_t>(g.sectorBytes));
    sector.dataCrcGood = sector.hasData;
    if (sector.hasData) sector.data.assign(data, data + g.sectorBytes);
    track.track.sectors.push_back(std::move(sector));
  }
  return true;
}
