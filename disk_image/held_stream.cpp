/*
 * Makes a one-pass stream readable at any offset. start takes over the bytes already read, and
 * read calls fill to pull in what is still needed before copying it out of memory or the temporary
 * file. held_ is both the count of bytes kept and the offset where the next ones go; done_ stops
 * further reading while the kept bytes stay readable.
 */
#include "held_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "paths.h"

namespace {

// Bytes of a stream read at once while it is taken into memory.
constexpr std::size_t kStreamChunk = 1 << 20;

}  // namespace

std::size_t readFully(std::FILE* file, std::uint8_t* dest, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    got += std::fread(dest + got, 1, count - got, file);
    if (got == count || std::feof(file) != 0 || errno != EINTR) break;
    // The error indicator must go before the next fread, since the stream would otherwise still
    // count as failed.
    std::clearerr(file);
  }
  return got;
}

HeldStream::~HeldStream() {
  close();
}

void HeldStream::start(std::FILE* file, const std::uint8_t* first, std::size_t count,
                       std::int64_t maxBytes) {
  // Must come first: it drops the former stream's temporary file and error, and sets done_ to
  // false, which the last line may set again.
  reset();
  file_ = file;
  maxBytes_ = maxBytes;
  memory_.assign(first, first + count);
  held_ = static_cast<std::int64_t>(count);
  done_ = count == 0;
}

void HeldStream::reset() {
  close();
  spoolError_ = 0;
}

void HeldStream::close() {
  file_ = nullptr;
  // Swapping with an empty vector gives the memory back; clear would keep its capacity.
  std::vector<std::uint8_t>().swap(memory_);
  if (spool_ != nullptr) {
    // Only this process ever reads the temporary file: its close loses nothing.
    static_cast<void>(std::fclose(spool_));
    spool_ = nullptr;
  }
  held_ = 0;
  done_ = false;
}

int HeldStream::read(std::int64_t offset, std::uint8_t* dest, int count) {
  if (offset < 0) return 0;
  fill(offset + count);
  if (offset >= held_) return 0;
  // With 1000 bytes held and the stream ended, 200 asked at offset 900 deliver 100.
  const int delivered = static_cast<int>(std::min<std::int64_t>(count, held_ - offset));
  if (spool_ == nullptr) {
    std::memcpy(dest, memory_.data() + offset, static_cast<std::size_t>(delivered));
    return delivered;
  }
  // fill leaves the position behind its last write, and C requires a reposition between writing
  // and reading the same file.
  if (!seekFile(spool_, offset)) return 0;
  return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(delivered), spool_));
}

// With 1000 bytes held, a limit of 5000 and a stream of 7000, this reads 4000 more, then one as a
// probe, and returns 5001 with *more set. The bytes read here are lost and held_ does not move, so
// a later fill would store what follows at wrong offsets.
std::int64_t HeldStream::count(std::int64_t limit, bool* more) {
  std::int64_t counted = held_;
  limit = std::max(counted, limit);
  std::uint8_t rest[64 * 1024];
  while (!done_ && counted < limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(sizeof rest, limit - counted));
    const std::size_t got = readFully(file_, rest, want);
    counted += static_cast<std::int64_t>(got);
    if (got < want) done_ = true;
  }
  *more = !done_ && readFully(file_, rest, 1) == 1;
  if (*more) ++counted;
  return counted;
}

// memory_ is released only after all of it was written, so a failure leaves the held bytes
// readable.
bool HeldStream::startSpool() {
  spool_ = openTemporaryFile();
  if (spool_ == nullptr) {
    spoolError_ = errno;
    return false;
  }
  if (std::fwrite(memory_.data(), 1, memory_.size(), spool_) != memory_.size()) {
    spoolError_ = errno;
    // The bytes held are kept where they are; the stream ends with them.
    static_cast<void>(std::fclose(spool_));
    spool_ = nullptr;
    return false;
  }
  std::vector<std::uint8_t>().swap(memory_);
  return true;
}

void HeldStream::fill(std::int64_t size) {
  size = std::min(size, maxBytes_);
  while (file_ != nullptr && !done_ && held_ < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(kStreamChunk, size - held_));
    // Tested with the bytes wanted, before reading: at a limit of 4 MiB with 3.5 MiB held, a
    // request for 1 MiB moves to the file even if less arrives.
    if (spool_ == nullptr && held_ + static_cast<std::int64_t>(want) > memoryLimit_ &&
        !startSpool()) {
      done_ = true;
      break;
    }
    std::size_t got = 0;
    std::size_t asked = want;
    if (spool_ == nullptr) {
      const std::size_t kept = memory_.size();
      if (memory_.capacity() < kept + want) {
        // Grown by hand so that the memory held never passes its limit.
        memory_.reserve(std::min<std::size_t>(std::max(2 * memory_.capacity(), kept + want),
                                              static_cast<std::size_t>(memoryLimit_)));
      }
      memory_.resize(kept + want);
      got = readFully(file_, memory_.data() + kept, want);
      memory_.resize(kept + got);
    } else {
      std::uint8_t chunk[64 * 1024];
      // The end test below compares with asked, not want, or a full 64 KiB chunk of a larger
      // request would pass for the end.
      asked = std::min(want, sizeof chunk);
      got = readFully(file_, chunk, asked);
      // A read in between may have moved the position, so each write seeks to the end of the held
      // bytes.
      if (got > 0 && (!seekFile(spool_, held_) || std::fwrite(chunk, 1, got, spool_) != got)) {
        spoolError_ = errno != 0 ? errno : EIO;
        done_ = true;
        break;
      }
    }
    held_ += static_cast<std::int64_t>(got);
    // fread returns less than asked only at the end of the stream or on an error.
    if (got < asked) done_ = true;
  }
}
