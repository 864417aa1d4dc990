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

}  // namespace

D88File::D88File() : trackWalks_(new TrackWalks) {
  stream_.limitMemory(kStreamMemoryBytes);
}

std::uint8_t* D88File::window() {
  if (window_.bytes == nullptr) window_.bytes.reset(new std::uint8_t[kWindowSize]);
  return window_.bytes.get();
}

D88File::~D88File() {
  close();
}

bool D88File::open(const char* path) {
  if (path == nullptr) {
    close();
    imageCount_ = 0;
    selected_.mediaType = -1;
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
  // Reads go through the window or straight into the caller's buffer; a stdio buffer would only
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
  // A pipe or a terminal: what the probe took is the stream's first byte. Only the walk decides
  // how far a stream is read, and it stops before 2 GiB.
  stream_.start(file_, &probe, probed, std::int64_t{INT32_MAX} + kImageHeaderSize);
  index();
  stream_.fill(indexEndOffset_);
  if (countWholeStreams_) {
    stream_.fill(indexEndOffset_ + kImageHeaderSize);
    // The rest is counted, not kept, and only so far: an endless stream must not hold us.
    fileSize_ = stream_.count(indexEndOffset_ + kStreamCountBytes, &sizeIsLowerBound_);
  } else {
    fileSize_ = stream_.held();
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
    const std::int32_t diskSize = ImageHeader::DiskSize::get(header);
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
  stream_.reset();
  trackWalks_->clear();
  searched_.start = -1;
  std::vector<SectorHeader>().swap(searched_.headers);
  openError_ = 0;
  sizeIsLowerBound_ = false;
  imageCount_ = 0;
  indexEnd_ = IndexEnd::kEndOfFile;
  indexEndOffset_ = 0;
  fileSize_ = 0;
  sizeIsExact_ = false;
  badDiskSize_ = 0;
  std::fill(std::begin(imageOffsets_), std::end(imageOffsets_), 0);
  resetSelection();
  selectedOffset_ = 0;
  window_.start = 0;
  image_.start = 0;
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
  stream_.close();
  window_.length = 0;
  window_.bytes.reset();
  image_.length = 0;
}

void D88File::releaseReadMemory() {
  window_.length = 0;
  window_.bytes.reset();
  image_.length = 0;
  image_.capacity = 0;
  image_.bytes.reset();
  searched_.start = -1;
  std::vector<SectorHeader>().swap(searched_.headers);
}

void D88File::resetSelection() {
  selectedOffset_ = -1;
  image_.length = 0;
  selected_ = ImageHeader();
}

bool D88File::selectImage(int index) {
  if (file_ == nullptr) return false;
  resetSelection();
  if (index < 0 || index >= imageCount_) return false;
  selectedOffset_ = imageOffsets_[index];
  // The index already knows where the image ends: where the next one starts.
  const std::int64_t end = index + 1 < imageCount_ ? imageOffsets_[index + 1] : indexEndOffset_;
  const std::int64_t stored = std::min(end, fileSize_) - selectedOffset_;
  if (stored > 0 && end - selectedOffset_ <= image_.limit) {
    if (stored > image_.capacity) {
      // Left uninitialised: the read fills what is used.
      image_.bytes.reset(new std::uint8_t[static_cast<std::size_t>(stored)]);
      image_.capacity = stored;
    }
    image_.start = selectedOffset_;
    image_.length = readDirect(image_.start, image_.bytes.get(), static_cast<int>(stored));
  }
  std::uint8_t header[kImageHeaderSize];
  const std::int64_t headerStart = selectedOffset_;
  const bool inWindow = headerStart >= window_.start &&
                        headerStart + kImageHeaderSize <= window_.start + window_.length;
  const bool inImage = image_.length >= kImageHeaderSize && image_.start == selectedOffset_;
  if (!inWindow && !inImage) {
    // A short window: the header and, as images are laid out, the first sector of track 0,
    // which is all that a caller recognising the disk reads. Later tracks lie further on.
    window_.start = selectedOffset_;
    window_.length = readDirect(selectedOffset_, window(), kSelectWindowSize);
  }
  if (readBytes(selectedOffset_, header, kImageHeaderSize) < kImageHeaderSize) return false;
  selected_ = ImageHeader::decode(header);
  return true;
}

bool D88File::trackStart(int track, std::int64_t* start) const {
  if (file_ == nullptr || track < 0 || track >= kTrackCount) return false;
  const std::int32_t entry = selected_.trackTable[track];
  if (entry <= 0 || entry > selected_.diskSize) return false;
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
  const std::uint8_t* const image = image_.bytes.get();
  const std::int64_t imageStart = image_.start;
  const std::int64_t lastHeader = std::int64_t{image_.length} - kSectorHeaderSize;
  for (int i = first; i < kMaxSectorsPerTrack; ++i) {
    if (i == limit) return false;
    std::uint8_t scratch[kSectorHeaderSize];
    std::int64_t held = 0;
    const std::int64_t inImage = position - imageStart;
    const std::uint8_t* raw = inImage >= 0 && inImage <= lastHeader
                                  ? image + inImage
                                  : headerBytes(position, scratch, &held);
    if (raw == nullptr) return true;
    const SectorHeader header = SectorHeader::decode(raw, position + kSectorHeaderSize);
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
    if (start != searched_.start) {
      searched_.headers.clear();
      // Room for a whole search at once, made for the first one.
      searched_.headers.reserve(kRememberAfter);
      searched_.start = start;
      searched_.next = start;
      searched_.ended = false;
    }
    for (const SectorHeader& header : searched_.headers) {
      // A count of 0 ends the track before the ID is even looked at.
      if (header.sectorCount == 0) return false;
      if (header.c == c && header.h == h && header.r == r && header.n == n) {
        *found = header;
        return true;
      }
    }
    // The walk goes on only as far as this search needs, so no byte is read that it does not need.
    if (!searched_.ended) {
      bool matched = false;
      bool stopped = false;
      bool last = false;
      const bool ended = walkFrom(
          searched_.next,
          [&](const SectorHeader& header) {
            searched_.headers.push_back(header);
            searched_.next = header.dataOffset + header.dataSize;
            last = static_cast<int>(searched_.headers.size()) == header.sectorCount;
            if (header.sectorCount == 0) {
              stopped = true;
            } else if (header.c == c && header.h == h && header.r == r && header.n == n) {
              *found = header;
              matched = true;
            }
            return !matched && !stopped;
          },
          kRememberAfter, static_cast<int>(searched_.headers.size()));
      // No search goes past a count of 0; a match ends the walk only on the track's last header.
      searched_.ended = matched || stopped ? stopped || last : ended;
      if (matched || stopped) return matched;
    }
    if (searched_.ended) return false;
    walk = rememberedWalk(start);
  }
  return trackWalks_->findSector(walk, c, h, r, n, found);
}

int D88File::readSectorData(const SectorHeader& sector, std::uint8_t* dest, int maxBytes) {
  if (maxBytes <= 0) return 0;
  return readBytes(sector.dataOffset, dest, std::min(sector.dataSize, maxBytes));
}

int D88File::readSector(int track, int c, int h, int r, int n, std::uint8_t* dest, int maxBytes) {
  SectorHeader sector;
  if (maxBytes < 0 || !findSector(track, c, h, r, n, &sector)) return 0;
  return readSectorData(sector, dest, maxBytes);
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

const std::uint8_t* D88File::headerBytes(std::int64_t offset, std::uint8_t* scratch,
                                         std::int64_t* held) {
  if (offset >= image_.start && offset - image_.start <= image_.length - kSectorHeaderSize) {
    *held = image_.length - (offset - image_.start);
    return image_.bytes.get() + (offset - image_.start);
  }
  if (offset >= window_.start && offset - window_.start <= window_.length - kSectorHeaderSize) {
    *held = window_.length - (offset - window_.start);
    return window_.bytes.get() + (offset - window_.start);
  }
  *held = kSectorHeaderSize;
  return readBytes(offset, scratch, kSectorHeaderSize) == kSectorHeaderSize ? scratch : nullptr;
}

int D88File::readBytes(std::int64_t offset, std::uint8_t* dest, int count) {
  if (file_ == nullptr || offset < 0 || count <= 0) return 0;
  // Past the end of a file there is nothing to read: a walk that runs off it costs no call.
  if (!stream_.active() && offset >= fileSize_) return 0;
  if (offset >= image_.start && offset - image_.start < image_.length) {
    const int delivered =
        static_cast<int>(std::min<std::int64_t>(count, image_.start + image_.length - offset));
    std::memcpy(dest, image_.bytes.get() + (offset - image_.start),
                static_cast<std::size_t>(delivered));
    // Bytes past the image are read as before; the file may go on after it.
    if (delivered == count) return count;
    return delivered + readBytes(offset + delivered, dest + delivered, count - delivered);
  }
  if (offset >= window_.start && offset + count <= window_.start + window_.length) {
    std::memcpy(dest, window_.bytes.get() + (offset - window_.start),
                static_cast<std::size_t>(count));
    return count;
  }
  if (count > kWindowSize) return readDirect(offset, dest, count);
  window_.start = offset;
  window_.length = readDirect(offset, window(), kWindowSize);
  const int delivered = std::min(count, window_.length);
  std::memcpy(dest, window_.bytes.get(), static_cast<std::size_t>(delivered));
  return delivered;
}

int D88File::readDirect(std::int64_t offset, std::uint8_t* dest, int count) {
  if (stream_.active()) return stream_.read(offset, dest, count);
  if (sizeIsExact_) {
    // Nothing stands past the end, and a read that looked would cost a call to learn it.
    if (offset >= fileSize_) return 0;
    count = static_cast<int>(std::min<std::int64_t>(count, fileSize_ - offset));
  }
  return readFileAt(file_, offset, dest, count);
}
