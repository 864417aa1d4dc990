#include "d88_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "paths.h"
#include "track_walks.h"

namespace {

// Reads count bytes at offset of a file that can be seeked; returns the bytes read. On POSIX one
// pread in place of a seek and a read: the stream is unbuffered, so stdio holds nothing of it.
int readFileAt(std::FILE* file, std::int64_t offset, std::uint8_t* dest, int count) {
#ifdef _WIN32
  if (!seekFile(file, offset)) return 0;
  return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(count), file));
#else
  int done = 0;
  while (done < count) {
    const ssize_t got = pread(fileno(file), dest + done, static_cast<std::size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<int>(got);
  }
  return done;
#endif
}

// The size of a file that can be seeked; false for a pipe or a terminal, which cannot. *exact
// says that the file holds just that many bytes, as a regular file does. A device may say 0, and
// so do the files of /proc, which hold more: a size of 0 is not taken as exact, and reads past it
// still look.
bool sizeOf(std::FILE* file, std::int64_t* size, bool* exact) {
  *exact = false;
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return false;
  const std::int64_t end = _ftelli64(file);
#else
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    *size = status.st_size;
    *exact = true;
    return true;
  }
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const std::int64_t end = ftello(file);
#endif
  if (end < 0) return false;
  *size = end;
  return true;
}

// fread that goes on after a signal interrupted a read of a pipe: only the end of the stream or
// a real error stops it short.
std::size_t readFully(std::FILE* file, std::uint8_t* dest, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    got += std::fread(dest + got, 1, count - got, file);
    if (got == count || std::feof(file) != 0 || errno != EINTR) break;
    std::clearerr(file);
  }
  return got;
}

// Bytes of a stream read at once while it is taken into memory.
constexpr std::size_t kStreamChunk = 1 << 20;

SectorHeader decodeSectorHeader(const std::uint8_t* raw, std::int64_t dataOffset) {
  SectorHeader header;
  header.c = raw[kSectorCOffset];
  header.h = raw[kSectorHOffset];
  header.r = raw[kSectorROffset];
  header.n = raw[kSectorNOffset];
  header.sectorCount = readLe16(raw + kSectorCountOffset);
  header.density = raw[kSectorDensityOffset];
  header.deletedMark = raw[kSectorDeletedOffset];
  header.status = raw[kSectorStatusOffset];
  header.dataSize = readLe16(raw + kSectorDataSizeOffset);
  header.dataOffset = dataOffset;
  return header;
}

}  // namespace

D88File::D88File() : trackWalks_(new TrackWalks) {}

std::uint8_t* D88File::window() {
  if (window_ == nullptr) window_.reset(new std::uint8_t[kWindowSize]);
  return window_.get();
}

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
  reset();
  return adopt(openInput(path));
}

bool D88File::adopt(std::FILE* file) {
  if (file == nullptr) {
    openError_ = errno;
    return false;
  }
  reset();
  file_ = file;
  // Reads go through window_ or straight into the caller's buffer; a stdio buffer would only
  // copy every byte once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  // A stream that opens but cannot be read, such as a directory on POSIX systems, is no D88 file.
  std::uint8_t probe = 0;
  const std::size_t probed = readFully(file_, &probe, 1);
  if (probed == 0 && std::ferror(file_) != 0) {
    openError_ = errno;
    close();
    return false;
  }
  if (sizeOf(file_, &fileSize_, &sizeIsExact_)) {
    index();
    return true;
  }
  // A pipe or a terminal: what the probe took is the stream's first byte.
  streamed_ = true;
  stream_.assign(&probe, &probe + probed);
  streamHeld_ = static_cast<std::int64_t>(probed);
  streamDone_ = probed == 0;
  index();
  fillStream(indexEndOffset_);
  if (countWholeStreams_) {
    fillStream(indexEndOffset_ + kImageHeaderSize);
    // The rest is counted, not kept, and only so far: an endless stream must not hold us.
    std::int64_t counted = streamHeld_;
    const std::int64_t countLimit = std::max(counted, indexEndOffset_ + kStreamCountBytes);
    std::uint8_t rest[64 * 1024];
    while (!streamDone_ && counted < countLimit) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::int64_t>(sizeof rest, countLimit - counted));
      const std::size_t got = readFully(file_, rest, want);
      counted += static_cast<std::int64_t>(got);
      if (got < want) streamDone_ = true;
    }
    if (!streamDone_ && readFully(file_, rest, 1) == 1) {
      sizeIsLowerBound_ = true;
      ++counted;
    }
    fileSize_ = counted;
  } else {
    fileSize_ = streamHeld_;
  }
  return true;
}

void D88File::index() {
  std::uint8_t header[kImageHeaderSize];
  std::int64_t offset = 0;
  indexEnd_ = IndexEnd::kImageLimit;
  while (imageCount_ < kMaxImages) {
    imageOffsets_[imageCount_] = static_cast<std::int32_t>(offset);
    if (readDirect(offset, header, kImageHeaderSize) < kImageHeaderSize) {
      indexEnd_ = IndexEnd::kEndOfFile;
      break;
    }
    const std::int32_t diskSize = readLe32(header + kDiskSizeOffset);
    // A size that cannot hold the image's own header would index the same bytes again.
    if (diskSize < kImageHeaderSize) {
      indexEnd_ = IndexEnd::kBadDiskSize;
      badDiskSize_ = diskSize;
      break;
    }
    ++imageCount_;
    offset += diskSize;
    if (offset > INT32_MAX) {
      indexEnd_ = IndexEnd::kOffsetLimit;
      break;
    }
  }
  indexEndOffset_ = offset;
}

void D88File::reset() {
  close();
  trackWalks_->clear();
  searchedStart_ = -1;
  std::vector<SectorHeader>().swap(searched_);
  openError_ = 0;
  sizeIsLowerBound_ = false;
  spoolError_ = 0;
  imageCount_ = 0;
  indexEnd_ = IndexEnd::kEndOfFile;
  indexEndOffset_ = 0;
  fileSize_ = 0;
  sizeIsExact_ = false;
  badDiskSize_ = 0;
  std::fill(std::begin(imageOffsets_), std::end(imageOffsets_), 0);
  std::fill(std::begin(trackTable_), std::end(trackTable_), 0);
  resetSelection();
  selectedOffset_ = 0;
  windowStart_ = 0;
  imageStart_ = 0;
}

std::int64_t D88File::imageOffset(int index) const {
  return index >= 0 && index < imageCount_ ? imageOffsets_[index] : 0;
}

void D88File::close() {
  if (file_ != nullptr) {
    // Nothing was written through this stream, so a failed close loses nothing.
    static_cast<void>(std::fclose(file_));
    file_ = nullptr;
  }
  streamed_ = false;
  std::vector<std::uint8_t>().swap(stream_);
  if (spool_ != nullptr) {
    // Only this process ever reads the temporary file: its close loses nothing.
    static_cast<void>(std::fclose(spool_));
    spool_ = nullptr;
  }
  streamHeld_ = 0;
  streamDone_ = false;
  windowLength_ = 0;
  window_.reset();
  imageLength_ = 0;
}

void D88File::resetSelection() {
  selectedOffset_ = -1;
  imageLength_ = 0;
  mediaType_ = -1;
  writeProtect_ = 0;
  diskSize_ = 0;
  std::memset(diskName_, 0, sizeof diskName_);
}

bool D88File::selectImage(int index) {
  if (file_ == nullptr) return false;
  resetSelection();
  if (index < 0 || index >= imageCount_) return false;
  selectedOffset_ = imageOffsets_[index];
  // The index already knows where the image ends: where the next one starts.
  const std::int64_t end = index + 1 < imageCount_ ? imageOffsets_[index + 1] : indexEndOffset_;
  const std::int64_t stored = std::min(end, fileSize_) - selectedOffset_;
  if (stored > 0 && end - selectedOffset_ <= wholeImageLimit_) {
    if (stored > imageCapacity_) {
      // Left uninitialised: the read fills what is used.
      image_.reset(new std::uint8_t[static_cast<std::size_t>(stored)]);
      imageCapacity_ = stored;
    }
    imageStart_ = selectedOffset_;
    imageLength_ = readDirect(imageStart_, image_.get(), static_cast<int>(stored));
  }
  std::uint8_t header[kImageHeaderSize];
  const std::int64_t headerStart = selectedOffset_;
  const bool inWindow =
      headerStart >= windowStart_ && headerStart + kImageHeaderSize <= windowStart_ + windowLength_;
  const bool inImage = imageLength_ >= kImageHeaderSize && imageStart_ == selectedOffset_;
  if (!inWindow && !inImage) {
    // A short window: the header and, as images are laid out, the first sector of track 0,
    // which is all that recognising the disk reads. Its planned tracks lie further on.
    windowStart_ = selectedOffset_;
    windowLength_ = readDirect(selectedOffset_, window(), kSelectWindowSize);
  }
  if (readAt(selectedOffset_, header, kImageHeaderSize) < kImageHeaderSize) return false;
  for (int t = 0; t < kTrackCount; ++t) {
    trackTable_[t] = readLe32(header + kTrackTableOffset + kTrackEntrySize * t);
  }
  mediaType_ = header[kMediaTypeOffset];
  writeProtect_ = header[kWriteProtectOffset];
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

std::int64_t D88File::trackOffset(int track) const {
  std::int64_t start = 0;
  return trackStart(track, &start) ? start : -1;
}

bool D88File::hasTrack(int track) const {
  std::int64_t start = 0;
  return trackStart(track, &start);
}

template <typename Visit>
bool D88File::walkFrom(std::int64_t position, Visit visit, int limit, int first) {
  // An image read whole is walked in place, its bounds read once: no visit selects another.
  const std::uint8_t* const image = image_.get();
  const std::int64_t imageStart = imageStart_;
  const std::int64_t lastHeader = std::int64_t{imageLength_} - kSectorHeaderSize;
  for (int i = first; i < kMaxSectorsPerTrack; ++i) {
    if (i == limit) return false;
    std::uint8_t scratch[kSectorHeaderSize];
    std::int64_t held = 0;
    const std::int64_t inImage = position - imageStart;
    const std::uint8_t* raw = inImage >= 0 && inImage <= lastHeader
                                  ? image + inImage
                                  : headerBytes(position, scratch, &held);
    if (raw == nullptr) return true;
    const SectorHeader header = decodeSectorHeader(raw, position + kSectorHeaderSize);
    if (!visit(header)) return true;
    position = header.dataOffset + header.dataSize;
    // The count is taken afresh from each header; only an exact match ends the track.
    if (i == header.sectorCount - 1) return true;
  }
  return true;
}

int D88File::rememberedWalk(std::int64_t start) {
  const int known = trackWalks_->find(start);
  if (known >= 0) return known;
  // The bytes that the last header stood in, in the whole image or the window, are looked in
  // first: a long walk takes most of its headers from them.
  const std::uint8_t* held = nullptr;
  std::int64_t heldStart = 0;
  std::int64_t heldEnd = 0;
  const auto read = [&](std::int64_t position, std::uint8_t* scratch, std::int64_t* bytes) {
    if (position >= heldStart && position + kSectorHeaderSize <= heldEnd) {
      *bytes = heldEnd - position;
      return held + (position - heldStart);
    }
    const std::uint8_t* raw = headerBytes(position, scratch, bytes);
    // Bytes read into scratch may have moved the window: nothing is held then.
    const bool inPlace = raw != nullptr && raw != scratch;
    held = inPlace ? raw : nullptr;
    heldStart = position;
    heldEnd = inPlace ? position + *bytes : position;
    return raw;
  };
  return trackWalks_->walk(start, read);
}

bool D88File::findSector(int track, int c, int h, int r, int n, SectorHeader* found) {
  std::int64_t start = 0;
  // No header records an ID byte outside 0 to 255.
  if (!trackStart(track, &start) || ((c | h | r | n) & ~0xFF) != 0) return false;
  int walk = trackWalks_->find(start);
  if (walk < 0) {
    if (start != searchedStart_) {
      searched_.clear();
      // Room for a whole search at once, made for the first one.
      searched_.reserve(kRememberAfter);
      searchedStart_ = start;
      searchedNext_ = start;
      searchedEnded_ = false;
    }
    for (const SectorHeader& header : searched_) {
      // A count of 0 ends the track before the ID is even looked at.
      if (header.sectorCount == 0) return false;
      if (header.c == c && header.h == h && header.r == r && header.n == n) {
        *found = header;
        return true;
      }
    }
    // The walk goes on only as far as this search needs, so no byte is read that it does not need.
    if (!searchedEnded_) {
      bool matched = false;
      bool stopped = false;
      bool last = false;
      const bool ended = walkFrom(
          searchedNext_,
          [&](const SectorHeader& header) {
            searched_.push_back(header);
            searchedNext_ = header.dataOffset + header.dataSize;
            last = static_cast<int>(searched_.size()) == header.sectorCount;
            if (header.sectorCount == 0) {
              stopped = true;
            } else if (header.c == c && header.h == h && header.r == r && header.n == n) {
              *found = header;
              matched = true;
            }
            return !matched && !stopped;
          },
          kRememberAfter, static_cast<int>(searched_.size()));
      // No search goes past a count of 0; a match ends the walk only on the track's last header.
      searchedEnded_ = matched || stopped ? stopped || last : ended;
      if (matched || stopped) return matched;
    }
    if (searchedEnded_) return false;
    walk = rememberedWalk(start);
  }
  return trackWalks_->findSector(walk, c, h, r, n, found);
}

int D88File::readSectorData(const SectorHeader& sector, std::uint8_t* dest, int maxBytes) {
  if (maxBytes <= 0) return 0;
  return readAt(sector.dataOffset, dest, std::min(sector.dataSize, maxBytes));
}

int D88File::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxBytes) {
  SectorHeader sector;
  if (maxBytes < 0 || !findSector(track, c, h, r, n, &sector)) return 0;
  return readSectorData(sector, dest, maxBytes);
}

RunPosition D88File::nextInRun(RunPosition position) const {
  // The run stood on a found sector, so track, c, h and r are all small and cannot overflow.
  if (position.r != lastSector_) {
    ++position.r;
    return position;
  }
  ++position.track;
  if (position.h == 0) {
    position.h = 1;
  } else {
    position.h = 0;
    ++position.c;
  }
  position.r = firstSector_;
  return position;
}

int D88File::readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest,
                         int totalBytes) {
  if (n < 0 || n > kMaxSizeCode || totalBytes <= 0) return 0;
  const int sectorSize = 128 << n;
  RunPosition at{track, c, h, r};
  int done = 0;
  while (done < totalBytes) {
    const int chunk = std::min(sectorSize, totalBytes - done);
    SectorHeader sector;
    if (!findSector(at.track, at.c, at.h, at.r, n, &sector)) return done;
    if (readSectorData(sector, dest + done, chunk) < chunk) return done;
    done += chunk;
    at = nextInRun(at);
  }
  return done;
}

template <typename Visit>
void D88File::walkTrack(int track, Visit visit, int* remembered) {
  std::int64_t start = 0;
  if (!trackStart(track, &start)) return;
  int walk = trackWalks_->find(start);
  if (walk < 0) {
    // Short tracks, the usual ones, are walked in place; a long one is walked once and kept.
    int seen = 0;
    const bool ended = walkFrom(
        start,
        [&](const SectorHeader& header) {
          ++seen;
          return visit(header);
        },
        kRememberAfter);
    if (ended) return;
    walk = rememberedWalk(start);
    if (remembered != nullptr) *remembered = walk;
    int skipped = 0;
    trackWalks_->forEach(
        walk, [&](const SectorHeader& header) { return ++skipped <= seen || visit(header); });
    return;
  }
  if (remembered != nullptr) *remembered = walk;
  trackWalks_->forEach(walk, visit);
}

int D88File::listSectors(int track, SectorHeader* out, int capacity) {
  // Past what is kept, only the count is needed, and a remembered walk knows it.
  int count = 0;
  int remembered = -1;
  if (capacity <= 0) {
    // Counting alone: no header is kept, so none is decoded beyond what the walk itself reads.
    walkTrack(
        track,
        [&](const SectorHeader&) {
          ++count;
          return remembered < 0;
        },
        &remembered);
    return remembered >= 0 ? trackWalks_->length(remembered) : count;
  }
  walkTrack(
      track,
      [&](const SectorHeader& header) {
        if (count < capacity) out[count] = header;
        ++count;
        return count < capacity || remembered < 0;
      },
      &remembered);
  return remembered >= 0 ? trackWalks_->length(remembered) : count;
}

int D88File::listSectorIds(int track, std::uint8_t* out, int capacity) {
  int written = 0;
  if (capacity < kSectorIdSize) return 0;
  walkTrack(track, [&](const SectorHeader& header) {
    out[written + kSectorCOffset] = static_cast<std::uint8_t>(header.c);
    out[written + kSectorHOffset] = static_cast<std::uint8_t>(header.h);
    out[written + kSectorROffset] = static_cast<std::uint8_t>(header.r);
    out[written + kSectorNOffset] = static_cast<std::uint8_t>(header.n);
    written += kSectorIdSize;
    return capacity - written >= kSectorIdSize;
  });
  return written;
}

const std::uint8_t* D88File::headerBytes(std::int64_t offset, std::uint8_t* scratch,
                                         std::int64_t* held) {
  if (offset >= imageStart_ && offset - imageStart_ <= imageLength_ - kSectorHeaderSize) {
    *held = imageLength_ - (offset - imageStart_);
    return image_.get() + (offset - imageStart_);
  }
  if (offset >= windowStart_ && offset - windowStart_ <= windowLength_ - kSectorHeaderSize) {
    *held = windowLength_ - (offset - windowStart_);
    return window_.get() + (offset - windowStart_);
  }
  *held = kSectorHeaderSize;
  return readAt(offset, scratch, kSectorHeaderSize) == kSectorHeaderSize ? scratch : nullptr;
}

int D88File::readAt(std::int64_t offset, std::uint8_t* dest, int count) {
  if (file_ == nullptr || offset < 0 || count <= 0) return 0;
  // Past the end of a file there is nothing to read: a walk that runs off it costs no call.
  if (!streamed_ && offset >= fileSize_) return 0;
  if (offset >= imageStart_ && offset - imageStart_ < imageLength_) {
    const int delivered =
        static_cast<int>(std::min<std::int64_t>(count, imageStart_ + imageLength_ - offset));
    std::memcpy(dest, image_.get() + (offset - imageStart_), static_cast<std::size_t>(delivered));
    // Bytes past the image are read from the file as any others: it may go on after the image.
    if (delivered == count) return count;
    return delivered + readAt(offset + delivered, dest + delivered, count - delivered);
  }
  if (offset >= windowStart_ && offset + count <= windowStart_ + windowLength_) {
    std::memcpy(dest, window_.get() + (offset - windowStart_), static_cast<std::size_t>(count));
    return count;
  }
  if (count > kWindowSize) return readDirect(offset, dest, count);
  windowStart_ = offset;
  windowLength_ = readDirect(offset, window(), kWindowSize);
  const int delivered = std::min(count, windowLength_);
  std::memcpy(dest, window_.get(), static_cast<std::size_t>(delivered));
  return delivered;
}

int D88File::readBytes(std::int64_t offset, std::uint8_t* dest, int count) {
  return readAt(offset, dest, count);
}

int D88File::readDirect(std::int64_t offset, std::uint8_t* dest, int count) {
  if (streamed_) {
    if (offset < 0) return 0;
    fillStream(offset + count);
    if (offset >= streamHeld_) return 0;
    const int delivered = static_cast<int>(std::min<std::int64_t>(count, streamHeld_ - offset));
    if (spool_ == nullptr) {
      std::memcpy(dest, stream_.data() + offset, static_cast<std::size_t>(delivered));
      return delivered;
    }
    if (!seekFile(spool_, offset)) return 0;
    return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(delivered), spool_));
  }
  if (sizeIsExact_) {
    // Nothing stands past the end, and a read that looked would cost a call to learn it.
    if (offset >= fileSize_) return 0;
    count = static_cast<int>(std::min<std::int64_t>(count, fileSize_ - offset));
  }
  return readFileAt(file_, offset, dest, count);
}

bool D88File::startSpool() {
  spool_ = openTemporaryFile();
  if (spool_ == nullptr) {
    spoolError_ = errno;
    return false;
  }
  if (std::fwrite(stream_.data(), 1, stream_.size(), spool_) != stream_.size()) {
    spoolError_ = errno;
    // The bytes held are kept where they are; the stream ends with them.
    static_cast<void>(std::fclose(spool_));
    spool_ = nullptr;
    return false;
  }
  std::vector<std::uint8_t>().swap(stream_);
  return true;
}

void D88File::fillStream(std::int64_t size) {
  // Only the walk decides how far a stream is read, and it stops before 2 GiB.
  size = std::min<std::int64_t>(size, std::int64_t{INT32_MAX} + kImageHeaderSize);
  while (file_ != nullptr && !streamDone_ && streamHeld_ < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(kStreamChunk, size - streamHeld_));
    if (spool_ == nullptr && streamHeld_ + static_cast<std::int64_t>(want) > streamMemory_ &&
        !startSpool()) {
      streamDone_ = true;
      break;
    }
    std::size_t got = 0;
    std::size_t asked = want;
    if (spool_ == nullptr) {
      const std::size_t held = stream_.size();
      if (stream_.capacity() < held + want) {
        // Grown by hand so that the memory held never passes its limit.
        stream_.reserve(std::min<std::size_t>(std::max(2 * stream_.capacity(), held + want),
                                              static_cast<std::size_t>(streamMemory_)));
      }
      stream_.resize(held + want);
      got = readFully(file_, stream_.data() + held, want);
      stream_.resize(held + got);
    } else {
      std::uint8_t chunk[64 * 1024];
      asked = std::min(want, sizeof chunk);
      got = readFully(file_, chunk, asked);
      if (got > 0 &&
          (!seekFile(spool_, streamHeld_) || std::fwrite(chunk, 1, got, spool_) != got)) {
        spoolError_ = errno != 0 ? errno : EIO;
        streamDone_ = true;
        break;
      }
    }
    streamHeld_ += static_cast<std::int64_t>(got);
    // fread returns less than asked only at the end of the stream or on an error.
    if (got < asked) streamDone_ = true;
  }
}

bool isKnownMediaType(int mediaType) {
  return mediaType == kMedia2D || mediaType == kMedia2DD || mediaType == kMedia2HD ||
         mediaType == kMedia1D || mediaType == kMedia1DD;
}

bool isPlausibleImageHeader(const std::uint8_t* header) {
  if (!isKnownMediaType(header[kMediaTypeOffset])) return false;
  const std::int32_t diskSize = readLe32(header + kDiskSizeOffset);
  if (diskSize < kImageHeaderSize) return false;
  std::int32_t firstTrack = diskSize;
  for (int t = 0; t < kTrackCount; ++t) {
    const int slot = kTrackTableOffset + kTrackEntrySize * t;
    if (slot >= firstTrack) break;
    const std::int32_t entry = readLe32(header + slot);
    if (entry < 0 || entry > diskSize) return false;
    if (entry > 0) firstTrack = std::min(firstTrack, entry);
  }
  return true;
}
