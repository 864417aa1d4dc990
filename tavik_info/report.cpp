#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "d88_sector_source.h"
#include "flux_inputs.h"
#include "flux_sector_source.h"
#include "kryoflux_reader.h"
#include "text.h"

namespace {

// Images up to this size (a 2HD disk is about 1.3 MB) are read whole, each in one read: the report
// walks every track, and read through the window the 64 images of bench/ take 1.17 times as long
// with --json and 1.18 with --map (bench/README.md). The bound keeps the memory small whatever the
// image claims.
constexpr int kWholeImageBytes = 2 * 1024 * 1024;
// Headers of one track that the map shows; a track holding more is a broken one, and its sectors
// are still counted.
constexpr int kMapSectorsPerTrack = 1024;

Role roleOf(int diskId) {
  switch (diskKindOf(diskId)) {
    case DiskKind::kGame:
      return Role::kGameDisk;
    case DiskKind::kProgram:
      return Role::kProgramDisk;
    case DiskKind::kData:
      return Role::kDataDisk;
    case DiskKind::kNone:
      break;
  }
  return Role::kNotInSet;
}

// Selects image index and classifies it by its first sector, through the very read that tavik
// uses; only when that read fails does it look further, to say why.
void classify(D88File& image, int index, ImageReport& out) {
  std::uint8_t idSector[kIdSectorSize];
  out.diskId = readDiskId(image, index, idSector);
  if (image.mediaType() < 0) {
    out.role = Role::kUnreadableHeader;
  } else if (out.diskId >= 0) {
    out.role = roleOf(out.diskId);
  } else if (!image.hasTrack(0)) {
    out.role = Role::kNoTrack0;
  } else {
    SectorHeader found;
    if (image.findSector(0, 0, 0, 1, kPlanSizeCode, &found)) {
      out.role = Role::kShortIdSector;
      out.idSectorBytes = image.readSectorData(found, idSector, kIdSectorSize);
    } else {
      out.role = Role::kNoIdSector;
    }
  }
}

void putHeader(MapEntry& entry, const SectorHeader& header) {
  entry.sector = true;
  entry.c = static_cast<std::uint8_t>(header.c);
  entry.h = static_cast<std::uint8_t>(header.h);
  entry.n = static_cast<std::uint8_t>(header.n);
  entry.status = static_cast<std::uint8_t>(header.status);
  entry.deleted = header.deletedMark != 0;
  entry.dataSize = static_cast<std::uint16_t>(header.dataSize);
}

// The map of one image as it is drawn: a cell for each track and sector number. With every
// cell kept, each is a MapEntry found through an index; for the text map only the kind of each
// cell is kept, in a grid of a byte a place, which is all a walk of many sectors then touches.
class MapBuilder {
 public:
  explicit MapBuilder(bool keepCells) : keepCells_(keepCells) {
    if (keepCells_) {
      at_.assign(kTrackCount * kMapRows, -1);
    } else {
      grid_.assign(kTrackCount * kMapRows, Cell::kNone);
    }
  }

  // Lays a sector of the track on the map; a later one with the same number takes its cell.
  void lay(int track, const SectorHeader& header) {
    const Cell kind = isFlagged(header) ? Cell::kPresentFlagged : Cell::kPresent;
    if (!keepCells_) {
      if (Cell* shown = kindAt(track, header.r)) *shown = kind;
      return;
    }
    if (MapEntry* entry = cell(track, header.r)) {
      entry->cell = kind;
      putHeader(*entry, header);
    }
  }

  // Marks the planned sector at position with cell for the planned file; found is the sector
  // there, if any, and n the run's size code.
  void plan(const RunPosition& at, int n, Cell cell, int file, const SectorHeader* found) {
    // A sector that is bad for one run stays bad, whatever another run found there.
    if (!keepCells_) {
      Cell* shown = kindAt(at.track, at.r);
      if (shown != nullptr && *shown != Cell::kPlannedBad) *shown = cell;
      return;
    }
    MapEntry* mark = this->cell(at.track, at.r);
    if (mark == nullptr || mark->cell == Cell::kPlannedBad) return;
    mark->cell = cell;
    mark->file = static_cast<std::int8_t>(file);
    if (found != nullptr) {
      putHeader(*mark, *found);
    } else if (!mark->sector) {
      mark->c = static_cast<std::uint8_t>(at.c);
      mark->h = static_cast<std::uint8_t>(at.h);
      mark->n = static_cast<std::uint8_t>(n);
    }
  }

  // Adds the cells by track and sector number to the report's store of their kind; the builder
  // is empty again for the next image, and keeps its room.
  MapSlice storeIn(Report& report) {
    MapSlice slice = keepCells_ ? report.maps->add(orderedCells()) : report.marks->add(marks());
    inOrder_ = true;
    lastPlace_ = -1;
    return slice;
  }

 private:
  // Whether a cell made at place keeps the cells in order.
  void noteOrder(int place) {
    inOrder_ = inOrder_ && place > lastPlace_;
    lastPlace_ = place;
  }

  // The cell of (track, r), made empty the first time; null for a position outside the map.
  MapEntry* cell(int track, int r) {
    if (track < 0 || track >= kTrackCount || r < 0 || r >= kMapRows) return nullptr;
    const int place = track * kMapRows + r;
    int& index = at_[place];
    if (index < 0) {
      noteOrder(place);
      index = static_cast<int>(cells_.size());
      // Filled in place: a copy of an entry just written field by field waits on those writes.
      MapEntry& entry = cells_.emplace_back();
      entry.track = static_cast<std::uint8_t>(track);
      entry.r = static_cast<std::uint8_t>(r);
    }
    return &cells_[static_cast<std::size_t>(index)];
  }

  // The kind of the cell of (track, r), noted as shown the first time; null outside the map.
  Cell* kindAt(int track, int r) {
    if (track < 0 || track >= kTrackCount || r < 0 || r >= kMapRows) return nullptr;
    const int place = track * kMapRows + r;
    Cell& kind = grid_[place];
    if (kind == Cell::kNone) {
      noteOrder(place);
      shown_.push_back(place);
    }
    return &kind;
  }

  // A full map is read off the grid in order, which costs less than sorting it.
  bool readOffGrid(std::size_t cells) const {
    return !inOrder_ && cells * 16 > at_.size() + grid_.size();
  }

  // The cells by track and sector number; the index is left empty for the next image.
  const std::vector<MapEntry>& orderedCells() {
    if (readOffGrid(cells_.size())) {
      ordered_.clear();
      for (int& index : at_) {
        if (index < 0) continue;
        ordered_.push_back(cells_[static_cast<std::size_t>(index)]);
        index = -1;
      }
      cells_.swap(ordered_);
    } else {
      for (const MapEntry& entry : cells_) at_[entry.track * kMapRows + entry.r] = -1;
      // Tracks are laid in order, so an image whose sectors stand in order needs no sort.
      if (!inOrder_) {
        std::sort(cells_.begin(), cells_.end(), [](const MapEntry& a, const MapEntry& b) {
          return a.track != b.track ? a.track < b.track : a.r < b.r;
        });
      }
    }
    ordered_.swap(cells_);
    cells_.clear();
    return ordered_;
  }

  // The kinds shown, by track and sector number; the grid is left empty for the next image.
  const std::vector<MapMark>& marks() {
    marks_.clear();
    const auto mark = [this](int place) {
      // Written field by field where it stays: a mark made aside and copied in one piece would
      // wait on the writes of its bytes.
      MapMark& made = marks_.emplace_back();
      made.track = static_cast<std::uint8_t>(place / kMapRows);
      made.r = static_cast<std::uint8_t>(place % kMapRows);
      made.cell = grid_[place];
      grid_[place] = Cell::kNone;
    };
    if (readOffGrid(shown_.size())) {
      for (int place = 0; place < static_cast<int>(grid_.size()); ++place) {
        if (grid_[place] != Cell::kNone) mark(place);
      }
    } else {
      if (!inOrder_) std::sort(shown_.begin(), shown_.end());
      for (int place : shown_) mark(place);
    }
    shown_.clear();
    return marks_;
  }

  const bool keepCells_;
  // Every cell: an index by place into the cells as they were made.
  std::vector<int> at_;
  std::vector<MapEntry> cells_;
  std::vector<MapEntry> ordered_;
  // The kinds alone: a grid by place, and the places shown, as they were made.
  std::vector<Cell> grid_;
  std::vector<int> shown_;
  std::vector<MapMark> marks_;
  // Every cell so far came after the one made before it, by track and sector number.
  bool inOrder_ = true;
  int lastPlace_ = -1;
};

// What the bytes of the planned runs read so far hold: nothing yet, one byte, or more than one.
constexpr int kNoByteYet = -2;
constexpr int kManyBytes = -1;

void takeBytes(const std::uint8_t* bytes, int count, int& blank) {
  for (int i = 0; i < count && blank != kManyBytes; ++i) {
    if (blank == kNoByteYet) blank = bytes[i];
    if (bytes[i] != blank) blank = kManyBytes;
  }
}

// What the copy of each sector of a planned file in the image just taken into the assembly is,
// marked on the map; blank takes the bytes read (see takeBytes).
ProblemSector problemOf(const SectorInPlan& planned, const SectorCopy& copy) {
  ProblemSector sector;
  sector.at = planned.at;
  sector.needed = planned.needed;
  sector.trackAbsent = copy.trackAbsent;
  sector.dataSize = copy.dataSize;
  sector.bytes = copy.bytes;
  sector.status = copy.status;
  sector.deleted = copy.deleted;
  sector.problem = copy.state == CopyState::kShort     ? Problem::kShort
                   : copy.state == CopyState::kMissing ? Problem::kMissing
                                                       : Problem::kFlagged;
  return sector;
}

FileCheck checkFile(const SetAssembly& assembly, const FileCut& file, int setIndex, int fileIndex,
                    MapBuilder* map, int& blank) {
  FileCheck check;
  check.name = file.name;
  check.size = file.size;
  const int sectors = plannedSectorCount(file);
  for (int k = 0; k < sectors; ++k) {
    const SectorInPlan planned = plannedSector(file, k);
    const SectorCopy& copy = assembly.latestCopy(setIndex, k);
    const ProblemSector sector = problemOf(planned, copy);
    takeBytes(assembly.latestBytes(setIndex, k), copy.bytes, blank);
    Cell cell = Cell::kPlannedWhole;
    check.state = withSector(check.state, copy.state);
    switch (copy.state) {
      case CopyState::kWhole:
        break;
      case CopyState::kFlagged:
        cell = Cell::kPlannedFlagged;
        break;
      case CopyState::kShort:
      case CopyState::kMissing:
        cell = Cell::kPlannedBad;
        break;
    }
    if (cell != Cell::kPlannedWhole) {
      // Room for every sector of the run at the first problem: a damaged run has many.
      if (check.problems.empty()) {
        check.problems.reserve(static_cast<std::size_t>(sectors - k));
      }
      check.problems.push_back(sector);
    }
    if (map != nullptr) {
      // The header found is the one with the planned ID; the map shows what it records.
      SectorHeader header;
      header.c = planned.at.c;
      header.h = planned.at.h;
      header.r = planned.at.r;
      header.n = file.n;
      header.status = copy.status;
      header.deletedMark = copy.deleted ? kDeletedDataMark : 0;
      header.dataSize = copy.dataSize;
      map->plan(planned.at, file.n, cell, fileIndex,
                copy.state == CopyState::kMissing ? nullptr : &header);
    }
  }
  return check;
}

// Notes which planned sectors of the disk the image just added gives whole, its copies or, for a
// dump, the vote over them, and returns how many of them no image before it gave whole.
int noteWhole(const SetAssembly& assembly, int diskId, Report& report,
              const std::vector<SectorReads>& reads = {}) {
  if (report.wholeSoFar.empty()) report.wholeSoFar.resize(kSetFileCount);
  const DiskPlan plan = planFor(diskId);
  int recovered = 0;
  for (int i = 0; i < plan.fileCount; ++i) {
    const int setIndex = firstFileOfDisk(diskId) + i;
    std::vector<bool>& whole = report.wholeSoFar[static_cast<std::size_t>(setIndex)];
    const int sectors = plannedSectorCount(plan.files[i]);
    whole.resize(static_cast<std::size_t>(sectors));
    for (int k = 0; k < sectors; ++k) {
      if (whole[static_cast<std::size_t>(k)]) continue;
      if (assembly.latestCopy(setIndex, k).state != CopyState::kWhole) continue;
      whole[static_cast<std::size_t>(k)] = true;
      ++recovered;
    }
  }
  for (const SectorReads& sector : reads) {
    std::vector<bool>& whole = report.wholeSoFar[static_cast<std::size_t>(sector.fileIndex)];
    const auto k = static_cast<std::size_t>(sector.sector);
    if (!sector.voteWhole || k >= whole.size() || whole[k]) continue;
    whole[k] = true;
    ++recovered;
  }
  return recovered;
}

// The planned sectors of the disk that no image gave whole so far.
int notWholeSoFar(int diskId, const Report& report) {
  const DiskPlan plan = planFor(diskId);
  int count = 0;
  for (int i = 0; i < plan.fileCount; ++i) {
    const int setIndex = firstFileOfDisk(diskId) + i;
    const int sectors = plannedSectorCount(plan.files[i]);
    const std::vector<bool>* whole = report.wholeSoFar.empty()
                                         ? nullptr
                                         : &report.wholeSoFar[static_cast<std::size_t>(setIndex)];
    for (int k = 0; k < sectors; ++k) {
      if (whole == nullptr || static_cast<std::size_t>(k) >= whole->size() ||
          !(*whole)[static_cast<std::size_t>(k)]) {
        ++count;
      }
    }
  }
  return count;
}

// The cell of a whole planned sector of a dump: proved, weak or voted.
Cell dumpCell(const SectorReads& reads) {
  if (reads.voteWhole) return Cell::kPlannedVoted;
  if (reads.goodCrc < reads.copies) return Cell::kPlannedWeak;
  return Cell::kPlannedProved;
}

// What the tracks of one image show on the map: for each place a track starts, its sector count
// and, for each sector number, the last of its sectors among those shown, which is what the
// map's cell ends with. Tracks that start at the same place show the same, so that is worked out
// once for each place. Kept from image to image, so that its memory is taken once.
struct TrackSurvey {
  struct Shown {
    int count = 0;
    // The range in pool, once a second track starts at the same place.
    bool pooled = false;
    std::size_t first = 0;
    std::size_t last = 0;
  };
  std::unordered_map<std::int64_t, Shown> byStart;
  // The headers of every Shown, one range each.
  std::vector<SectorHeader> pool;
  int lastAt[kMapRows];

  TrackSurvey() { std::fill(std::begin(lastAt), std::end(lastAt), -1); }
};

// Counts the tracks and sectors of the selected image and lays its sectors on the map.
void surveyTracks(D88File& image, ImageReport& out, std::vector<SectorHeader>& headers,
                  MapBuilder* map, TrackSurvey& survey) {
  survey.byStart.clear();
  survey.pool.clear();
  // Where the headers in headers were listed from.
  std::int64_t listedStart = -1;
  for (int track = 0; track < kTrackCount; ++track) {
    if (!image.hasTrack(track)) continue;
    ++out.tracks;
    if (map == nullptr) {
      // Without a map only the count is needed: no header is kept.
      out.sectors += image.listSectors(track, headers.data(), 0);
      continue;
    }
    const std::int64_t start = image.trackOffset(track);
    const auto [at, isNew] = survey.byStart.try_emplace(start);
    TrackSurvey::Shown& shown = at->second;
    if (isNew) {
      // The usual case: a track of its own, laid on the map as it is listed.
      shown.count = image.listSectors(track, headers.data(), static_cast<int>(headers.size()));
      listedStart = start;
      out.sectors += shown.count;
      const int listed = std::min(shown.count, static_cast<int>(headers.size()));
      for (int i = 0; i < listed; ++i) map->lay(track, headers[static_cast<std::size_t>(i)]);
      continue;
    }
    if (!shown.pooled) {
      shown.pooled = true;
      // A track that shares the start of the one before finds its headers still listed; listed
      // again from the same start, they would be the same shown.count headers.
      if (start != listedStart) {
        static_cast<void>(
            image.listSectors(track, headers.data(), static_cast<int>(headers.size())));
        listedStart = start;
      }
      const int listed = std::min(shown.count, static_cast<int>(headers.size()));
      for (int i = 0; i < listed; ++i) survey.lastAt[headers[static_cast<std::size_t>(i)].r] = i;
      shown.first = survey.pool.size();
      for (int i = 0; i < listed; ++i) {
        const SectorHeader& header = headers[static_cast<std::size_t>(i)];
        if (survey.lastAt[header.r] == i) survey.pool.push_back(header);
      }
      shown.last = survey.pool.size();
      for (int i = 0; i < listed; ++i) survey.lastAt[headers[static_cast<std::size_t>(i)].r] = -1;
    }
    out.sectors += shown.count;
    for (std::size_t i = shown.first; i < shown.last; ++i) map->lay(track, survey.pool[i]);
  }
}

bool isDisk(Role role) {
  return role == Role::kGameDisk || role == Role::kDataDisk || role == Role::kProgramDisk;
}

void readImage(D88File& image, int index, std::vector<SectorHeader>& headers, MapBuilder* map,
               TrackSurvey& survey, SetAssembly& assembly, Report& report, ImageReport& out) {
  out.index = index;
  out.offset = image.imageOffset(index);
  classify(image, index, out);
  if (out.role == Role::kUnreadableHeader) return;
  out.diskSize = image.diskSize();
  out.mediaType = image.mediaType();
  out.writeProtected = image.writeProtected();
  out.nameBytes = image.diskName();
  out.plausibleHeader = beginsWithImageHeader(image, index);
  // Bytes that are no image header hold no tracks worth walking: tavik finds no disk there.
  if (!out.plausibleHeader && !isDisk(out.role)) return;
  surveyTracks(image, out, headers, map, survey);
  const DiskPlan plan = planFor(out.diskId);
  int blank = kNoByteYet;
  out.files.reserve(static_cast<std::size_t>(plan.fileCount));
  if (isDisk(out.role)) {
    // The image is still selected: the survey walks its tracks only.
    D88SectorSource source(image);
    assembly.addImage(source, {out.input, index}, out.diskId);
    noteWhole(assembly, out.diskId, report);
  }
  for (int i = 0; i < plan.fileCount; ++i) {
    out.files.push_back(
        checkFile(assembly, plan.files[i], firstFileOfDisk(out.diskId) + i, i, map, blank));
  }
  out.blankByte = blank >= 0 ? blank : -1;
  if (map != nullptr) out.map = map->storeIn(report);
}

void readInput(const std::string& path, const std::string& shownName, D88File& image,
               SetAssembly& assembly, Report& report) {
  InputReport input;
  input.path = path;
  input.shownName = shownName;
  input.size = image.fileSize();
  input.sizeIsLowerBound = image.sizeIsLowerBound();
  input.spoolError = image.spoolError();
  input.end = image.indexEnd();
  input.endOffset = image.indexEndOffset();
  input.badDiskSize = image.badDiskSize();
  input.unwalkedBytes = std::max<std::int64_t>(0, input.size - input.endOffset);
  input.start = readFileStart(image);
  const int inputIndex = static_cast<int>(report.inputs.size());

  // The headers of a track, listed for its map; without a map only counts are taken.
  std::vector<SectorHeader> headers(report.mapKind != MapKind::kNone ? kMapSectorsPerTrack : 0);
  // On the heap: a WebAssembly build has a small stack.
  const auto survey = std::make_unique<TrackSurvey>();
  std::unique_ptr<MapBuilder> map;
  if (report.mapKind != MapKind::kNone) {
    map = std::make_unique<MapBuilder>(report.mapKind == MapKind::kCells);
  }
  const std::size_t firstImage = report.images.size();
  // Room for the file's images at once: grown image by image, the list takes new pages at each
  // doubling. Never less than a doubling, so that 10,000 files of one image each stay linear.
  const std::size_t wanted = firstImage + static_cast<std::size_t>(image.imageCount());
  if (wanted > report.images.capacity()) {
    report.images.reserve(std::max(wanted, 2 * report.images.capacity()));
  }
  for (int i = 0; i < image.imageCount(); ++i) {
    ImageReport out;
    out.input = inputIndex;
    readImage(image, i, headers, map.get(), *survey, assembly, report, out);
    report.images.push_back(std::move(out));
  }
  // What follows the last image that could start one, and is no disk of the set, is not a D88
  // image but bytes that tavik happened to walk.
  std::size_t kept = report.images.size();
  while (kept > firstImage && !report.images[kept - 1].plausibleHeader &&
         !isDisk(report.images[kept - 1].role)) {
    --kept;
  }
  if (kept < report.images.size()) {
    input.notD88Bytes = input.size - report.images[kept].offset;
    report.images.resize(kept);
  } else {
    if (input.end == IndexEnd::kEndOfFile) input.notD88Bytes = input.unwalkedBytes;
    input.bytesPastEnd = std::max<std::int64_t>(0, input.endOffset - input.size);
  }
  input.images = static_cast<int>(kept - firstImage);
  report.inputs.push_back(input);
}

// Lays on the map every sector the dump's track holds: one with a good data CRC in some
// revolution shows so, whatever the other revolutions read.
void layDumpTrack(FluxImage& dump, const TrackPlace& place, MapBuilder& map) {
  const DecodedTrack* track = dump.decoded(place.cylinder, place.head);
  if (track == nullptr) return;
  const int index = place.cylinder * 2 + place.head;
  for (const bool good : {false, true}) {
    for (const DecodedSector& sector : track->sectors) {
      if (!sector.idCrcGood || sector.dataCrcGood != good) continue;
      SectorHeader header;
      header.c = sector.c;
      header.h = sector.h;
      header.r = sector.r;
      header.n = sector.n;
      header.status = sector.hasData && !good ? kBadDataCrcStatus : 0;
      header.deletedMark = sector.deleted ? kDeletedDataMark : 0;
      header.dataSize = static_cast<int>(sector.data.size());
      map.lay(index, header);
    }
  }
}

// A sector whose copies in the dump no good CRC proves, but whose vote passes the CRC, is whole
// in the dump on its own, as the set takes it.
void wholeByVote(ImageReport& dump) {
  for (const SectorReads& reads : dump.sectorReads) {
    if (!reads.voteWhole) continue;
    FileCheck& file =
        dump.files[static_cast<std::size_t>(reads.fileIndex - firstFileOfDisk(dump.diskId))];
    auto& problems = file.problems;
    problems.erase(std::remove_if(problems.begin(), problems.end(),
                                  [&](const ProblemSector& sector) {
                                    return sector.at.track == reads.at.track &&
                                           sector.at.r == reads.at.r;
                                  }),
                   problems.end());
    file.state = FileState::kWhole;
    for (const ProblemSector& sector : problems) {
      file.state =
          withSector(file.state, sector.problem == Problem::kFlagged ? CopyState::kFlagged
                                 : sector.problem == Problem::kShort ? CopyState::kShort
                                                                     : CopyState::kMissing);
    }
  }
}

// The input of a dump given as files: a KryoFlux folder counts the bytes of its stream files.
InputReport dumpInput(const std::vector<std::string>& files, const std::string& shownName) {
  InputReport input;
  input.path = files.front();
  input.dumpPaths = files;
  input.shownName = shownName;
  input.images = 1;
  for (const std::string& file : files) {
    std::error_code error;
    const std::filesystem::path at = std::filesystem::u8path(file);
    if (std::filesystem::is_directory(at, error)) {
      for (const KryoFluxFile& stream : listKryoFluxFolder(file)) {
        const auto size = std::filesystem::file_size(std::filesystem::u8path(stream.path), error);
        if (!error) input.size += static_cast<std::int64_t>(size);
      }
    } else {
      const auto size = std::filesystem::file_size(at, error);
      if (!error) input.size += static_cast<std::int64_t>(size);
    }
  }
  return input;
}

// Every track of the dump decoded, to count its sectors, laid on the map, and let go.
void readTracks(FluxImage& dump, MapBuilder* map, ImageReport& out) {
  for (const TrackPlace& place : dump.tracks()) {
    const FluxTrackFacts facts = dump.trackFacts(place.cylinder, place.head);
    if (map != nullptr && facts.present) layDumpTrack(dump, place, *map);
    dump.forgetTrack(place.cylinder, place.head);
    if (!facts.present) continue;
    ++out.tracks;
    out.revolutions = std::max(out.revolutions, facts.revolutions);
    int most = 0;
    for (int found : facts.sectorsPerRevolution) most = std::max(most, found);
    out.sectors += most;
    out.trackReads.push_back({place.cylinder, place.head, facts.revolutions, facts.encoding,
                              facts.dataRateKbps, facts.rpm, facts.sectorsPerRevolution});
  }
}

// What the dump's revolutions gave of each planned sector of its disk, in the order of the
// disk's files.
void readSectorReads(FluxSectorSource& source, const DiskPlan& plan, ImageReport& out) {
  int fileIndex = firstFileOfDisk(out.diskId);
  for (const FileCut& cut : plan) {
    for (int k = 0; k < plannedSectorCount(cut); ++k) {
      const SectorInPlan planned = plannedSector(cut, k);
      const RunPosition& at = planned.at;
      std::vector<FluxSectorCopy> copies;
      if (!source.crcCopies({at.track, at.c, at.h, at.r, cut.n, planned.needed}, copies)) break;
      const CopyChoice choice = chooseCopy(copies);
      SectorReads reads;
      reads.at = at;
      reads.fileIndex = fileIndex;
      reads.sector = k;
      reads.goodCrc = choice.goodCrc;
      reads.copies = choice.copies;
      reads.unstable = choice.unstable;
      reads.voteWhole = choice.goodCrc == 0 && voteCopies(copies).crcGood;
      out.sectorReads.push_back(reads);
    }
    ++fileIndex;
  }
}

// Takes the dump into the assembly, with what it gives of the sectors that earlier images of its
// disk did not give whole.
void addDump(FluxSectorSource& source, const DiskPlan& plan, int inputIndex, SetAssembly& assembly,
             Report& report, ImageReport& out) {
  bool earlier = false;
  for (const ImageReport& before : report.images) earlier = earlier || before.diskId == out.diskId;
  if (earlier) out.earlierNotWhole = notWholeSoFar(out.diskId, report);
  assembly.addImage(source, {inputIndex, 0}, out.diskId);
  readSectorReads(source, plan, out);
  const int recovered = noteWhole(assembly, out.diskId, report, out.sectorReads);
  if (earlier) out.recovered = recovered;
}

// A whole sector's cell says what proved it, its CRC or the vote over this dump's copies; the
// others stay as checkFile marked them.
void markProvedCells(const SetAssembly& assembly, const DiskPlan& plan, const ImageReport& out,
                     MapBuilder& map) {
  for (const SectorReads& reads : out.sectorReads) {
    const SectorCopy& copy = assembly.latestCopy(reads.fileIndex, reads.sector);
    if (copy.state != CopyState::kWhole && !reads.voteWhole) continue;
    const int fileOfDisk = reads.fileIndex - firstFileOfDisk(out.diskId);
    map.plan(reads.at, plan.files[fileOfDisk].n, dumpCell(reads), fileOfDisk, nullptr);
  }
}

// A dump is one image of one disk.
void readDump(const std::vector<std::string>& files, const std::string& shownName, FluxImage& dump,
              SetAssembly& assembly, Report& report) {
  const InputReport input = dumpInput(files, shownName);
  const int inputIndex = static_cast<int>(report.inputs.size());
  ImageReport out;
  out.input = inputIndex;
  out.mediaType = -1;
  FluxSectorSource source(dump);
  std::uint8_t idSector[kIdSectorSize];
  out.diskId = source.readDiskId(idSector);
  out.role = out.diskId >= 0 ? roleOf(out.diskId) : Role::kNoIdSector;
  out.dumpKind = dump.kind();
  out.stepping = dump.stepping();
  std::unique_ptr<MapBuilder> map;
  if (report.mapKind != MapKind::kNone) {
    map = std::make_unique<MapBuilder>(report.mapKind == MapKind::kCells);
  }
  readTracks(dump, map.get(), out);
  const DiskPlan plan = planFor(out.diskId);
  if (isDisk(out.role)) addDump(source, plan, inputIndex, assembly, report, out);
  int blank = kNoByteYet;
  out.files.reserve(static_cast<std::size_t>(plan.fileCount));
  for (int i = 0; i < plan.fileCount; ++i) {
    out.files.push_back(
        checkFile(assembly, plan.files[i], firstFileOfDisk(out.diskId) + i, i, map.get(), blank));
  }
  wholeByVote(out);
  if (map != nullptr) {
    markProvedCells(assembly, plan, out, *map);
    out.map = map->storeIn(report);
  }
  out.blankByte = blank >= 0 ? blank : -1;
  report.images.push_back(std::move(out));
  report.inputs.push_back(input);
}

// Nothing, tavik on the files as given, or the pieces of a split file to join first.
Advice adviceFor(const Report& report) {
  Advice advice;
  const int inputs = static_cast<int>(report.inputs.size());
  std::vector<int> run;
  bool previousIsPiece = false;
  for (int i = 0; i <= inputs; ++i) {
    bool continues = false;
    if (i > 0 && i < inputs && !report.inputs[i].start.beginsWithImage) {
      const InputReport& before = report.inputs[i - 1];
      continues = previousIsPiece || (before.images > 0 && before.bytesPastEnd > 0);
    }
    if (!continues) {
      if (run.size() > 1) advice.pieces.push_back(run);
      run.clear();
    }
    if (i < inputs) run.push_back(i);
    previousIsPiece = continues;
  }
  if (!advice.pieces.empty()) return advice;
  // Images stand in file order, so the files with a disk are counted in one pass.
  int filesWithDisks = 0;
  int lastWithDisk = -1;
  for (const ImageReport& image : report.images) {
    if (image.files.empty() || image.input == lastWithDisk) continue;
    lastWithDisk = image.input;
    ++filesWithDisks;
  }
  advice.runTavik = filesWithDisks > 1;
  return advice;
}

void settle(SetAssembly& assembly, Report& report) {
  std::unordered_map<std::string, int> names;
  for (const InputReport& in : report.inputs) ++names[in.shownName];
  for (InputReport& in : report.inputs) in.nameRepeated = names[in.shownName] > 1;

  const int count = static_cast<int>(report.images.size());
  int previous[kDiskCount] = {-1, -1, -1, -1, -1, -1};
  for (int i = 0; i < count; ++i) {
    ImageReport& image = report.images[i];
    if (image.files.empty()) continue;
    if (previous[image.diskId] >= 0) report.images[previous[image.diskId]].replacedBy = i;
    previous[image.diskId] = i;
  }

  assembly.settleAll();
  for (int id = 0; id < kDiskCount; ++id) {
    report.diskImages[id] = assembly.imagesOf(id);
    report.finalImage[id] =
        assembly.imagesOf(id) > 0 ? report.imageAt(assembly.lastImageOf(id)) : -1;
  }
  bool anyDisk = false;
  report.assembled.clear();
  report.assembled.reserve(kSetFileCount);
  for (int index = 0; index < kSetFileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    report.assembled.push_back(file);
    anyDisk = anyDisk || file.written();
    if (file.state == FileState::kWhole) ++report.filesWhole;
    if (file.state == FileState::kIncomplete) report.notWhole.push_back(file.cut.name);
    if (file.state == FileState::kFlagged) report.flagged.push_back(file.cut.name);
  }
  for (const AssembledFile& file : report.assembled) {
    for (const SourceRun& run : file.sources()) {
      const int image = report.imageAt(run.from);
      if (image >= 0) report.images[static_cast<std::size_t>(image)].sectorsTaken += run.count;
    }
  }
  for (std::size_t i = 0; i < report.images.size(); ++i) {
    ImageReport& image = report.images[i];
    if (image.replacedBy >= 0) ++report.replaced;
    const bool last = image.diskId >= 0 && image.diskId < kDiskCount &&
                      report.finalImage[image.diskId] == static_cast<int>(i);
    std::vector<TrackPlace> notWhole;
    for (SectorReads& reads : image.sectorReads) {
      const SectorCopy& chosen =
          report.assembled[static_cast<std::size_t>(reads.fileIndex)].chosen[reads.sector];
      reads.voted = chosen.voted && chosen.from == ImagePlace{image.input, image.index};
      reads.whole = chosen.state == CopyState::kWhole;
      if (last && chosen.state != CopyState::kWhole) {
        ++image.reReadSectors;
        notWhole.push_back({reads.at.track / 2, reads.at.track % 2});
      }
    }
    if (!notWhole.empty()) image.reReadCylinders = cylindersToReRead(notWhole);
  }
  report.wholeSoFar.clear();
  if (anyDisk) report.advice = adviceFor(report);
}

}  // namespace

namespace {

std::vector<WalkNote> imageNotes(const InputReport& in) {
  if (in.images == 0) {
    switch (whyNoImage(in.start, in.size, in.end)) {
      case NoImage::kEmpty:
        return {WalkNote::kEmpty};
      case NoImage::kArchive:
        return {WalkNote::kArchive};
      case NoImage::kShorterThanHeader:
        return {WalkNote::kShorterThanHeader};
      case NoImage::kBadFirstDiskSize:
        return {WalkNote::kBadFirstDiskSize};
      case NoImage::kNotD88File:
        break;
    }
    return {WalkNote::kNotD88File};
  }
  std::vector<WalkNote> notes;
  if (in.bytesPastEnd > 0) notes.push_back(WalkNote::kPastEnd);
  if (in.notD88Bytes > 0) {
    notes.push_back(WalkNote::kNotD88Bytes);
  } else if (in.unwalkedBytes > 0 && in.end == IndexEnd::kImageLimit) {
    notes.push_back(WalkNote::kImageLimit);
  } else if (in.unwalkedBytes > 0 && in.end == IndexEnd::kBadDiskSize) {
    notes.push_back(WalkNote::kBadDiskSize);
  } else if (in.unwalkedBytes > 0 && in.end == IndexEnd::kOffsetLimit) {
    notes.push_back(WalkNote::kOffsetLimit);
  }
  return notes;
}

}  // namespace

std::vector<WalkNote> walkNotes(const InputReport& in) {
  std::vector<WalkNote> notes = imageNotes(in);
  if (in.spoolError != 0) notes.push_back(WalkNote::kStreamCut);
  if (in.sizeIsLowerBound) notes.push_back(WalkNote::kStreamGoesOn);
  return notes;
}

std::vector<MapEntry> Report::mapOf(int image) const {
  if (mapKind != MapKind::kCells) return {};
  return maps->records(images[static_cast<std::size_t>(image)].map);
}

std::vector<MapMark> Report::marksOf(int image) const {
  if (mapKind == MapKind::kMarks) {
    return marks->records(images[static_cast<std::size_t>(image)].map);
  }
  std::vector<MapMark> shown;
  for (const MapEntry& entry : mapOf(image)) shown.push_back({entry.track, entry.r, entry.cell});
  return shown;
}

int Report::imageAt(ImagePlace place) const {
  const auto before = [](const ImageReport& image, const ImagePlace& at) {
    return image.input < at.input || (image.input == at.input && image.index < at.image);
  };
  const auto found = std::lower_bound(images.begin(), images.end(), place, before);
  if (found == images.end() || found->input != place.input || found->index != place.image) {
    return -1;
  }
  return static_cast<int>(found - images.begin());
}

FileCheck Report::assembledCheck(int fileIndex) const {
  const AssembledFile& file = assembled[static_cast<std::size_t>(fileIndex)];
  FileCheck check;
  check.name = file.cut.name;
  check.size = file.cut.size;
  check.state = file.state;
  for (int k = 0; k < file.sectorCount; ++k) {
    if (file.chosen[k].state == CopyState::kWhole) continue;
    check.problems.push_back(problemOf(plannedSector(file.cut, k), file.chosen[k]));
  }
  return check;
}

bool Report::complete() const {
  return filesWhole == kSetFileCount;
}

std::string mediaName(int mediaType) {
  switch (mediaType) {
    case kMedia2D:
      return "2D";
    case kMedia2DD:
      return "2DD";
    case kMedia2HD:
      return "2HD";
    case kMedia1D:
      return "1D";
    case kMedia1DD:
      return "1DD";
    default:
      return mediaType < 0 ? "?" : hexByte(mediaType);
  }
}

std::string hexByte(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

bool buildReport(const std::vector<std::string>& paths, const std::vector<std::string>& shownNames,
                 MapKind map, Report* report, std::unique_ptr<SetAssembly>* kept) {
  report->mapKind = map;
  // On the heap: a WebAssembly build has a small stack.
  auto assembly = std::make_unique<SetAssembly>();
  std::size_t i = 0;
  for (const DumpInput& given : groupDumpInputs(paths)) {
    const std::size_t first = i;
    i += given.paths.size();
    const auto shownAt = [&](std::size_t at) -> const std::string& {
      return at < shownNames.size() ? shownNames[at] : paths[at];
    };
    if (given.flux) {
      FluxImage dump;
      if (openDump(dump, given)) {
        readDump(given.paths, shownAt(first), dump, *assembly, *report);
        continue;
      }
    }
    // A dump that holds nothing tavik reads is read as any other file, and said to be no D88 file.
    for (std::size_t k = 0; k < given.paths.size(); ++k) {
      D88File image;
      image.readWholeImages(kWholeImageBytes);
      image.countWholeStreams(true);
      if (!image.open(given.paths[k].c_str())) {
        InputReport failed;
        failed.path = given.paths[k];
        failed.shownName = shownAt(first + k);
        failed.openError = image.openError();
        report->inputs.push_back(failed);
        return false;
      }
      readInput(given.paths[k], shownAt(first + k), image, *assembly, *report);
    }
  }
  settle(*assembly, *report);
  if (kept != nullptr) *kept = std::move(assembly);
  return true;
}
