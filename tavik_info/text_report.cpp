// The report as text for a person, at most 80 columns wide but for long names and paths.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "report.h"
#include "shell_words.h"
#include "text.h"

namespace {

// The map shows at most this many cylinders side by side; more are split into blocks.
constexpr int kMapMaxColumns = 64;

std::string number(std::int64_t value) {
  return std::to_string(value);
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string plural(std::int64_t count, const char* one, const char* many) {
  return number(count) + " " + (count == 1 ? one : many);
}

std::string roleText(const ImageReport& image) {
  switch (image.role) {
    case Role::kGameDisk:
    case Role::kDataDisk:
    case Role::kProgramDisk:
      return diskTitle(image.diskId) + (image.replacedBy >= 0 ? ", replaced" : "");
    case Role::kUnreadableHeader:
      return "none: bad header";
    case Role::kNoTrack0:
      return "none: no track 0";
    case Role::kNoIdSector:
      return "none: no C0 H0 R1 N1";
    case Role::kShortIdSector:
      return "none: C0 H0 R1 N1 short";
    case Role::kNotInSet:
      return "none: id " + number(image.diskId);
  }
  return "";
}

std::string noteText(const InputReport& in, WalkNote note) {
  switch (note) {
    case WalkNote::kEmpty:
      return "no D88 image: the file is empty";
    case WalkNote::kArchive:
      return std::string("a ") + in.archive +
             " archive, not a D88 file: unpack it, and give tavik the D88 files inside";
    case WalkNote::kShorterThanHeader:
      return "no D88 image: the file is shorter than one " + number(kImageHeaderSize) +
             "-byte image header";
    case WalkNote::kBadFirstDiskSize:
      return "no D88 image: the first header gives a disk size of " + number(in.badDiskSize) +
             ", less than the header's own " + number(kImageHeaderSize) + " bytes";
    case WalkNote::kNotD88File:
      return "not a D88 file: it does not begin with a D88 image header";
    case WalkNote::kPastEnd:
      return "image " + number(in.images - 1) + " runs " +
             plural(in.bytesPastEnd, "byte", "bytes") +
             " past the end of the file: its last sectors are missing";
    case WalkNote::kNotD88Bytes:
      return plural(in.notD88Bytes, "byte", "bytes") +
             (in.notD88Bytes == 1 ? " after the last image is" : " after the last image are") +
             " not a D88 image";
    case WalkNote::kImageLimit:
      return "tavik walks the first " + number(kMaxImages) + " images only: the " +
             plural(in.unwalkedBytes, "byte", "bytes") + " after them are not walked";
    case WalkNote::kBadDiskSize:
      return "the header at offset " + number(in.endOffset) + " gives a disk size of " +
             number(in.badDiskSize) + ", less than a header: tavik stops there, and " +
             plural(in.unwalkedBytes, "byte", "bytes") + " are not walked";
    case WalkNote::kOffsetLimit:
      return "the next image would start past offset 2147483647, where tavik stops: " +
             plural(in.unwalkedBytes, "byte", "bytes") + " are not walked";
    case WalkNote::kStreamGoesOn:
      return "the stream goes on past the " + plural(in.size, "byte", "bytes") +
             " read of it: it holds at least that many";
    case WalkNote::kStreamCut:
      return std::string("a temporary file for the stream could not be written (") +
             std::strerror(in.spoolError) + "): it is taken as ending after " +
             plural(in.size, "byte", "bytes");
  }
  return "";
}

// One row an image, the name last: the numbers and roles fit 80 columns beside a name of up to
// 16 characters.
void writeImageTable(const Report& report, int input, std::string& out) {
  // Images stand in file order: this file's are one range of them.
  const auto byInput = [](const ImageReport& image, int value) { return image.input < value; };
  const auto first = std::lower_bound(report.images.begin(), report.images.end(), input, byInput);
  std::vector<const ImageReport*> rows;
  for (auto image = first; image != report.images.end() && image->input == input; ++image) {
    rows.push_back(&*image);
  }
  if (rows.empty()) return;
  std::size_t indexWidth = 1, roleWidth = 4, offsetWidth = 6, sizeWidth = 9, sectorsWidth = 7;
  for (const ImageReport* image : rows) {
    indexWidth = std::max(indexWidth, number(image->index).size());
    roleWidth = std::max(roleWidth, roleText(*image).size());
    offsetWidth = std::max(offsetWidth, number(image->offset).size());
    sizeWidth = std::max(sizeWidth, number(image->diskSize).size());
    sectorsWidth = std::max(sectorsWidth, number(image->sectors).size());
  }
  out += "  " + padLeft("#", indexWidth) + " " + padRight("role", roleWidth) + " " +
         padLeft("offset", offsetWidth) + " " + padLeft("disk size", sizeWidth) +
         " media wp  tracks " + padLeft("sectors", sectorsWidth) + " name\n";
  for (const ImageReport* image : rows) {
    std::string row =
        "  " + padLeft(number(image->index), indexWidth) + " " +
        padRight(roleText(*image), roleWidth) + " " + padLeft(number(image->offset), offsetWidth) +
        " " + padLeft(number(image->diskSize), sizeWidth) + " " +
        padRight(mediaName(image->mediaType), 5) + " " + (image->writeProtected ? "yes" : "no ") +
        " " + padLeft(number(image->tracks), 6) + " " +
        padLeft(number(image->sectors), sectorsWidth) + " " +
        printableText(image->nameBytes, Charset::kCp932);
    while (row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
}

std::string flagText(const ProblemSector& sector) {
  std::string text;
  if (sector.deleted) text = "deleted-data mark";
  if (sector.status != kStatusNormal) {
    if (!text.empty()) text += ", ";
    text += statusName(sector.status) + " (status " + hexByte(sector.status) + ")";
  }
  return text;
}

std::string problemText(const ProblemSector& sector) {
  switch (sector.problem) {
    case Problem::kMissing:
      return sector.trackAbsent ? "missing: the image has no track " + number(sector.at.track)
                                : "missing: no sector with this ID in the track";
    case Problem::kShort: {
      std::string text =
          "short: " + number(sector.bytes) + " of " + number(sector.needed) + " bytes" +
          (sector.dataSize >= sector.needed ? ", the file ends inside its data" : "");
      const std::string flags = flagText(sector);
      return flags.empty() ? text : text + "; " + flags;
    }
    case Problem::kFlagged:
      return "flagged: " + flagText(sector);
  }
  return "";
}

void writeDiskFiles(const Report& report, int image, std::string& out) {
  const ImageReport& disk = report.images[image];
  int whole = 0;
  for (const FileCheck& file : disk.files) {
    if (file.state == FileState::kWhole) ++whole;
  }
  const int total = static_cast<int>(disk.files.size());
  out += diskTitle(disk.diskId) + ", " + imageLabel(report, image);
  if (disk.replacedBy >= 0) {
    out += " (its files are replaced by " + imageLabel(report, disk.replacedBy) + ")";
  }
  if (whole == total) {
    out += ": all " + number(total) + " files whole\n";
    return;
  }
  out += ": " + number(whole) + " of " + number(total) + " files whole\n";
  for (const FileCheck& file : disk.files) {
    if (file.state == FileState::kWhole) continue;
    out += "  " + file.name + " (" + number(file.size) + " bytes): " +
           (file.state == FileState::kIncomplete ? "not read whole" : "flagged when imaged") + "\n";
    // Every problem sector is listed; neighbours in a track with the same problem share a line.
    const std::vector<ProblemSector>& problems = file.problems;
    for (std::size_t i = 0; i < problems.size();) {
      const ProblemSector& first = problems[i];
      const std::string text = problemText(first);
      std::size_t next = i + 1;
      while (next < problems.size() && problems[next].at.track == first.at.track &&
             problems[next].at.r == problems[next - 1].at.r + 1 &&
             problemText(problems[next]) == text) {
        ++next;
      }
      std::string sectors = "R " + number(first.at.r);
      if (next - i > 1) sectors = "R " + number(first.at.r) + "-" + number(problems[next - 1].at.r);
      out += "    track " + number(first.at.track) + ", C " + number(first.at.c) + " H " +
             number(first.at.h) + " " + sectors + ": " + text + "\n";
      i = next;
    }
  }
}

char cellMark(Cell cell) {
  switch (cell) {
    case Cell::kNone:
      return ' ';
    case Cell::kPresent:
      return '.';
    case Cell::kPresentFlagged:
      return '?';
    case Cell::kPlannedWhole:
      return '#';
    case Cell::kPlannedFlagged:
      return '!';
    case Cell::kPlannedBad:
      return 'X';
  }
  return ' ';
}

void writeMap(const Report& report, int image, std::string& out) {
  const ImageReport& disk = report.images[image];
  out += "Map of " + imageLabel(report, image) + " (" + roleText(disk) +
         "): cylinders across, head and sector down\n";
  const std::vector<MapEntry> cells = report.mapOf(image);
  if (cells.empty()) {
    out += "  (no sectors)\n\n";
    return;
  }
  int cylinders = 0;
  std::set<int> rows[2];
  // On the heap: 42 KB would overflow a small stack, as a WebAssembly build has.
  std::vector<Cell> grid(kTrackCount * 256, Cell::kNone);
  for (const MapEntry& entry : cells) {
    cylinders = std::max(cylinders, entry.track / 2 + 1);
    rows[entry.track % 2].insert(entry.r);
    grid[entry.track * 256 + entry.r] = entry.cell;
  }
  const int blocks = (cylinders + kMapMaxColumns - 1) / kMapMaxColumns;
  const int width = (cylinders + blocks - 1) / blocks;
  for (int first = 0; first < cylinders; first += width) {
    const int last = std::min(cylinders, first + width);
    std::string tens = "  cyl     ", units = "          ";
    for (int c = first; c < last; ++c) {
      tens += static_cast<char>('0' + c / 10 % 10);
      units += static_cast<char>('0' + c % 10);
    }
    out += tens + "\n" + units + "\n";
    for (int head = 0; head < 2; ++head) {
      if (head == 1 && !rows[0].empty() && !rows[1].empty()) out += "\n";
      for (int r : rows[head]) {
        char label[16];
        std::snprintf(label, sizeof label, "  H%d R%3d ", head, r);
        std::string line = label;
        for (int c = first; c < last; ++c) line += cellMark(grid[(2 * c + head) * 256 + r]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
      }
    }
    if (last < cylinders) out += "\n";
  }
  out += "  # planned, whole   X planned, missing or short   ! planned, flagged\n";
  out += "  . not planned      ? not planned, flagged        blank: no sector\n\n";
}

// The commands that cut the set: tavik with the files in the order given, after joining the
// pieces of a file that was split by bytes.
void writeAdvice(const Report& report, std::string& out) {
  const Advice& advice = report.advice;
  std::vector<std::string> files;
  std::size_t next = 0;
  const int inputs = static_cast<int>(report.inputs.size());
  for (int i = 0; i < inputs; ++i) {
    if (next < advice.pieces.size() && advice.pieces[next].front() == i) {
      const std::vector<int>& pieces = advice.pieces[next];
      const std::string joined =
          advice.pieces.size() == 1 ? "SET.d88" : "SET-" + number(next + 1) + ".d88";
      std::vector<std::string> paths;
      for (int piece : pieces) paths.push_back(report.inputs[piece].path);
      out += next == 0 ? "These files look like the pieces of one D88 file, cut by bytes: join "
                         "them, then cut the set.\n"
                       : "";
      out += "  " + joinCommand(paths, joined) + "\n";
      files.push_back(joined);
      i = pieces.back();
      ++next;
      continue;
    }
    files.push_back(report.inputs[i].path);
  }
  if (advice.pieces.empty()) out += "To cut the set, run tavik on these files in this order:\n";
  out += "  " + fileCommand("tavik", files) + "\n\n";
}

}  // namespace

std::string textReport(const Report& report, bool withMap) {
  std::string out;
  const int inputs = static_cast<int>(report.inputs.size());
  for (int input = 0; input < inputs; ++input) {
    const InputReport& in = report.inputs[input];
    out += inputLabel(report, input) + ": " + (in.sizeIsLowerBound ? "at least " : "") +
           plural(in.size, "byte", "bytes") + ", " + plural(in.images, "image", "images") + "\n";
    for (WalkNote note : walkNotes(in)) out += "  " + noteText(in, note) + "\n";
    writeImageTable(report, input, out);
    out += "\n";
  }
  bool anyDisk = false;
  for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
    if (report.images[i].files.empty()) continue;
    writeDiskFiles(report, i, out);
    anyDisk = true;
  }
  if (anyDisk) out += "\n";
  if (withMap) {
    for (int i = 0; i < static_cast<int>(report.images.size()); ++i) writeMap(report, i, out);
  }
  if (report.advice.runTavik || !report.advice.pieces.empty()) writeAdvice(report, out);
  out += report.verdict + "\n";
  return out;
}
