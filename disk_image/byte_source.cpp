#include "byte_source.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "paths.h"

std::size_t ByteSource::readUpTo(std::int64_t offset, std::uint8_t* dest, std::size_t count) {
  const std::int64_t total = size();
  if (offset < 0 || offset >= total) return 0;
  const std::int64_t left = total - offset;
  if (static_cast<std::uint64_t>(left) < count) count = static_cast<std::size_t>(left);
  return read(offset, dest, count) ? count : 0;
}

bool MemorySource::read(std::int64_t offset, std::uint8_t* dest, std::size_t count) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) > size_ || count > size_ - offset) {
    return false;
  }
  if (count > 0) std::memcpy(dest, data_ + offset, count);
  return true;
}

FileSource::~FileSource() {
  close();
}

void FileSource::close() {
  // Nothing was written, so a failing close loses nothing.
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  file_ = nullptr;
  size_ = 0;
}

bool FileSource::open(const char* path) {
  close();
  openError_ = 0;
  // The standard input cannot be seeked, and a reader seeks.
  if (std::strcmp(path, "-") == 0) {
    openError_ = ESPIPE;
    return false;
  }
  file_ = openFile(path, "rb");
  if (file_ == nullptr) {
    openError_ = errno;
    return false;
  }
  std::int64_t end = -1;
#ifdef _WIN32
  if (_fseeki64(file_, 0, SEEK_END) == 0) end = _ftelli64(file_);
#else
  // A folder opens on POSIX systems, and only its reads fail.
  struct stat status;
  const bool known = fstat(fileno(file_), &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    openError_ = EISDIR;
    close();
    return false;
  }
  // A regular file's size is its status's; seeking to its end would read its last block.
  if (known && S_ISREG(status.st_mode)) {
    end = status.st_size;
  } else if (fseeko(file_, 0, SEEK_END) == 0) {
    end = ftello(file_);
  }
#endif
  if (end < 0) {
    openError_ = errno != 0 ? errno : EINVAL;
    close();
    return false;
  }
  size_ = end;
  return true;
}

bool FileSource::read(std::int64_t offset, std::uint8_t* dest, std::size_t count) {
  if (file_ == nullptr || offset < 0 || offset > size_ ||
      static_cast<std::uint64_t>(size_ - offset) < count) {
    return false;
  }
  if (count == 0) return true;
  if (!seekFile(file_, offset)) return false;
  return std::fread(dest, 1, count, file_) == count;
}
