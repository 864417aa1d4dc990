#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A stream that cannot be seeked (a pipe, a terminal), read once from its start and held so that
// its bytes can be read again at any offset: in memory up to a limit, then all of them in an
// unnamed temporary file. It reads the stream but never closes it.
class HeldStream {
 public:
  HeldStream() = default;
  ~HeldStream();
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;

  // Starts holding file, whose first count bytes were read already into first (count 0: the
  // stream ended at once); no more than maxBytes of it are ever taken in.
  void start(std::FILE* file, const std::uint8_t* first, std::size_t count, std::int64_t maxBytes);
  // Forgets the stream and its bytes; the temporary file's error stays until reset or the next
  // start.
  void close();
  // Forgets the error too.
  void reset();
  // True between start and close.
  bool active() const { return file_ != nullptr; }
  // From now on, at most bytes are held in memory before they go on in a temporary file.
  void limitMemory(int bytes) { memoryLimit_ = bytes; }
  // Takes the stream in until size bytes are held or the stream ends.
  void fill(std::int64_t size);
  // Bytes taken from the stream so far.
  std::int64_t held() const { return held_; }
  // Reads at most count bytes from offset, taking the stream in as far as that needs; returns
  // the bytes delivered.
  [[nodiscard]] int read(std::int64_t offset, std::uint8_t* dest, int count);
  // Reads the stream on without keeping its bytes, until it ends or limit bytes were taken in
  // all: returns the bytes taken, and *more says that the stream held more than that.
  [[nodiscard]] std::int64_t count(std::int64_t limit, bool* more);
  // errno of a temporary file that could not be made or written, 0 when none was needed or all
  // went well. The stream is taken as ending where the temporary file failed.
  int spoolError() const { return spoolError_; }

 private:
  // Moves what is held into a new temporary file; false when that fails.
  [[nodiscard]] bool startSpool();

  std::FILE* file_ = nullptr;
  int memoryLimit_ = 0;
  std::int64_t maxBytes_ = 0;
  // The stream's bytes from its start: in memory_ while they fit in memoryLimit_, then all of
  // them in spool_.
  std::vector<std::uint8_t> memory_;
  std::FILE* spool_ = nullptr;
  std::int64_t held_ = 0;
  // Nothing more is taken from the stream: it ended, failed, or its temporary file did.
  bool done_ = false;
  int spoolError_ = 0;
};

// fread that goes on after a signal interrupted a read of a pipe: only the end of the stream or
// a real error stops it short.
[[nodiscard]] std::size_t readFully(std::FILE* file, std::uint8_t* dest, std::size_t count);
