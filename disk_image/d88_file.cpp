#include "d88_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "paths.h"

namespace {

// Offsets of the reader are 64-bit: an image offset plus a track entry plus the sectors walked
// can exceed what a long holds on Windows.
bool seekTo(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

D88File::~D88File() {
  close();
}

bool D88File::open(const char* path) {
  if (path == nullptr) {
    close();
    imageCount_ = 0;
    mediaType_ = -1;
    return true;
  }
  if (file_ != nullptr) {
    close();
    resetSelection();
    std::fill(std::begin(trackTable_), std::end(trackTable_), 0);
  }
  imageCount_ = 0;
  file_ = openFile(path, "rb");
  if (file_ == nullptr) return false;
  // Reads go through window_ or straight into the caller's buffer; a stdio buffer would only
  // copy every byte once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  // A stream that opens but cannot be read, such as a directory on POSIX systems, is no D88 file.
  std::uint8_t probe = 0;
  if (std::fread(&probe, 1, 1, file_) == 0 && std::ferror(file_) != 0) {
    close();
    return false;
  }

  std::uint8_t header[kImageHeaderSize];
  std::int64_t offset = 0;
  while (imageCount_ < kMaxImages) {
    imageOffsets_[imageCount_] = static_cast<std::int32_t>(offset);
    if (readDirect(offset, header, kImageHeaderSize) < kImageHeaderSize) break;
    const std::int32_t diskSize = readLe32(header + kDiskSizeOffset);
    // A size that cannot hold the image's own header would index the same bytes again.
    if (diskSize < kImageHeaderSize) break;
    ++imageCount_;
    offset += diskSize;
    if (offset > INT32_MAX) break;
  }
  return true;
}

void D88File::close() {
  if (file_ != nullptr) {
    // Nothing was written through this stream, so a failed close loses nothing.
    static_cast<void>(std::fclose(file_));
    file_ = nullptr;
  }
  windowLength_ = 0;
}

void D88File::resetSelection() {
  selectedOffset_ = -1;
  mediaType_ = -1;
  diskSize_ = 0;
  std::memset(diskName_, 0, sizeof diskName_);
}

bool D88File::selectImage(int index) {
  if (file_ == nullptr) return false;
  resetSelection();
  if (index < 0 || index >= imageCount_) return false;
  selectedOffset_ = imageOffsets_[index];
  std::uint8_t header[kImageHeaderSize];
  if (readAt(selectedOffset_, header, kImageHeaderSize) < kImageHeaderSize) return false;
  for (int t = 0; t < kTrackCount; ++t) {
    trackTable_[t] = readLe32(header + kTrackTableOffset + kTrackEntrySize * t);
  }
  mediaType_ = header[kMediaTypeOffset];
  diskSize_ = readLe32(header + kDiskSizeOffset);
  for (int i = 0; i < kDiskNameLength && header[kDiskNameOffset + i] != 0; ++i) {
    diskName_[i] = static_cast<char>(header[kDiskNameOffset + i]);
  }
  return true;
}

void D88File::setSectorRange(int first, int last) {
  firstSector_ = first;
  lastSector_ = last;
}

bool D88File::trackStart(int track, std::int64_t* start) const {
  if (file_ == nullptr || track < 0 || track >= kTrackCount) return false;
  const std::int32_t entry = trackTable_[track];
  if (entry <= 0 || entry > diskSize_) return false;
  *start = std::int64_t{selectedOffset_} + entry;
  return true;
}

int D88File::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxBytes) {
  std::int64_t position = 0;
  if (maxBytes < 0 || !trackStart(track, &position)) return 0;
  for (int i = 0; i < kMaxSectorsPerTrack; ++i) {
    std::uint8_t header[kSectorHeaderSize];
    if (readAt(position, header, kSectorHeaderSize) < kSectorHeaderSize) return 0;
    const int count = readLe16(header + kSectorCountOffset);
    const int dataSize = readLe16(header + kSectorDataSizeOffset);
    // A count of 0 ends the track before the ID is even looked at.
    if (count == 0) return 0;
    position += kSectorHeaderSize;
    if (header[kSectorCOffset] == c && header[kSectorHOffset] == h && header[kSectorROffset] == r &&
        header[kSectorNOffset] == n) {
      return readAt(position, dest, std::min(dataSize, maxBytes));
    }
    position += dataSize;
    if (i == count - 1) return 0;
  }
  return 0;
}

int D88File::readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest,
                         int totalBytes) {
  if (n < 0 || n > kMaxSizeCode || totalBytes <= 0) return 0;
  const int sectorSize = 128 << n;
  int done = 0;
  while (done < totalBytes) {
    const int chunk = std::min(sectorSize, totalBytes - done);
    if (readSector(track, c, h, r, n, dest + done, chunk) < chunk) return done;
    done += chunk;
    // A sector was found, so track, c, h and r are all small here and cannot overflow.
    if (r == lastSector_) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = firstSector_;
    } else {
      ++r;
    }
  }
  return done;
}

int D88File::listSectorIds(int track, std::uint8_t* out, int capacity) {
  std::int64_t position = 0;
  if (!trackStart(track, &position)) return 0;
  int written = 0;
  for (int i = 0; capacity - written >= kSectorIdSize; ++i) {
    std::uint8_t header[kSectorHeaderSize];
    if (readAt(position, header, kSectorHeaderSize) < kSectorHeaderSize) break;
    std::memcpy(out + written, header + kSectorCOffset, kSectorIdSize);
    written += kSectorIdSize;
    position += kSectorHeaderSize + readLe16(header + kSectorDataSizeOffset);
    if (i == readLe16(header + kSectorCountOffset) - 1) break;
  }
  return written;
}

int D88File::readAt(std::int64_t offset, std::uint8_t* dest, int count) {
  if (file_ == nullptr || offset < 0 || count <= 0) return 0;
  if (offset >= windowStart_ && offset + count <= windowStart_ + windowLength_) {
    std::memcpy(dest, window_ + (offset - windowStart_), static_cast<std::size_t>(count));
    return count;
  }
  if (count > kWindowSize) return readDirect(offset, dest, count);
  windowStart_ = offset;
  windowLength_ = readDirect(offset, window_, kWindowSize);
  const int delivered = std::min(count, windowLength_);
  std::memcpy(dest, window_, static_cast<std::size_t>(delivered));
  return delivered;
}

int D88File::readDirect(std::int64_t offset, std::uint8_t* dest, int count) {
  if (!seekTo(file_, offset)) return 0;
  return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(count), file_));
}
