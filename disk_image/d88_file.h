#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "d88_layout.h"
#include "held_stream.h"

class TrackWalks;

// Images indexed in one file at most.
inline constexpr int kMaxImages = 64;
// Bytes of a file the walk reaches at most: offsets into the file are signed 32-bit.
inline constexpr std::int64_t kMaxWalkedBytes = std::int64_t{INT32_MAX} + 1;
// Bytes of a stream held in memory at most; a longer one goes to a temporary file.
inline constexpr int kStreamMemoryBytes = 4 << 20;
// Bytes of a stream read past the end of the walk at most, to learn its size.
inline constexpr int kStreamCountBytes = 1 << 20;

// Why indexing stopped after the last image it counted.
enum class IndexEnd {
  // The next header could not be read whole: the file ends there (or holds no image at all).
  kEndOfFile,
  // kMaxImages images were counted.
  kImageLimit,
  // The last image's disk size is smaller than a header: the walk would stand still.
  kBadDiskSize,
  // The next image would start past the largest signed 32-bit offset.
  kOffsetLimit,
};

// One open D88 file: the start of each image in it, and the header of the selected image.
// Sectors are found by the ID recorded in their headers, never by position.
class D88File {
 public:
  D88File();
  ~D88File();
  D88File(const D88File&) = delete;
  D88File& operator=(const D88File&) = delete;

  // Opens and indexes the file at path, forgetting everything of an earlier file; "-" is the
  // standard input. A null path closes the file instead. A file that cannot be seeked (a pipe,
  // a terminal) is read as far as the walk over its images goes: its first kStreamMemoryBytes
  // into memory, all of it into an unnamed temporary file once it is longer.
  [[nodiscard]] bool open(const char* path);
  // The same for a file opened already, which the object then owns; null (with errno set by
  // whatever failed to open it) fails as open does.
  [[nodiscard]] bool adopt(std::FILE* file);
  // Closes the file and forgets everything about it, as a new object would; the
  // readWholeImages and countWholeStreams settings stay.
  void reset();
  // errno of the last open that failed.
  int openError() const { return openError_; }
  // True when the open file is a stream that was read into memory.
  bool streamed() const { return stream_.active(); }
  // With count, a stream is read on after the walk, so that fileSize() is its whole size; of the
  // bytes past the walk only the first kImageHeaderSize are kept. The reading stops
  // kStreamCountBytes past the walk's end: fileSize() is then a lower bound (sizeIsLowerBound).
  void countWholeStreams(bool count) { countWholeStreams_ = count; }
  // A stream opened after this holds at most bytes in memory before it goes on in a temporary
  // file; for tests and fuzzers, which want the temporary file with small inputs.
  void limitStreamMemory(int bytes) { stream_.limitMemory(bytes); }
  int imageCount() const { return imageCount_; }
  // Where image index starts in the file (0 for an index that was not counted).
  std::int64_t imageOffset(int index) const;
  // Why indexing stopped, and where: the end of the last image counted (past the end of the
  // file when that image's disk size reaches beyond it).
  IndexEnd indexEnd() const { return indexEnd_; }
  std::int64_t indexEndOffset() const { return indexEndOffset_; }
  // The file's size in bytes when it was opened; for a stream, the bytes read from it.
  std::int64_t fileSize() const { return fileSize_; }
  // The stream holds more than fileSize() bytes: reading it on was stopped.
  bool sizeIsLowerBound() const { return sizeIsLowerBound_; }
  // errno of a temporary file that could not be made or written for a stream, 0 when none was
  // needed or all went well. The stream is taken as ending where the temporary file failed.
  int spoolError() const { return stream_.spoolError(); }
  // Reads count bytes of the file from offset, whatever image is selected; returns the bytes
  // delivered into dest.
  [[nodiscard]] int readBytes(std::int64_t offset, std::uint8_t* dest, int count);
  // The disk size of the header where indexing stopped, for IndexEnd::kBadDiskSize.
  std::int32_t badDiskSize() const { return badDiskSize_; }

  // Gives back the memory that reads took (the window, an image read whole, the last search),
  // the file staying open, indexed and its image selected: for a file held open while others
  // are read, which then take the same memory. The next read takes what it needs again.
  void releaseReadMemory();

  // Makes image index (0-based, file order) the selected one by reading its header.
  [[nodiscard]] bool selectImage(int index);
  // Each image selected after this call, of at most maxBytes, is read whole into memory in one
  // read and walked there; larger images and 0 (the default) read through the window. For callers
  // that walk every track: one pass over the file in place of one read for every few tracks.
  void readWholeImages(int maxBytes) { image_.limit = maxBytes; }
  // Where the selected image starts in the file, -1 when none is selected.
  std::int64_t selectedImageOffset() const { return selectedOffset_; }
  // The selected image's name: at most kDiskNameLength characters, always NUL-terminated.
  const char* diskName() const { return selected_.name; }
  // The selected image's media-type byte, or -1 when none is selected.
  int mediaType() const { return selected_.mediaType; }
  // The selected image's disk size, 0 when none is selected.
  std::int32_t diskSize() const { return selected_.diskSize; }
  bool writeProtected() const { return selected_.writeProtect == kWriteProtected; }
  // True when the selected image has the track: its entry lies inside the image.
  bool hasTrack(int track) const;
  // Where the track's first sector header stands in the file, or -1 when the image has no such
  // track. Tracks that start at the same place hold the same sectors.
  std::int64_t trackOffset(int track) const;

  // Reads at most maxBytes of the data of sector (c, h, r, n) of the track; returns the bytes
  // delivered into dest.
  [[nodiscard]] int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest,
                               int maxBytes);
  // The header of the sector that readSector would read: the first one of the track with this
  // ID, searched as readSector searches. False when there is none.
  [[nodiscard]] bool findSector(int track, int c, int h, int r, int n, SectorHeader* found);
  // Reads at most maxBytes of the data of a found sector; returns the bytes delivered, fewer than
  // its data size where the file ends inside it.
  [[nodiscard]] int readSectorData(const SectorHeader& sector, std::uint8_t* dest, int maxBytes);
  // Counts the sectors of the track, header after header until one says it is the track's last,
  // and writes the headers of the first capacity of them, in track order, to out. Returns the
  // count, which may exceed capacity.
  [[nodiscard]] int listSectors(int track, SectorHeader* out, int capacity);

 private:
  static constexpr int kWindowSize = 16 * 1024;
  // Bytes read at an image's start when it is selected.
  static constexpr int kSelectWindowSize = 1024;
  // Headers a track walk reads in place before it is remembered (see TrackWalks).
  static constexpr int kRememberAfter = 256;

  void close();
  void resetSelection();
  [[nodiscard]] bool trackStart(int track, std::int64_t* start) const;
  // Calls visit(header) for each sector header of the track in turn, until visit returns false,
  // a header cannot be read, or a header says it is the track's last. Where the walk is a
  // remembered one, *remembered (unless null) is its index before visit sees its headers.
  template <typename Visit>
  void walkTrack(int track, Visit visit, int* remembered = nullptr);
  // The same from the header at position, the first-th of its track, until the track's
  // limit-th header: false when the walk would go on past it.
  template <typename Visit>
  [[nodiscard]] bool walkFrom(std::int64_t position, Visit visit, int limit, int first = 0);
  // The walk from start, remembered in trackWalks_.
  [[nodiscard]] int rememberedWalk(std::int64_t start);
  // The kSectorHeaderSize bytes at offset: in place when the image is in memory, else read into
  // scratch. Null when they cannot be read whole. *held is how many bytes stand in place from
  // there on: the header's alone when they were read into scratch.
  const std::uint8_t* headerBytes(std::int64_t offset, std::uint8_t* scratch, std::int64_t* held);
  [[nodiscard]] int readDirect(std::int64_t offset, std::uint8_t* dest, int count);
  void index();

  std::FILE* file_ = nullptr;
  int openError_ = 0;
  bool countWholeStreams_ = false;
  bool sizeIsLowerBound_ = false;
  // The file when it is a stream, as far as the walk read it.
  HeldStream stream_;
  int imageCount_ = 0;
  IndexEnd indexEnd_ = IndexEnd::kEndOfFile;
  std::int64_t indexEndOffset_ = 0;
  std::int64_t fileSize_ = 0;
  // The file holds exactly fileSize_ bytes (a regular file), so nothing is read past them.
  bool sizeIsExact_ = false;
  std::int32_t badDiskSize_ = 0;
  std::int32_t imageOffsets_[kMaxImages] = {};
  std::int32_t selectedOffset_ = 0;
  // The selected image's header.
  ImageHeader selected_;

  // The file is read through one window, so that walking a track's 16-byte headers costs one
  // read of the file instead of a seek and a read for every header. Made at its first use and
  // given back at close, so that files read one after another use the same memory, whose pages
  // are already mapped; left uninitialised: only the length bytes read into it are ever looked
  // at.
  struct Window {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t start = 0;
    int length = 0;
  };
  std::uint8_t* window();
  Window window_;
  // The selected image, when it is read whole (see readWholeImages): length bytes from start, in
  // room for capacity, for an image of at most limit bytes.
  struct WholeImage {
    int limit = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t capacity = 0;
    std::int64_t start = 0;
    int length = 0;
  };
  WholeImage image_;
  // Long walks of this file's tracks; they depend on its bytes alone, not on the selection.
  std::unique_ptr<TrackWalks> trackWalks_;
  // The headers, at most kRememberAfter, that findSector walked of the track it searched last
  // (whose first header stands at start), where the next one stands, and whether the track ended
  // before it: a run reads a track's sectors one by one, and each search starts at the track's
  // first header. Like the long walks they depend on the file's bytes alone.
  struct LastSearch {
    std::int64_t start = -1;
    std::int64_t next = -1;
    bool ended = false;
    std::vector<SectorHeader> headers;
  };
  LastSearch searched_;
};
