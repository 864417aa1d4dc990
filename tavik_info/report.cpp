#include "report.h"

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace {

// Sector numbers as a map row holds them.
constexpr int kMapRows = 256;
// Images up to this size (a 2HD disk is about 1.3 MB) are read whole, each in one read: the report
// walks every track, and the bound keeps the memory small whatever the image claims.
constexpr int kWholeImageBytes = 2 * 1024 * 1024;
// Headers of one track that the map shows; a track holding more is a broken one, and its sectors
// are still counted.
constexpr int kMapSectorsPerTrack = 1024;

bool isFlagged(const SectorHeader& sector) {
  return sector.deletedMark != 0 || sector.status != kStatusNormal;
}

Role roleOf(int diskId) {
  if (diskId == kGameDiskId) return Role::kGameDisk;
  if (diskId == kProgramDiskId) return Role::kProgramDisk;
  if (diskId > kGameDiskId && diskId < kProgramDiskId) return Role::kDataDisk;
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

// Checks every sector of one planned run, as tavik's read would meet it, and marks it on the map.
FileCheck checkFile(D88File& image, const FileCut& file, Cell* grid) {
  FileCheck check;
  check.name = file.name;
  check.size = file.size;
  const int sectorSize = 128 << file.n;
  RunPosition at{file.track, file.c, file.h, file.r};
  std::vector<std::uint8_t> data(static_cast<std::size_t>(sectorSize));
  for (int done = 0; done < file.size; done += sectorSize) {
    ProblemSector sector;
    sector.at = at;
    sector.needed = std::min(sectorSize, file.size - done);
    SectorHeader header;
    bool problem = true;
    if (!image.findSector(at.track, at.c, at.h, at.r, file.n, &header)) {
      sector.trackAbsent = !image.hasTrack(at.track);
      sector.problem = Problem::kMissing;
    } else {
      sector.dataSize = header.dataSize;
      sector.bytes = image.readSectorData(header, data.data(), sector.needed);
      sector.status = header.status;
      sector.deleted = header.deletedMark != 0;
      if (sector.bytes < sector.needed) {
        sector.problem = Problem::kShort;
      } else if (isFlagged(header)) {
        sector.problem = Problem::kFlagged;
      } else {
        problem = false;
      }
    }
    Cell cell = Cell::kPlannedWhole;
    if (problem) {
      if (sector.problem == Problem::kFlagged) {
        cell = Cell::kPlannedFlagged;
        if (check.state == FileState::kWhole) check.state = FileState::kFlagged;
      } else {
        cell = Cell::kPlannedBad;
        check.state = FileState::kIncomplete;
      }
      check.problems.push_back(sector);
    }
    if (grid != nullptr && at.track >= 0 && at.track < kTrackCount && at.r >= 0 &&
        at.r < kMapRows) {
      Cell& mark = grid[at.track * kMapRows + at.r];
      // A sector that is bad for one run stays bad, whatever another run found there.
      if (mark != Cell::kPlannedBad) mark = cell;
    }
    at = image.nextInRun(at);
  }
  return check;
}

// Counts the tracks and sectors of the selected image and lays its sectors on the map.
void surveyTracks(D88File& image, ImageReport& out, std::vector<SectorHeader>& headers,
                  Cell* grid) {
  for (int track = 0; track < kTrackCount; ++track) {
    if (!image.hasTrack(track)) continue;
    ++out.tracks;
    // Without a map only the count is needed: no header is kept.
    const int capacity = grid == nullptr ? 0 : static_cast<int>(headers.size());
    const int count = image.listSectors(track, headers.data(), capacity);
    out.sectors += count;
    if (grid == nullptr) continue;
    const int shown = std::min(count, static_cast<int>(headers.size()));
    for (int i = 0; i < shown; ++i) {
      grid[track * kMapRows + headers[i].r] =
          isFlagged(headers[i]) ? Cell::kPresentFlagged : Cell::kPresent;
    }
  }
}

void readImage(D88File& image, int index, bool withMap, std::vector<SectorHeader>& headers,
               std::vector<Cell>& grid, ImageReport& out) {
  out.index = index;
  out.offset = image.imageOffset(index);
  classify(image, index, out);
  if (out.role == Role::kUnreadableHeader) return;
  out.diskSize = image.diskSize();
  out.mediaType = image.mediaType();
  out.writeProtected = image.writeProtected();
  out.nameBytes = image.diskName();
  Cell* cells = nullptr;
  if (withMap) {
    std::fill(grid.begin(), grid.end(), Cell::kNone);
    cells = grid.data();
  }
  surveyTracks(image, out, headers, cells);
  for (const FileCut& file : planFor(out.diskId)) {
    out.files.push_back(checkFile(image, file, cells));
  }
  if (cells == nullptr) return;
  for (int track = 0; track < kTrackCount; ++track) {
    for (int r = 0; r < kMapRows; ++r) {
      const Cell cell = grid[track * kMapRows + r];
      if (cell != Cell::kNone) {
        out.map.push_back({static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(r), cell});
      }
    }
  }
}

void readInput(const std::string& path, D88File& image, bool withMap, Report& report) {
  InputReport input;
  input.path = path;
  input.size = image.fileSize();
  input.images = image.imageCount();
  input.end = image.indexEnd();
  input.endOffset = image.indexEndOffset();
  input.badDiskSize = image.badDiskSize();
  input.unwalkedBytes = std::max<std::int64_t>(0, input.size - input.endOffset);
  const int inputIndex = static_cast<int>(report.inputs.size());
  report.inputs.push_back(input);

  std::vector<SectorHeader> headers(kMapSectorsPerTrack);
  std::vector<Cell> grid(withMap ? kTrackCount * kMapRows : 0);
  for (int i = 0; i < input.images; ++i) {
    ImageReport out;
    out.input = inputIndex;
    readImage(image, i, withMap, headers, grid, out);
    report.images.push_back(std::move(out));
  }
}

// "A", "A and B", "A, B and C".
std::string joinList(const std::vector<std::string>& items) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += i + 1 == items.size() ? " and " : ", ";
    joined += items[i];
  }
  return joined;
}

// "the game disk, data disks 1 and 3 and the program disk".
std::string diskList(const std::vector<int>& ids) {
  std::vector<std::string> parts;
  std::vector<std::string> data;
  for (int id : ids) {
    if (id > kGameDiskId && id < kProgramDiskId) data.push_back(std::to_string(id));
  }
  for (int id : ids) {
    if (id == kGameDiskId) parts.push_back("the game disk");
  }
  if (data.size() == 1) parts.push_back("data disk " + data[0]);
  if (data.size() > 1) parts.push_back("data disks " + joinList(data));
  for (int id : ids) {
    if (id == kProgramDiskId) parts.push_back("the program disk");
  }
  return joinList(parts);
}

void settle(Report& report) {
  const int count = static_cast<int>(report.images.size());
  for (int i = 0; i < count; ++i) {
    ImageReport& image = report.images[i];
    if (image.files.empty()) continue;
    int& last = report.finalImage[image.diskId];
    if (last >= 0) report.images[last].replacedBy = i;
    last = i;
  }

  std::vector<int> missing;
  std::vector<std::string> incomplete, flagged, replaced;
  for (int id = 0; id < kDiskCount; ++id) {
    const int last = report.finalImage[id];
    if (last < 0) {
      missing.push_back(id);
      continue;
    }
    const std::vector<FileCheck>& files = report.images[last].files;
    int notWhole = 0;
    for (const FileCheck& file : files) {
      if (file.state == FileState::kWhole) ++report.filesWhole;
      if (file.state == FileState::kIncomplete) ++notWhole;
    }
    // A disk with none of its files whole is named once, not file by file.
    if (notWhole == static_cast<int>(files.size())) {
      incomplete.push_back("all " + std::to_string(notWhole) + " files of " + diskList({id}));
      continue;
    }
    for (const FileCheck& file : files) {
      if (file.state == FileState::kIncomplete) incomplete.push_back(file.name);
      if (file.state == FileState::kFlagged) flagged.push_back(file.name);
    }
  }
  for (int i = 0; i < count; ++i) {
    const ImageReport& image = report.images[i];
    if (image.replacedBy < 0) continue;
    replaced.push_back(" The files of " + imageLabel(report, image.replacedBy) +
                       " replace those of " + imageLabel(report, i) + " (" +
                       diskTitle(image.diskId) + ").");
  }

  std::string verdict;
  if (missing.size() == static_cast<std::size_t>(kDiskCount)) {
    verdict = "tavik would write none of the 70 files: no disk of the set is there.";
  } else if (missing.empty() && incomplete.empty() && flagged.empty()) {
    verdict = "tavik would write all 70 files whole.";
  } else {
    verdict = "tavik would write " + std::to_string(report.filesWhole) + " of 70 files whole";
    if (!missing.empty()) verdict += "; missing: " + diskList(missing);
    if (!incomplete.empty()) verdict += "; not read whole: " + joinList(incomplete);
    if (!flagged.empty()) verdict += "; flagged when imaged: " + joinList(flagged);
    verdict += ".";
  }
  for (const std::string& note : replaced) verdict += note;
  report.verdict = verdict;
}

}  // namespace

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

std::string statusName(int status) {
  switch (status) {
    case kStatusNormal:
      return "normal";
    case kStatusDeletedData:
      return "deleted data";
    case kStatusIdCrcError:
      return "ID CRC error";
    case kStatusDataCrcError:
      return "data CRC error";
    case kStatusNoAddressMark:
      return "no address mark";
    case kStatusNoDataMark:
      return "no data mark";
    default:
      return "unknown status";
  }
}

std::string diskTitle(int diskId) {
  if (diskId == kGameDiskId) return "game disk";
  if (diskId == kProgramDiskId) return "program disk";
  return "data disk " + std::to_string(diskId);
}

std::string imageLabel(const Report& report, int image) {
  const ImageReport& at = report.images[image];
  std::string label = "image " + std::to_string(at.index);
  if (report.inputs.size() > 1) {
    label += " of " + printableText(report.inputs[at.input].path, Charset::kUtf8);
  }
  return label;
}

bool buildReport(const std::vector<std::string>& paths, bool withMap, Report* report,
                 std::string* failedPath) {
  for (const std::string& path : paths) {
    D88File image;
    image.readWholeImages(kWholeImageBytes);
    if (!image.open(path.c_str())) {
      *failedPath = path;
      return false;
    }
    readInput(path, image, withMap, *report);
  }
  settle(*report);
  return true;
}
