#include "d88_from_flux.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <list>
#include <unordered_map>

namespace {

// The most bytes a sector header's data size can say, and the largest disk size.
constexpr std::size_t kMaxSectorDataBytes =
    (std::size_t{1} << (8 * SectorHeader::DataSize::kSize)) - 1;
constexpr std::int64_t kMaxDiskSize = std::numeric_limits<std::int32_t>::max();

std::uint32_t keyOf(const SectorId& id) {
  return static_cast<std::uint32_t>(id.c) << 24 | static_cast<std::uint32_t>(id.h) << 16 |
         static_cast<std::uint32_t>(id.r) << 8 | id.n;
}

// The IDs with a good CRC on the track, each once: those of the first revolution in its order,
// and each one a later revolution finds first right after the ID it followed there.
std::vector<SectorId> sectorOrder(const DecodedTrack& track) {
  std::list<SectorId> order;
  std::unordered_map<std::uint32_t, std::list<SectorId>::iterator> seen;
  int revolution = -1;
  // Where the current revolution stands in the order: the next new ID goes in front of it.
  auto next = order.begin();
  for (const DecodedSector& sector : track.sectors) {
    if (!sector.idCrcGood) continue;
    if (sector.revolution != revolution) {
      revolution = sector.revolution;
      next = order.begin();
    }
    const SectorId id{sector.c, sector.h, sector.r, sector.n};
    const auto found = seen.find(keyOf(id));
    if (found != seen.end()) {
      next = std::next(found->second);
      continue;
    }
    seen.emplace(keyOf(id), order.insert(next, id));
  }
  return {order.begin(), order.end()};
}

// The dump's copy as a D88 sector records it.
D88SectorOut sectorOf(const std::vector<FluxSectorCopy>& copies, const CopyChoice& choice) {
  D88SectorOut out;
  if (choice.chosen < 0) return out;
  const FluxSectorCopy& copy = copies[static_cast<std::size_t>(choice.chosen)];
  out.present = true;
  out.deleted = copy.deleted;
  out.status = copy.state == FluxCopyState::kWhole ||
                       (copy.state == FluxCopyState::kFlagged && copy.dataCrcGood)
                   ? kStatusNormal
                   : kStatusDataCrcError;
  out.data = copy.data;
  return out;
}

class ImageWriter {
 public:
  ImageWriter(std::vector<std::uint8_t>* out, std::int64_t limit)
      : out_(out), start_(out->size()), limit_(limit) {
    out_->resize(start_ + kImageHeaderSize, 0);
  }

  std::int64_t size() const { return static_cast<std::int64_t>(out_->size() - start_); }
  std::uint8_t* header() { return out_->data() + start_; }

  // Room for bytes more in the image.
  bool fits(std::int64_t bytes) const { return size() + bytes <= limit_; }

  void startTrack(int track) { ImageHeader::TrackTable::put(header(), track, size()); }

  void sector(const SectorId& id, int density, int count, const D88SectorOut& sector) {
    SectorHeader fields;
    fields.c = id.c;
    fields.h = id.h;
    fields.r = id.r;
    fields.n = id.n;
    fields.sectorCount = count;
    fields.density = density;
    fields.deletedMark = sector.deleted ? kDeletedDataMark : 0;
    fields.status = sector.status;
    fields.dataSize = static_cast<int>(sector.data.size());
    std::uint8_t bytes[kSectorHeaderSize] = {};
    fields.encode(bytes);
    out_->insert(out_->end(), bytes, bytes + kSectorHeaderSize);
    out_->insert(out_->end(), sector.data.begin(), sector.data.end());
  }

  void undo() { out_->resize(start_); }

 private:
  std::vector<std::uint8_t>* out_;
  std::size_t start_;
  std::int64_t limit_;
};

D88FromFluxResult refuse(ImageWriter& writer, D88FromFluxResult result,
                         D88FromFluxRefusal refusal) {
  writer.undo();
  result.refusal = refusal;
  return result;
}

using TrackSectors = std::vector<std::pair<SectorId, D88SectorOut>>;

// The sectors that the track's image holds, in the track's order: each the chosen copy, as the
// override leaves it; those left out are counted. False when one holds more bytes than a sector
// header can say.
bool chosenSectors(FluxImage& dump, const TrackPlace& place, const DecodedTrack& track,
                   const D88FromFluxOptions& options, D88FromFluxResult* result,
                   TrackSectors* sectors) {
  for (const SectorId& id : sectorOrder(track)) {
    FluxSectorAt at;
    at.place = place;
    at.track = place.cylinder * 2 + place.head;
    at.id = id;
    const std::vector<FluxSectorCopy> copies = dump.copies(place.cylinder, place.head, id);
    at.copies = &copies;
    at.choice = chooseCopy(copies);
    D88SectorOut sector = sectorOf(copies, at.choice);
    if (options.override) options.override(at, &sector);
    if (!sector.present) {
      ++result->leftOut;
      continue;
    }
    if (sector.data.size() > kMaxSectorDataBytes) return false;
    sectors->emplace_back(id, std::move(sector));
  }
  return true;
}

// Writes the track's sectors as track table entry entry; false when they do not fit.
bool writeTrack(ImageWriter& writer, int entry, int density, const TrackSectors& sectors,
                D88FromFluxResult* result) {
  std::int64_t trackBytes = 0;
  for (const auto& [id, sector] : sectors) {
    trackBytes += kSectorHeaderSize + static_cast<std::int64_t>(sector.data.size());
  }
  if (!writer.fits(trackBytes)) return false;
  writer.startTrack(entry);
  for (const auto& [id, sector] : sectors) {
    writer.sector(id, density, static_cast<int>(sectors.size()), sector);
    ++result->sectors;
    if (sector.status != kStatusNormal) ++result->badStatus;
    if (sector.deleted) ++result->deleted;
  }
  ++result->tracks;
  return true;
}

// The image header's name, write protection, media type and size.
void writeHeader(ImageWriter& writer, const D88FromFluxOptions& options,
                 const D88FromFluxResult& result) {
  std::uint8_t* header = writer.header();
  const std::size_t nameBytes = std::min<std::size_t>(options.name.size(), kDiskNameLength);
  for (std::size_t i = 0; i < nameBytes; ++i) {
    ImageHeader::Name::put(header, static_cast<int>(i), static_cast<std::uint8_t>(options.name[i]));
  }
  ImageHeader::WriteProtect::put(header, options.writeProtected ? kWriteProtected : 0);
  ImageHeader::MediaType::put(header, result.mediaType);
  ImageHeader::DiskSize::put(header, result.bytes);
}

}  // namespace

int mediaTypeOfDisk(const FluxDiskShape& shape) {
  const bool oneSide = shape.heads == 1;
  const bool eightyTracks = shape.cylinders > kMost48TpiCylinders;
  // 2HD: 500 kbit/s, 77 or 80 cylinders; D88 knows no single-sided high density.
  if (shape.fastestKbps >= 500) return kMedia2HD;
  // 1DD: one side of 80 cylinders at 250 kbit/s.
  if (oneSide && eightyTracks) return kMedia1DD;
  // 2DD: two sides of 80 cylinders at 250 kbit/s.
  if (eightyTracks) return kMedia2DD;
  // 1D: one side of 40 cylinders, double density at 250 kbit/s (or single density at 125).
  if (oneSide) return kMedia1D;
  // 2D: two sides of 40 cylinders, double density at 250 kbit/s (or single density at 125).
  return kMedia2D;
}

D88FromFluxResult writeD88FromFlux(FluxImage& dump, const D88FromFluxOptions& options,
                                   std::vector<std::uint8_t>* out) {
  D88FromFluxResult result;
  const std::int64_t before = static_cast<std::int64_t>(out->size());
  const std::int64_t limit =
      std::min(kMaxDiskSize, std::min(options.maxBytes, kMaxWalkedBytes) - before);
  if (dump.kind() == ImageKind::kUnknown) {
    result.refusal = D88FromFluxRefusal::kNothingOpen;
    return result;
  }
  if (limit < kImageHeaderSize) {
    result.refusal = D88FromFluxRefusal::kTooLarge;
    return result;
  }
  ImageWriter writer(out, limit);
  FluxDiskShape shape;
  for (const TrackPlace& place : dump.tracks()) {
    const DecodedTrack* track = dump.decoded(place.cylinder, place.head);
    if (track == nullptr) continue;
    const int density = track->encoding == TrackEncoding::kFm ? kSingleDensity : kDoubleDensity;
    TrackSectors sectors;
    const bool sizesFit = chosenSectors(dump, place, *track, options, &result, &sectors);
    const int dataRate = track->dataRateKbps;
    dump.forgetTrack(place.cylinder, place.head);
    if (!sizesFit) return refuse(writer, result, D88FromFluxRefusal::kSectorTooLarge);
    if (sectors.empty()) continue;
    const int entry = place.cylinder * 2 + place.head;
    if (place.cylinder < 0 || place.head < 0 || place.head > 1 || entry >= kTrackCount) {
      result.beyondTable.push_back(place);
      continue;
    }
    // The D88 sector count is 16 bits: past it no header can say how many the track holds.
    if (sectors.size() > static_cast<std::size_t>(kMaxSectorsPerTrack) ||
        !writeTrack(writer, entry, density, sectors, &result)) {
      return refuse(writer, result, D88FromFluxRefusal::kTooLarge);
    }
    shape.cylinders = std::max(shape.cylinders, place.cylinder + 1);
    shape.heads = std::max(shape.heads, place.head + 1);
    shape.fastestKbps = std::max(shape.fastestKbps, dataRate);
  }
  result.mediaType = options.mediaType >= 0 ? options.mediaType : mediaTypeOfDisk(shape);
  result.bytes = writer.size();
  writeHeader(writer, options, result);
  return result;
}
