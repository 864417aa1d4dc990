#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "little_endian.h"

class TrackWalks;

// D88 layout, as far as the reader uses it. All integers are little-endian.
//
// Image header (kImageHeaderSize bytes, at the start of every image):
//   0x00  16  disk name, NUL-terminated when shorter than 16
//   0x1A   1  write protect: kWriteProtected or 0
//   0x1B   1  media type: kMedia2D, kMedia2DD, kMedia2HD, kMedia1D, kMedia1DD
//   0x1C   4  disk size: the whole image, this header included
//   0x20 656  track table: 164 offsets of a track's first sector header, from the image start;
//             0 means the track is absent
// Sector header (kSectorHeaderSize bytes, followed at once by the sector data):
//   0x00   4  C, H, R, N: the sector's recorded ID
//   0x04   2  number of sectors in this track
//   0x06   1  density: kDoubleDensity or kSingleDensity
//   0x07   1  deleted-data mark: kDeletedDataMark or 0
//   0x08   1  FDC status of the sector when it was imaged: kStatusNormal or an error code
//   0x0E   2  data size: bytes of sector data after this header

// Bytes of an image header.
inline constexpr int kImageHeaderSize = 0x2B0;
// Offset and length of the disk name in the image header.
inline constexpr int kDiskNameOffset = 0x00;
inline constexpr int kDiskNameLength = 16;
// Offset of the write-protect byte in the image header, and its value for a protected disk.
inline constexpr int kWriteProtectOffset = 0x1A;
inline constexpr int kWriteProtected = 0x10;
// Offset of the media-type byte in the image header.
inline constexpr int kMediaTypeOffset = 0x1B;
// Media types: double-sided double density (2D), double-sided quad density (2DD), double-sided
// high density (2HD), single-sided double density (1D), single-sided quad density (1DD).
inline constexpr int kMedia2D = 0x00;
inline constexpr int kMedia2DD = 0x10;
inline constexpr int kMedia2HD = 0x20;
inline constexpr int kMedia1D = 0x30;
inline constexpr int kMedia1DD = 0x40;
// Offset of the 32-bit disk size in the image header.
inline constexpr int kDiskSizeOffset = 0x1C;
// Offset of the track table in the image header.
inline constexpr int kTrackTableOffset = 0x20;
// Entries in the track table.
inline constexpr int kTrackCount = 164;
// Bytes of one track-table entry.
inline constexpr int kTrackEntrySize = 4;
// Images indexed in one file at most.
inline constexpr int kMaxImages = 64;
// Bytes of a file the walk reaches at most: offsets into the file are signed 32-bit.
inline constexpr std::int64_t kMaxWalkedBytes = std::int64_t{INT32_MAX} + 1;
// Bytes of a stream held in memory at most; a longer one goes to a temporary file.
inline constexpr int kStreamMemoryBytes = 4 << 20;
// Bytes of a stream read past the end of the walk at most, to learn its size.
inline constexpr int kStreamCountBytes = 1 << 20;

// Bytes of a sector header.
inline constexpr int kSectorHeaderSize = 16;
// Offsets of the four ID bytes in the sector header.
inline constexpr int kSectorCOffset = 0x00;
inline constexpr int kSectorHOffset = 0x01;
inline constexpr int kSectorROffset = 0x02;
inline constexpr int kSectorNOffset = 0x03;
// Offset of the 16-bit sector count of the track in the sector header.
inline constexpr int kSectorCountOffset = 0x04;
// Offset of the density byte in the sector header, and its two values.
inline constexpr int kSectorDensityOffset = 0x06;
inline constexpr int kDoubleDensity = 0x00;
inline constexpr int kSingleDensity = 0x40;
// Offset of the deleted-data mark in the sector header, and its value for a deleted sector.
inline constexpr int kSectorDeletedOffset = 0x07;
inline constexpr int kDeletedDataMark = 0x10;
// Offset of the FDC status byte in the sector header, and the codes the format knows.
inline constexpr int kSectorStatusOffset = 0x08;
inline constexpr int kStatusNormal = 0x00;
inline constexpr int kStatusDeletedData = 0x10;
inline constexpr int kStatusIdCrcError = 0xA0;
inline constexpr int kStatusDataCrcError = 0xB0;
inline constexpr int kStatusNoAddressMark = 0xE0;
inline constexpr int kStatusNoDataMark = 0xF0;
// Offset of the 16-bit data size in the sector header.
inline constexpr int kSectorDataSizeOffset = 0x0E;
// Bytes of one sector ID (C, H, R, N) as listSectorIds writes it.
inline constexpr int kSectorIdSize = 4;
// Largest size code a read accepts: 128 << 23 still fits a signed 32-bit size.
inline constexpr int kMaxSizeCode = 23;
// Largest value of the 16-bit sector count: no header can mark a later sector as the last.
inline constexpr int kMaxSectorsPerTrack = 0xFFFF;

// True for the media types above.
bool isKnownMediaType(int mediaType);

// True when the kImageHeaderSize bytes at header could start a D88 image: a known media type, a
// disk size of at least one header, and track entries that are 0 or lie within the disk size.
// Only the entries in front of the first track's data are looked at: some writers start the
// first track right after 160 entries, where entries 160 to 163 would be sector bytes.
bool isPlausibleImageHeader(const std::uint8_t* header);

// One sector header as the image records it, and where the sector's data starts in the file.
struct SectorHeader {
  int c = 0;
  int h = 0;
  int r = 0;
  int n = 0;
  // Sectors in this track, as this header says.
  int sectorCount = 0;
  int density = 0;
  int deletedMark = 0;
  int status = 0;
  int dataSize = 0;
  std::int64_t dataOffset = 0;
};

// Where a run of sectors stands: the track and the ID of the sector it reads next.
struct RunPosition {
  int track = 0;
  int c = 0;
  int h = 0;
  int r = 0;
};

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
  // Closes the file and forgets everything about it, as a new object would; the sector range
  // and the readWholeImages and countWholeStreams settings stay.
  void reset();
  // errno of the last open that failed.
  int openError() const { return openError_; }
  // True when the open file is a stream that was read into memory.
  bool streamed() const { return streamed_; }
  // With count, a stream is read on after the walk, so that fileSize() is its whole size; of the
  // bytes past the walk only the first kImageHeaderSize are kept. The reading stops
  // kStreamCountBytes past the walk's end: fileSize() is then a lower bound (sizeIsLowerBound).
  void countWholeStreams(bool count) { countWholeStreams_ = count; }
  // A stream opened after this holds at most bytes in memory before it goes on in a temporary
  // file; for tests and fuzzers, which want the temporary file with small inputs.
  void limitStreamMemory(int bytes) { streamMemory_ = bytes; }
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
  int spoolError() const { return spoolError_; }
  // Reads count bytes of the file from offset, whatever image is selected; returns the bytes
  // delivered into dest.
  [[nodiscard]] int readBytes(std::int64_t offset, std::uint8_t* dest, int count);
  // The disk size of the header where indexing stopped, for IndexEnd::kBadDiskSize.
  std::int32_t badDiskSize() const { return badDiskSize_; }

  // Makes image index (0-based, file order) the selected one by reading its header.
  [[nodiscard]] bool selectImage(int index);
  // Each image selected after this call, of at most maxBytes, is read whole into memory in one
  // read and walked there; larger images and 0 (the default) read through the window. For callers
  // that walk every track: one pass over the file in place of one read for every few tracks.
  void readWholeImages(int maxBytes) { wholeImageLimit_ = maxBytes; }
  // Where the selected image starts in the file, -1 when none is selected.
  std::int64_t selectedImageOffset() const { return selectedOffset_; }
  // The selected image's name: at most 16 characters, always NUL-terminated.
  const char* diskName() const { return diskName_; }
  // The selected image's media-type byte, or -1 when none is selected.
  int mediaType() const { return mediaType_; }
  // The selected image's disk size, 0 when none is selected.
  std::int32_t diskSize() const { return diskSize_; }
  bool writeProtected() const { return writeProtect_ == kWriteProtected; }
  // True when the selected image has the track: its entry lies inside the image.
  bool hasTrack(int track) const;
  // Where the track's first sector header stands in the file, or -1 when the image has no such
  // track. Tracks that start at the same place hold the same sectors.
  std::int64_t trackOffset(int track) const;

  // Sector numbers of a track as readSectors counts them.
  void setSectorRange(int first, int last);
  // Reads at most maxBytes of the data of sector (c, h, r, n) of the track; returns the bytes
  // delivered into dest.
  [[nodiscard]] int readSector(int track, int c, int h, int r, int n, std::uint8_t* dest,
                               int maxBytes);
  // Reads totalBytes from consecutive sectors of size 128 << n, going on to the next track after
  // the last sector number; returns the bytes delivered by complete chunks.
  [[nodiscard]] int readSectors(int track, int c, int h, int r, int n, std::uint8_t* dest,
                                int totalBytes);
  // Writes C, H, R, N of each sector of the track, in track order; returns the bytes written.
  [[nodiscard]] int listSectorIds(int track, std::uint8_t* out, int capacity);

  // The header of the sector that readSector would read: the first one of the track with this
  // ID, searched as readSector searches. False when there is none.
  [[nodiscard]] bool findSector(int track, int c, int h, int r, int n, SectorHeader* found);
  // Reads at most maxBytes of the data of a found sector; returns the bytes delivered, fewer than
  // its data size where the file ends inside it.
  [[nodiscard]] int readSectorData(const SectorHeader& sector, std::uint8_t* dest, int maxBytes);
  // Counts the sectors of the track as listSectorIds walks it, and writes the headers of the
  // first capacity of them, in track order, to out. Returns the count, which may exceed capacity.
  [[nodiscard]] int listSectors(int track, SectorHeader* out, int capacity);
  // The sector a run reads after the one at position: the next R, or after the last sector
  // number the first R of the next track, head and cylinder.
  RunPosition nextInRun(RunPosition position) const;

 private:
  static constexpr int kWindowSize = 16 * 1024;
  // Bytes read at an image's start when it is selected.
  static constexpr int kSelectWindowSize = 4 * 1024;
  // Headers a track walk reads in place before it is remembered (see TrackWalks).
  static constexpr int kRememberAfter = 256;

  void close();
  void resetSelection();
  bool trackStart(int track, std::int64_t* start) const;
  // Calls visit(header) for each sector header of the track in turn, until visit returns false,
  // a header cannot be read, or a header says it is the track's last. Where the walk is a
  // remembered one, *remembered (unless null) is its index before visit sees its headers.
  template <typename Visit>
  void walkTrack(int track, Visit visit, int* remembered = nullptr);
  // The same from the header at position, the first-th of its track, until the track's
  // limit-th header: false when the walk would go on past it.
  template <typename Visit>
  bool walkFrom(std::int64_t position, Visit visit, int limit, int first = 0);
  // The walk from start, remembered in trackWalks_.
  int rememberedWalk(std::int64_t start);
  // The kSectorHeaderSize bytes at offset: in place when the image is in memory, else read into
  // scratch. Null when they cannot be read whole. *held is how many bytes stand in place from
  // there on: the header's alone when they were read into scratch.
  const std::uint8_t* headerBytes(std::int64_t offset, std::uint8_t* scratch, std::int64_t* held);
  int readAt(std::int64_t offset, std::uint8_t* dest, int count);
  int readDirect(std::int64_t offset, std::uint8_t* dest, int count);
  // Takes the stream in until size bytes are held or the stream ends.
  void fillStream(std::int64_t size);
  // Moves what is held of the stream into a new temporary file; false when that fails.
  bool startSpool();
  void index();

  std::FILE* file_ = nullptr;
  int openError_ = 0;
  bool streamed_ = false;
  bool countWholeStreams_ = false;
  bool sizeIsLowerBound_ = false;
  int streamMemory_ = kStreamMemoryBytes;
  // A stream's bytes from its start, as far as they were needed: in stream_ while they fit in
  // kStreamMemoryBytes, then all of them in spool_.
  std::vector<std::uint8_t> stream_;
  std::FILE* spool_ = nullptr;
  std::int64_t streamHeld_ = 0;
  // Nothing more is taken from the stream: it ended, failed, or its temporary file did.
  bool streamDone_ = false;
  int spoolError_ = 0;
  int imageCount_ = 0;
  IndexEnd indexEnd_ = IndexEnd::kEndOfFile;
  std::int64_t indexEndOffset_ = 0;
  std::int64_t fileSize_ = 0;
  // The file holds exactly fileSize_ bytes (a regular file), so nothing is read past them.
  bool sizeIsExact_ = false;
  std::int32_t badDiskSize_ = 0;
  int firstSector_ = 1;
  int lastSector_ = 16;
  std::int32_t imageOffsets_[kMaxImages] = {};
  std::int32_t diskSize_ = 0;
  std::int32_t selectedOffset_ = 0;
  std::int32_t trackTable_[kTrackCount] = {};
  int mediaType_ = -1;
  int writeProtect_ = 0;
  char diskName_[kDiskNameLength + 1] = {};

  // The file is read through one window, so that walking a track's 16-byte headers costs one
  // read of the file instead of a seek and a read for every header. Made at its first use and
  // given back at close, so that files read one after another use the same memory, whose pages
  // are already mapped; left uninitialised: only the windowLength_ bytes read into it are ever
  // looked at.
  std::uint8_t* window();
  std::unique_ptr<std::uint8_t[]> window_;
  std::int64_t windowStart_ = 0;
  int windowLength_ = 0;
  // The selected image, when it is read whole (see readWholeImages).
  int wholeImageLimit_ = 0;
  std::unique_ptr<std::uint8_t[]> image_;
  // Long walks of this file's tracks; they depend on its bytes alone, not on the selection.
  std::unique_ptr<TrackWalks> trackWalks_;
  // The headers, at most kRememberAfter, that findSector walked of the track it searched last,
  // where the next one stands, and whether the track ended before it: a run reads a track's
  // sectors one by one, and each search starts at the track's first header. Like the long walks
  // they depend on the file's bytes alone.
  std::int64_t searchedStart_ = -1;
  std::int64_t searchedNext_ = -1;
  bool searchedEnded_ = false;
  std::vector<SectorHeader> searched_;
  std::int64_t imageCapacity_ = 0;
  std::int64_t imageStart_ = 0;
  int imageLength_ = 0;
};
