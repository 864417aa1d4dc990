#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d88_file.h"
#include "file_start.h"
#include "flux_track.h"
#include "image_kind.h"
#include "kryoflux_reader.h"
#include "language.h"
#include "map_entry.h"
#include "map_store.h"
#include "set_assembly.h"
#include "set_plan.h"

// What tavik-info found in its D88 files, as data: the text and the JSON output are both written
// from this, so they never disagree.

// What an image is to the set: a disk of it, or why it is none.
enum class Role {
  kGameDisk,
  kDataDisk,
  kProgramDisk,
  kUnreadableHeader,
  // The image has no track 0.
  kNoTrack0,
  // Track 0 holds no sector C 0, H 0, R 1, N 1 that tavik would find.
  kNoIdSector,
  // That sector holds fewer than 256 bytes, or the file ends inside it.
  kShortIdSector,
  // The id byte is not one of the set's (0 to 5).
  kNotInSet,
};

enum class Problem {
  kMissing,
  kShort,
  kFlagged,
};

// One sector of a planned run that is not plainly whole.
struct ProblemSector {
  RunPosition at;
  Problem problem = Problem::kMissing;
  // Missing because the image has no such track at all.
  bool trackAbsent = false;
  // The bytes the run needs from the sector, the data size its header records, and the bytes
  // that can be read (fewer where the file ends inside the data).
  int needed = 0;
  int dataSize = 0;
  int bytes = 0;
  // FDC status byte and deleted mark; -1 and false for a missing sector.
  int status = -1;
  bool deleted = false;
};

// What the revolutions of a dump gave of one planned sector that not every one of them read
// with a good CRC.
struct SectorReads {
  RunPosition at;
  // Among the set's files, and among the file's planned sectors.
  int fileIndex = 0;
  int sector = 0;
  // Copies with a good data CRC ("3 of 5"), and all copies.
  int goodCrc = 0;
  int copies = 0;
  // Two copies with a good CRC differ.
  bool unstable = false;
  // The set takes this image's vote over the bad copies.
  bool voted = false;
  // No copy has a good CRC, and the vote over this dump's copies passes the CRC.
  bool voteWhole = false;
  // The copy the set takes of it is whole.
  bool whole = false;
};

// What the decoder found on one track of a dump.
struct TrackReads {
  int cylinder = 0;
  int head = 0;
  int revolutions = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  int dataRateKbps = 0;
  // Measured from the index times; 0 when the dump gives none.
  double rpm = 0;
  // Sectors whose ID CRC was good, in each revolution.
  std::vector<int> sectorsPerRevolution;
};

struct FileCheck {
  std::string name;
  int size = 0;
  FileState state = FileState::kWhole;
  std::vector<ProblemSector> problems;
};

struct ImageReport {
  // Index into Report::inputs, and the image's index within that file.
  int input = 0;
  int index = 0;
  std::int64_t offset = 0;
  std::int32_t diskSize = 0;
  int mediaType = -1;
  bool writeProtected = false;
  std::string nameBytes;
  int tracks = 0;
  int sectors = 0;
  // Byte 255 of the first sector, -1 when that sector cannot be read whole.
  int diskId = -1;
  // The header could start a D88 image (isPlausibleImageHeader).
  bool plausibleHeader = true;
  Role role = Role::kUnreadableHeader;
  // For kShortIdSector: the bytes that sector holds.
  int idSectorBytes = 0;
  // Index into Report::images of the next image with the same id, which tavik reads after this.
  int replacedBy = -1;
  // The planned sectors whose copy the set takes from this image (SetAssembly).
  int sectorsTaken = 0;
  std::vector<FileCheck> files;
  // The one byte that every byte read of the planned files holds, as on a blank disk or a disk of
  // another machine; -1 when they hold more than one or none could be read.
  int blankByte = -1;
  // A dump straight from the drive, or a sector image a flux tool wrote: its kind (kUnknown for
  // a D88 image), the most revolutions a track of it gave, and its planned sectors that not
  // every revolution read with a good CRC.
  ImageKind dumpKind = ImageKind::kUnknown;
  int revolutions = 0;
  // How the drive's tracks stood to the disk's cylinders.
  DriveStepping stepping = DriveStepping::kOneToOne;
  // Every planned sector of a dump, in the order of the set's files.
  std::vector<SectorReads> sectorReads;
  // Every track of a dump that holds flux or sectors.
  std::vector<TrackReads> trackReads;
  // For the last image of its disk, when a dump: the planned sectors whole in no copy, and the
  // cylinders to read again for them (with cylinder 0); none when every sector is whole.
  int reReadSectors = 0;
  std::vector<int> reReadCylinders;
  // Planned sectors whole in no earlier image of the disk, and of them those this dump gives
  // whole; -1 when no image of the disk comes before it.
  int earlierNotWhole = -1;
  int recovered = 0;
  // Every cell that is not kNone, by track and then sector number, when a map was asked for: in
  // Report::maps.
  MapSlice map;
};

struct InputReport {
  // As given, and as shown: the same but where the caller names its files otherwise.
  std::string path;
  std::string shownName;
  // Every path a dump was given as: the stream files of one KryoFlux dump are one input.
  std::vector<std::string> dumpPaths;
  // errno when the file could not be opened.
  int openError = 0;
  // For a stream that goes on past what was read (see D88File::sizeIsLowerBound), a lower bound.
  std::int64_t size = 0;
  bool sizeIsLowerBound = false;
  // errno of the temporary file that a stream needed and could not have; the stream is taken as
  // ending where it failed.
  int spoolError = 0;
  // Another file of the report has the same shown name.
  bool nameRepeated = false;
  // Images reported: those tavik walks, less the bytes after the last one that are not a D88
  // image (see notD88Bytes).
  int images = 0;
  // What its first bytes say it is.
  FileStart start;
  // Bytes from the end of the last image reported to the end of the file that do not form a
  // plausible image header. tavik walks them too, taking 688 or more for an image, but finds no
  // disk there.
  std::int64_t notD88Bytes = 0;
  IndexEnd end = IndexEnd::kEndOfFile;
  // Where the walk stopped: the end of the last image counted.
  std::int64_t endOffset = 0;
  std::int32_t badDiskSize = 0;
  // Bytes of the file after the end of the last image that tavik walks.
  std::int64_t unwalkedBytes = 0;
  // How far the last image reported reaches past the end of the file: it was cut off.
  std::int64_t bytesPastEnd = 0;
};

// A note on what is not as it should be in one file's walk; the text report and the page word it.
enum class WalkNote {
  // The file holds no image:
  kEmpty,
  kArchive,
  kShorterThanHeader,
  // its first header has a known media type but a disk size below a header;
  kBadFirstDiskSize,
  // it does not begin with a plausible image header.
  kNotD88File,
  // The last image runs bytesPastEnd past the end of the file.
  kPastEnd,
  // notD88Bytes after the last image are not a D88 image.
  kNotD88Bytes,
  // The walk stopped (IndexEnd) with unwalkedBytes left.
  kImageLimit,
  kBadDiskSize,
  kOffsetLimit,
  // A stream went on past what was read of it: it holds at least size bytes.
  kStreamGoesOn,
  // A stream's temporary file failed (spoolError): the stream is taken as ending there.
  kStreamCut,
};

// What the user should run to cut the set from these files.
struct Advice {
  // tavik with the files as given: the set's disks lie in more than one file.
  bool runTavik = false;
  // Runs of consecutive files that look like the pieces of one file split by bytes: a file whose
  // last image runs past its end, and the files after it that begin with no image. Each run
  // holds two or more indexes into Report::inputs; join them before running tavik.
  std::vector<std::vector<int>> pieces;
};

// What a report keeps of each image's sector map.
enum class MapKind {
  kNone,
  // Every cell with the header of its sector, for the JSON and the page.
  kCells,
  // Only what the text map draws of each cell, which takes a quarter of the memory.
  kMarks,
};

struct Report {
  std::vector<InputReport> inputs;
  std::vector<ImageReport> images;
  // For each disk id, the image whose files tavik would leave behind (the last one with that
  // id), or -1 when the set lacks the disk.
  int finalImage[kDiskCount] = {-1, -1, -1, -1, -1, -1};
  // The 70 files as all the images make them up (SetAssembly), as tavik writes them.
  std::vector<AssembledFile> assembled;
  int filesWhole = 0;
  // Images followed by a later image with the same id.
  int replaced = 0;
  Advice advice;
  // The files of the set that no copy makes whole, and those flagged when imaged, disk by disk in
  // id order.
  std::vector<std::string> notWhole;
  std::vector<std::string> flagged;
  // What was kept of each image's map, in maps or in marks.
  MapKind mapKind = MapKind::kNone;
  std::shared_ptr<MapStore<MapEntry>> maps = std::make_shared<MapStore<MapEntry>>();
  std::shared_ptr<MapStore<MapMark>> marks = std::make_shared<MapStore<MapMark>>();

  // Images of each disk id.
  int diskImages[kDiskCount] = {};
  // While the images are read: for each of the set's files, its planned sectors that an image
  // read so far gives whole.
  std::vector<std::vector<bool>> wholeSoFar;

  // The index in images of the image at place, or -1.
  int imageAt(ImagePlace place) const;
  // File fileIndex of the set as the copies make it up, worded as one image's file is: the copy
  // chosen for each sector that is not plainly whole.
  FileCheck assembledCheck(int fileIndex) const;

  // The map cells of an image, where they were kept (MapKind::kCells).
  std::vector<MapEntry> mapOf(int image) const;
  // What the text map shows of them, from either kind.
  std::vector<MapMark> marksOf(int image) const;

  // All six disks are there and every file of theirs is whole and unflagged.
  bool complete() const;
};

// Reads every file and builds the report, keeping of every image's sector map what map says.
// shownNames, when not empty, names the files for the report in place of their paths. False when
// a file cannot be opened: the report then ends with that file, whose openError says why. With
// assembly, the settled assembly of the set is handed over there, so that the files can be cut
// from it without reading the images again.
bool buildReport(const std::vector<std::string>& paths, const std::vector<std::string>& shownNames,
                 MapKind map, Report* report, std::unique_ptr<SetAssembly>* assembly = nullptr);

// The notes on one file's walk, in the order the report gives them.
std::vector<WalkNote> walkNotes(const InputReport& input);

// "2D", "2DD", "2HD", "1D", "1DD", or the code in hex.
std::string mediaName(int mediaType);
// A byte as the report shows codes: "0xB0".
std::string hexByte(int value);

// The text report, in language, written piece by piece through write; each piece ends a line.
void writeTextReport(const Report& report, bool withMap, Language language,
                     const std::function<void(const std::string&)>& write);
// The same as one string.
std::string textReport(const Report& report, bool withMap, Language language);
// Writes the report as one JSON document, piece by piece through write, so that a large report
// never stands whole in memory: indented, or compact on one line. withMap adds each image's map.
void writeJsonReport(const Report& report, bool withMap, bool indented,
                     const std::function<void(const std::string&)>& write);
std::string jsonReport(const Report& report, bool withMap = false, bool indented = true);
// The JSON's name of a kind of cell: "planned_whole" and the like.
const char* cellKey(Cell cell);
// The JSON's name of a file's state: "whole", "incomplete" or "flagged".
const char* stateKey(FileState state);

// The limits within which the page reads the files it is given, filled into its sentences.
struct PageLimits {
  // A zip larger than this is not read.
  std::int64_t zipFileBytes;
  // What the zips of one run unpack to together, at most.
  std::int64_t zipUnpackedBytes;
  // Entries of the zips of one run looked at, at most.
  int zipEntries;
  // No D88 image of a set comes near this: a larger entry of a zip is no image of one.
  std::int64_t imageBytes;
};

// For the page: the report's words in language, as one JSON object, with the few facts the page
// draws them by (which file each image is in, each unwhole file's state, whether the set is
// complete), so that it needs no report beside them (see web/report_view.js);
// the details of the first count cells of image's map, in the order of Report::mapOf; and the
// page's sentences that need no report, {0} standing for a file's name.
std::string jsonReportWords(const Report& report, Language language);
std::string jsonMapWords(const Report& report, int image, Language language, int count);
std::string jsonPageSentences(Language language, const PageLimits& limits);
