// The report as one JSON document for scripts. Its keys are documented in tavik-info(1).

#include <nlohmann/json.hpp>

#include "report.h"
#include "text.h"

namespace {

using Json = nlohmann::ordered_json;

const char* roleKey(Role role) {
  switch (role) {
    case Role::kGameDisk:
      return "game_disk";
    case Role::kDataDisk:
      return "data_disk";
    case Role::kProgramDisk:
      return "program_disk";
    case Role::kUnreadableHeader:
      return "unreadable_header";
    case Role::kNoTrack0:
      return "no_track_0";
    case Role::kNoIdSector:
      return "no_id_sector";
    case Role::kShortIdSector:
      return "short_id_sector";
    case Role::kNotInSet:
      return "not_in_set";
  }
  return "";
}

const char* stateKey(FileState state) {
  switch (state) {
    case FileState::kWhole:
      return "whole";
    case FileState::kIncomplete:
      return "incomplete";
    case FileState::kFlagged:
      return "flagged";
  }
  return "";
}

const char* problemKey(Problem problem) {
  switch (problem) {
    case Problem::kMissing:
      return "missing";
    case Problem::kShort:
      return "short";
    case Problem::kFlagged:
      return "flagged";
  }
  return "";
}

const char* walkEndKey(IndexEnd end) {
  switch (end) {
    case IndexEnd::kEndOfFile:
      return "end_of_file";
    case IndexEnd::kImageLimit:
      return "image_limit";
    case IndexEnd::kBadDiskSize:
      return "bad_disk_size";
    case IndexEnd::kOffsetLimit:
      return "offset_limit";
  }
  return "";
}

std::string hexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// An empty object with room for its keys. The library's ordered objects copy their members, not
// move them, when they grow: a member set before the room runs out may hold the whole report.
Json objectWith(std::size_t keys) {
  Json::object_t members;
  members.reserve(keys);
  return Json(std::move(members));
}

// A value, or null where there is none.
Json valueOr(int value, int none) {
  return value == none ? Json(nullptr) : Json(value);
}

const char* noteKey(WalkNote note) {
  switch (note) {
    case WalkNote::kEmpty:
      return "empty";
    case WalkNote::kArchive:
      return "archive";
    case WalkNote::kShorterThanHeader:
      return "shorter_than_header";
    case WalkNote::kBadFirstDiskSize:
      return "bad_first_disk_size";
    case WalkNote::kNotD88File:
      return "not_d88_file";
    case WalkNote::kPastEnd:
      return "past_end";
    case WalkNote::kNotD88Bytes:
      return "not_d88_bytes";
    case WalkNote::kImageLimit:
      return "image_limit";
    case WalkNote::kBadDiskSize:
      return "bad_disk_size";
    case WalkNote::kOffsetLimit:
      return "offset_limit";
    case WalkNote::kStreamGoesOn:
      return "stream_goes_on";
    case WalkNote::kStreamCut:
      return "stream_cut";
  }
  return "";
}

const char* cellKey(Cell cell) {
  switch (cell) {
    case Cell::kNone:
      return "none";
    case Cell::kPresent:
      return "present";
    case Cell::kPresentFlagged:
      return "present_flagged";
    case Cell::kPlannedWhole:
      return "planned_whole";
    case Cell::kPlannedFlagged:
      return "planned_flagged";
    case Cell::kPlannedBad:
      return "planned_bad";
  }
  return "";
}

Json fileJson(const InputReport& in) {
  Json file = objectWith(12);
  // Paths stay as given; bytes that are not UTF-8 become U+FFFD when the document is written.
  file["path"] = in.shownName;
  file["size"] = in.size;
  file["size_is_lower_bound"] = in.sizeIsLowerBound;
  file["images"] = in.images;
  file["unwalked_bytes"] = in.unwalkedBytes;
  file["bytes_past_end"] = in.bytesPastEnd;
  file["not_d88_bytes"] = in.notD88Bytes;
  file["archive"] = in.archive != nullptr ? Json(in.archive) : Json(nullptr);
  file["walk_end"] = walkEndKey(in.end);
  file["walk_end_offset"] = in.endOffset;
  file["bad_disk_size"] = in.end == IndexEnd::kBadDiskSize ? Json(in.badDiskSize) : Json(nullptr);
  Json notes = Json::array();
  for (WalkNote note : walkNotes(in)) notes.push_back(noteKey(note));
  file["notes"] = std::move(notes);
  return file;
}

Json sectorJson(const ProblemSector& sector) {
  Json json = objectWith(11);
  json["track"] = sector.at.track;
  json["c"] = sector.at.c;
  json["h"] = sector.at.h;
  json["r"] = sector.at.r;
  json["problem"] = problemKey(sector.problem);
  json["track_absent"] = sector.trackAbsent;
  json["needed"] = sector.needed;
  json["data_size"] = sector.problem == Problem::kMissing ? Json(nullptr) : Json(sector.dataSize);
  json["bytes"] = sector.bytes;
  json["status"] = valueOr(sector.status, -1);
  json["deleted"] = sector.deleted;
  return json;
}

Json imageJson(const ImageReport& image) {
  Json json = objectWith(16);
  json["file"] = image.input;
  json["index"] = image.index;
  json["offset"] = image.offset;
  json["disk_size"] = image.diskSize;
  json["media_type"] = valueOr(image.mediaType, -1);
  json["media"] = mediaName(image.mediaType);
  json["write_protected"] = image.writeProtected;
  json["name"] = printableText(image.nameBytes, Charset::kCp932);
  json["name_hex"] = hexBytes(image.nameBytes);
  json["tracks"] = image.tracks;
  json["sectors"] = image.sectors;
  json["disk_id"] = valueOr(image.diskId, -1);
  json["role"] = roleKey(image.role);
  json["replaced_by"] = valueOr(image.replacedBy, -1);
  Json planned = Json::array();
  for (const FileCheck& file : image.files) {
    Json entry = objectWith(4);
    entry["name"] = file.name;
    entry["size"] = file.size;
    entry["state"] = stateKey(file.state);
    Json sectors = Json::array();
    for (const ProblemSector& sector : file.problems) sectors.push_back(sectorJson(sector));
    entry["sectors"] = std::move(sectors);
    planned.push_back(std::move(entry));
  }
  json["planned"] = std::move(planned);
  return json;
}

Json cellJson(const ImageReport& image, const MapEntry& entry) {
  Json cell = objectWith(10);
  cell["track"] = entry.track;
  cell["r"] = entry.r;
  cell["cell"] = cellKey(entry.cell);
  cell["c"] = entry.c;
  cell["h"] = entry.h;
  cell["n"] = entry.n;
  cell["data_size"] = entry.sector ? Json(entry.dataSize) : Json(nullptr);
  cell["status"] = entry.sector ? Json(entry.status) : Json(nullptr);
  cell["deleted"] = entry.sector ? Json(entry.deleted) : Json(nullptr);
  cell["file"] = entry.file >= 0 ? Json(image.files[static_cast<std::size_t>(entry.file)].name)
                                 : Json(nullptr);
  return cell;
}

Json setJson(const Report& report) {
  Json present = Json::array(), missing = Json::array();
  for (int id = 0; id < kDiskCount; ++id) {
    (report.finalImage[id] >= 0 ? present : missing).push_back(id);
  }
  Json set = objectWith(11);
  set["disks_present"] = std::move(present);
  set["disks_missing"] = std::move(missing);
  set["files_whole"] = report.filesWhole;
  set["files_planned"] = kSetFileCount;
  set["complete"] = report.complete();
  set["not_whole"] = report.notWhole;
  set["flagged"] = report.flagged;
  set["images_replaced"] = report.replaced;
  Json pieces = Json::array();
  for (const std::vector<int>& run : report.advice.pieces) pieces.push_back(run);
  set["pieces"] = std::move(pieces);
  set["verdict"] = report.verdict;
  return set;
}

std::string dump(const Json& json, bool indented) {
  return json.dump(indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

// Indents every line after the first of an indented dump by depth more spaces.
std::string nested(const std::string& text, const char* depth) {
  // Built afresh in one pass: inserting at each line feed would move the rest of a long text
  // once for every line.
  std::string indented;
  indented.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    indented += ch;
    if (ch == '\n') indented += depth;
  }
  return indented;
}

}  // namespace

std::string jsonImageMap(const Report& report, int image) {
  const ImageReport& at = report.images[static_cast<std::size_t>(image)];
  std::string cells = "[";
  for (const MapEntry& entry : report.mapOf(image)) {
    if (cells.size() > 1) cells += ',';
    cells += dump(cellJson(at, entry), false);
  }
  return cells + "]";
}

void writeJsonReport(const Report& report, bool withMap, bool indented,
                     const std::function<void(const std::string&)>& write) {
  // The document is written image by image, so that only one image stands in the library's form
  // at a time; each map cell is a line of its own.
  const char* newline = indented ? "\n" : "";
  const char* level1 = indented ? "\n  " : "";
  const char* level2 = indented ? "\n    " : "";
  const char* colon = indented ? ": " : ":";
  Json files = Json::array();
  for (const InputReport& in : report.inputs) files.push_back(fileJson(in));
  write(std::string("{") + level1 + "\"files\"" + colon +
        (indented ? nested(dump(files, true), "  ") : dump(files, false)) + "," + level1 +
        "\"images\"" + colon + "[");
  for (std::size_t i = 0; i < report.images.size(); ++i) {
    const ImageReport& image = report.images[i];
    std::string text = dump(imageJson(image), indented);
    const std::string separator = (i == 0 ? "" : ",") + std::string(level2);
    if (!withMap) {
      write(separator + (indented ? nested(text, "    ") : text));
      continue;
    }
    // In place of the closing brace: the map, then the brace. The cells are written a batch at
    // a time, so that a large map never stands whole as text.
    text.erase(text.rfind('}'));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    text += std::string(",") + (indented ? "\n  " : "") + "\"map\"" + colon + "[";
    write(separator + (indented ? nested(text, "    ") : text));
    const std::vector<MapEntry> cells = report.mapOf(static_cast<int>(i));
    const char* cellLine = indented ? "\n        " : "";
    std::string batch;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      batch += (k == 0 ? "" : ",") + std::string(cellLine) + dump(cellJson(image, cells[k]), false);
      if (batch.size() >= 64 * 1024) {
        write(batch);
        batch.clear();
      }
    }
    write(batch + (indented && !cells.empty() ? "\n      " : "") + "]" +
          (indented ? "\n    " : "") + "}");
  }
  write(std::string(report.images.empty() ? "" : level1) + "]," + level1 + "\"set\"" + colon +
        (indented ? nested(dump(setJson(report), true), "  ") : dump(setJson(report), false)) +
        newline + "}\n");
}

std::string jsonReport(const Report& report, bool withMap, bool indented) {
  std::string text;
  writeJsonReport(report, withMap, indented, [&text](const std::string& piece) { text += piece; });
  return text;
}
