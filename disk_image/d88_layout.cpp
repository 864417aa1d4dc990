/*
 * Decodes an image header and judges whether raw bytes could start an image; both read through the
 * header's field types, so the caller must supply kImageHeaderSize bytes.
 */
#include "d88_layout.h"

#include <algorithm>

ImageHeader ImageHeader::decode(const std::uint8_t* raw) {
  ImageHeader header;
  for (int i = 0; i < kDiskNameLength && Name::get(raw, i) != 0; ++i) {
    header.name[i] = static_cast<char>(Name::get(raw, i));
  }
  header.writeProtect = WriteProtect::get(raw);
  header.mediaType = MediaType::get(raw);
  header.diskSize = DiskSize::get(raw);
  for (int t = 0; t < kTrackCount; ++t) header.trackTable[t] = TrackTable::get(raw, t);
  return header;
}

bool isKnownMediaType(int mediaType) {
  return mediaType == kMedia2D || mediaType == kMedia2DD || mediaType == kMedia2HD ||
         mediaType == kMedia1D || mediaType == kMedia1DD;
}

bool isPlausibleImageHeader(const std::uint8_t* header) {
  using Table = ImageHeader::TrackTable;
  if (!isKnownMediaType(ImageHeader::MediaType::get(header))) return false;
  const std::int32_t diskSize = ImageHeader::DiskSize::get(header);
  if (diskSize < kImageHeaderSize) return false;
  std::int32_t firstTrack = diskSize;
  for (int t = 0; t < kTrackCount; ++t) {
    // firstTrack is the lowest non-zero entry so far, so the table's end moves down as it is read:
    // once an entry of 0x2A0 is seen, the loop stops at t = 160, whose offset is 0x20 + 4 × 160 =
    // 0x2A0.
    if (Table::offsetOf(t) >= firstTrack) break;
    const std::int32_t entry = Table::get(header, t);
    if (entry < 0 || entry > diskSize) return false;
    if (entry > 0) firstTrack = std::min(firstTrack, entry);
  }
  return true;
}
