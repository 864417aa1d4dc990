#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The bytes a flux or sector image reader parses: a file or a buffer in memory, read at an offset
// with every read checked against the size. Offsets are 64-bit on every system.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes the source holds.
  virtual std::int64_t size() const = 0;
  // Reads exactly count bytes from offset into dest; false when fewer are there or a read fails.
  [[nodiscard]] virtual bool read(std::int64_t offset, std::uint8_t* dest, std::size_t count) = 0;
  // Reads what the source holds of count bytes from offset; the bytes delivered, 0 on a failure.
  [[nodiscard]] std::size_t readUpTo(std::int64_t offset, std::uint8_t* dest, std::size_t count);
};

// Bytes in memory, which must outlive the source.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(size_); }
  [[nodiscard]] bool read(std::int64_t offset, std::uint8_t* dest, std::size_t count) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A file opened for binary reading by its UTF-8 path; it must be seekable (a regular file).
class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // Opens path, closing any file opened before; on failure openError() says why: EISDIR for a
  // folder on every system, ESPIPE or the like for "-" and other files that cannot be seeked.
  [[nodiscard]] bool open(const char* path);
  int openError() const { return openError_; }
  std::int64_t size() const override { return size_; }
  [[nodiscard]] bool read(std::int64_t offset, std::uint8_t* dest, std::size_t count) override;

 private:
  void close();
  std::FILE* file_ = nullptr;
  std::int64_t size_ = 0;
  int openError_ = 0;
};
