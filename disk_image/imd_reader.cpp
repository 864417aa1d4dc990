/*
 * Finds the tracks of an IMD file at open and decodes one when asked. open skips the text before
 * the first track, then steps from track to track, because a track's length shows only by going
 * through its maps and records; it keeps each track's place. readTrack looks a place up and goes
 * through that track again, now collecting sectors. Both passes share walkTrack and read through a
 * window that buffers the file, so open has to come before readTrack.
 */
#include "imd_reader.h"

#include <cstring>

#include "little_endian.h"

namespace {

// Bytes of header text looked through for its end mark at most.
constexpr std::size_t kMaxHeaderText = 1 << 16;
// Bytes of the file read at once.
constexpr std::size_t kWindowBytes = 1 << 16;

// Rests on the compressed types having even numbers. The unavailable type is excluded because no
// data byte follows it.
bool isCompressed(std::uint8_t type) {
  return type != kImdRecordUnavailable && type % 2 == 0;
}

bool isDeleted(std::uint8_t type) {
  return type == kImdRecordDeleted || type == kImdRecordDeletedCompressed ||
         type == kImdRecordDeletedError || type == kImdRecordDeletedErrorCompressed;
}

// Rests on the types with a data error being numbered from kImdRecordError up; walkTrack has
// turned away larger unknown types before asking.
bool hasDataError(std::uint8_t type) {
  return type >= kImdRecordError;
}

// The size code of a sector of size bytes: the smallest whose sectors hold it.
std::uint8_t sizeCodeOf(int size) {
  // For 300 bytes, 128 and 256 are too small and 512 holds them, so the code is 2. A size of 0
  // gives 0, and the search stops at 8.
  std::uint8_t n = 0;
  while (n < 8 && (128 << n) < size) ++n;
  return n;
}

// Data rates of the modes, in kbit/s.
constexpr int kModeRates[kImdModes / 2] = {500, 300, 250};

// A track's header and the maps after it: each sector's R, C, H and size in bytes.
struct TrackMaps {
  // Kept raw so that describeTrack can take the cylinder and head from it.
  std::uint8_t head[ImdTrackHeader::kSize] = {};
  int mode = 0;
  int count = 0;
  std::uint8_t sizeCode = 0;
  std::vector<std::uint8_t> numbers;
  std::vector<std::uint8_t> cylinders;
  std::vector<std::uint8_t> heads;
  std::vector<int> sizes;
};

// Reads the header and maps of the track at offset; the offset of its first record, or -1 when
// they are unreadable.
std::int64_t readTrackMaps(ByteSource& source, std::int64_t offset, TrackMaps* maps,
                           ReadNotes& notes) {
  std::uint8_t* head = maps->head;
  if (!source.read(offset, head, ImdTrackHeader::kSize)) {
    notes.add(ReadNote::kTruncated);
    return -1;
  }
  offset += ImdTrackHeader::kSize;
  const int mode = ImdTrackHeader::Mode::get(head);
  const int count = ImdTrackHeader::Count::get(head);
  const std::uint8_t sizeCode = ImdTrackHeader::SizeCode::get(head);
  // The size code becomes a shift count below, so a value that is neither in range nor the size
  // table's marker has to stop here.
  if (mode >= kImdModes || (sizeCode > kImdMaxSizeCode && sizeCode != kImdSizeTable)) {
    notes.add(ReadNote::kBadRecord);
    return -1;
  }
  maps->mode = mode;
  maps->count = count;
  maps->sizeCode = sizeCode;
  std::vector<std::uint8_t>& numbers = maps->numbers;
  std::vector<std::uint8_t>& cylinders = maps->cylinders;
  std::vector<std::uint8_t>& heads = maps->heads;
  std::vector<int>& sizes = maps->sizes;
  numbers.assign(static_cast<std::size_t>(count), 0);
  // Without maps of their own, all sectors take the track's cylinder and head; a map read below
  // overwrites these defaults. A size code of 2 makes every size 128 << 2 = 512.
  cylinders.assign(static_cast<std::size_t>(count), ImdTrackHeader::Cylinder::get(head));
  heads.assign(static_cast<std::size_t>(count), ImdTrackHeader::Head::get(head) & kImdHeadMask);
  sizes.assign(static_cast<std::size_t>(count), sizeCode == kImdSizeTable ? 0 : 128 << sizeCode);
  bool readable = source.read(offset, numbers.data(), numbers.size());
  offset += count;
  // The maps follow each other in a fixed order: numbers, cylinders, heads, sizes. An optional one
  // takes up bytes only when its flag or marker is set, so offset moves only then.
  if (readable && (ImdTrackHeader::Head::get(head) & kImdCylinderMapFlag) != 0) {
    readable = source.read(offset, cylinders.data(), cylinders.size());
    offset += count;
  }
  if (readable && (ImdTrackHeader::Head::get(head) & kImdHeadMapFlag) != 0) {
    readable = source.read(offset, heads.data(), heads.size());
    offset += count;
  }
  if (readable && sizeCode == kImdSizeTable) {
    std::vector<std::uint8_t> table(static_cast<std::size_t>(count) * 2);
    readable = source.read(offset, table.data(), table.size());
    offset += static_cast<std::int64_t>(table.size());
    for (int i = 0; i < count && readable; ++i) {
      // Two bytes for each sector, low byte first: 0x00 0x02 is 512.
      sizes[i] = readLe16(&table[i * 2]);
      if (sizes[i] > kImdLargestSector) {
        notes.add(ReadNote::kBadRecord);
        return -1;
      }
    }
  }
  if (!readable) {
    notes.add(ReadNote::kTruncated);
    return -1;
  }
  return offset;
}

// The track's place and recording, from its header.
void describeTrack(const TrackMaps& maps, SectorTrack* track) {
  track->cylinder = ImdTrackHeader::Cylinder::get(maps.head);
  track->head = ImdTrackHeader::Head::get(maps.head) & kImdHeadMask;
  track->track = DecodedTrack();
  track->track.encoding = maps.mode < kImdModes / 2 ? TrackEncoding::kFm : TrackEncoding::kMfm;
  // The rates repeat for FM and MFM: with six modes, mode 4 is MFM and 4 % 3 = 1 picks 300.
  track->track.dataRateKbps = kModeRates[maps.mode % (kImdModes / 2)];
  track->track.revolutions = 1;
}

}  // namespace

// Emptying the window keeps bytes of an earlier source from answering reads of the new one.
void ImdReader::Window::attach(ByteSource* source) {
  source_ = source;
  start_ = 0;
  length_ = 0;
}

bool ImdReader::Window::read(std::int64_t offset, std::uint8_t* dest, std::size_t count) {
  if (source_ == nullptr) return false;
  // count <= length_ comes first so that length_ - count cannot wrap. With a window of 65536 bytes
  // from 1000, 4 bytes at 66532 are inside (65532 <= 65532), at 66533 they are not.
  const bool inside = offset >= start_ && count <= length_ &&
                      static_cast<std::uint64_t>(offset - start_) <= length_ - count;
  if (!inside) {
    // A read as large as the window goes straight to the source and leaves the window as it was.
    if (count >= kWindowBytes) return source_->read(offset, dest, count);
    bytes_.resize(kWindowBytes);
    start_ = offset;
    length_ = source_->readUpTo(offset, bytes_.data(), bytes_.size());
    // Near the file's end the window fills only in part; that fails the read only if the bytes
    // asked for are not all there.
    if (count > length_) return false;
  }
  // An empty read may come with the null data() of an empty vector, which memcpy must not be
  // given.
  if (count > 0) std::memcpy(dest, bytes_.data() + (offset - start_), count);
  return true;
}

bool ImdReader::open(ByteSource& source) {
  file_.attach(&source);
  notes_ = ReadNotes();
  places_.clear();
  std::vector<std::uint8_t> text(kMaxHeaderText);
  const std::size_t got = file_.readUpTo(0, text.data(), text.size());
  if (got < static_cast<std::size_t>(kImdMagicLength) ||
      std::memcmp(text.data(), kImdMagic, kImdMagicLength) != 0) {
    return false;
  }
  const void* end = std::memchr(text.data(), kImdCommentEnd, got);
  if (end == nullptr) return false;
  const std::size_t length = static_cast<const std::uint8_t*>(end) - text.data();
  std::int64_t offset = static_cast<std::int64_t>(length) + 1;
  while (offset < file_.size()) {
    // Tested only while bytes remain, so a file with exactly kMaxSectorTracks tracks gets no note.
    if (places_.size() >= static_cast<std::size_t>(kMaxSectorTracks)) {
      notes_.add(ReadNote::kTracksDropped);
      break;
    }
    std::uint8_t head[ImdTrackHeader::kSize];
    if (!file_.read(offset, head, sizeof head)) {
      notes_.add(ReadNote::kTruncated);
      break;
    }
    const std::int64_t next = walkTrack(offset, nullptr, notes_);
    // Without this track's end the next one's start is unknown. The tracks found so far stay
    // usable and open still succeeds; the notes tell of the loss.
    if (next < 0) break;
    Place place;
    place.cylinder = ImdTrackHeader::Cylinder::get(head);
    place.head = ImdTrackHeader::Head::get(head) & kImdHeadMask;
    place.offset = offset;
    places_.push_back(place);
    offset = next;
  }
  return true;
}

// Returns the offset after the track's last record. A null track means measuring: nothing is
// collected, and a track cut short gives -1, so open keeps no place for it. With a track given,
// records that end early still return an offset, and the sectors before the cut are kept.
// Unreadable maps or an unknown record type give -1 either way.
std::int64_t ImdReader::walkTrack(std::int64_t offset, SectorTrack* track, ReadNotes& notes) {
  TrackMaps maps;
  offset = readTrackMaps(file_, offset, &maps, notes);
  if (offset < 0) return -1;
  if (track != nullptr) describeTrack(maps, track);
  const int count = maps.count;
  const std::uint8_t sizeCode = maps.sizeCode;
  const std::vector<std::uint8_t>& numbers = maps.numbers;
  const std::vector<std::uint8_t>& cylinders = maps.cylinders;
  const std::vector<std::uint8_t>& heads = maps.heads;
  const std::vector<int>& sizes = maps.sizes;
  for (int i = 0; i < count; ++i) {
    std::uint8_t type = 0;
    if (!file_.read(offset, &type, 1)) {
      notes.add(ReadNote::kTruncated);
      return track != nullptr ? offset : -1;
    }
    ++offset;
    if (type > kImdRecordDeletedErrorCompressed) {
      notes.add(ReadNote::kBadRecord);
      return -1;
    }
    const std::size_t size = static_cast<std::size_t>(sizes[i]);
    DecodedSector sector;
    sector.c = cylinders[i];
    sector.h = heads[i];
    sector.r = numbers[i];
    // A size from the table need not be a power of two, so its code is rounded up.
    sector.n = sizeCode == kImdSizeTable ? sizeCodeOf(sizes[i]) : sizeCode;
    sector.idCrcGood = true;
    sector.hasData = type != kImdRecordUnavailable;
    sector.deleted = isDeleted(type);
    // A sector without data counts as not good here, though no error was recorded.
    sector.dataCrcGood = sector.hasData && !hasDataError(type);
    // One fill byte stands for the whole sector: 512 equal bytes take 2 in the file, type
    // included.
    if (isCompressed(type)) {
      std::uint8_t fill = 0;
      if (!file_.read(offset, &fill, 1)) {
        notes.add(ReadNote::kTruncated);
        return track != nullptr ? offset : -1;
      }
      ++offset;
      if (track != nullptr) sector.data.assign(size, fill);
    } else if (type != kImdRecordUnavailable) {
      // Measuring compares the data's end with the file's size and does not read the data.
      if (track != nullptr) {
        sector.data.resize(size);
        if (!file_.read(offset, sector.data.data(), size)) {
          notes.add(ReadNote::kTruncated);
          return offset;
        }
      } else if (offset + static_cast<std::int64_t>(size) > file_.size()) {
        notes.add(ReadNote::kTruncated);
        return -1;
      }
      offset += static_cast<std::int64_t>(size);
    }
    // Reached only by a sector read whole; one that is cut off is dropped.
    if (track != nullptr) track->track.sectors.push_back(std::move(sector));
  }
  return offset;
}

bool ImdReader::readTrack(int cylinder, int head, SectorTrack& track, ReadNotes& notes) {
  track = SectorTrack();
  track.cylinder = cylinder;
  track.head = head;
  for (const Place& place : places_) {
    // If two tracks share a cylinder and head, the first in the file is the one read.
    if (place.cylinder != cylinder || place.head != head) continue;
    return walkTrack(place.offset, &track, notes) >= 0;
  }
  return false;
}
