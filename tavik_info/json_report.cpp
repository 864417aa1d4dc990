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

Json fileJson(const InputReport& in) {
  Json file = objectWith(8);
  // Paths stay as given; bytes that are not UTF-8 become U+FFFD when the document is written.
  file["path"] = in.shownName;
  file["size"] = in.size;
  file["images"] = in.images;
  file["unwalked_bytes"] = in.unwalkedBytes;
  file["bytes_past_end"] = in.bytesPastEnd;
  file["not_d88_bytes"] = in.notD88Bytes;
  file["archive"] = in.archive != nullptr ? Json(in.archive) : Json(nullptr);
  file["walk_end"] = walkEndKey(in.end);
  return file;
}

Json sectorJson(const ProblemSector& sector) {
  Json json = objectWith(8);
  json["track"] = sector.at.track;
  json["c"] = sector.at.c;
  json["h"] = sector.at.h;
  json["r"] = sector.at.r;
  json["problem"] = problemKey(sector.problem);
  json["bytes"] = sector.bytes;
  json["status"] = valueOr(sector.status, -1);
  json["deleted"] = sector.deleted;
  return json;
}

Json imageJson(const ImageReport& image) {
  Json json = objectWith(15);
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

}  // namespace

std::string jsonReport(const Report& report) {
  Json document = objectWith(3);
  Json files = Json::array();
  for (const InputReport& in : report.inputs) files.push_back(fileJson(in));
  document["files"] = std::move(files);
  Json images = Json::array();
  for (const ImageReport& image : report.images) images.push_back(imageJson(image));
  document["images"] = std::move(images);

  Json present = Json::array(), missing = Json::array();
  for (int id = 0; id < kDiskCount; ++id) {
    (report.finalImage[id] >= 0 ? present : missing).push_back(id);
  }
  Json set = objectWith(8);
  set["disks_present"] = std::move(present);
  set["disks_missing"] = std::move(missing);
  set["files_whole"] = report.filesWhole;
  set["files_planned"] = kSetFileCount;
  set["complete"] = report.complete();
  set["images_replaced"] = report.replaced;
  Json pieces = Json::array();
  for (const std::vector<int>& run : report.advice.pieces) pieces.push_back(run);
  set["pieces"] = std::move(pieces);
  set["verdict"] = report.verdict;
  document["set"] = std::move(set);
  std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}
