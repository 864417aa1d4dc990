// The report as text for a person, at most 80 columns wide but for long names and paths.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "report.h"
#include "report_words.h"
#include "text.h"

namespace {

// The map shows at most this many cylinders side by side; more are split into blocks.
constexpr int kMapMaxColumns = 64;
// Bytes of text handed on at once, about.
constexpr std::size_t kPieceBytes = 64 * 1024;
// The map's row labels, "  H0 R  1 ", and the cylinder label before the numbers take this many
// columns, or more where the cylinder label needs more.
constexpr std::size_t kMapLabelWidth = 10;
// The widest cylinder label a language's word may make.
constexpr std::size_t kMapLabelMaxWidth = 32;

std::string pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t have = displayWidth(text);
  if (have >= width) return text;
  const std::string space(width - have, ' ');
  return right ? space + text : text + space;
}

void trimRight(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

// One row an image, the name last: the numbers and roles fit 80 columns beside a name of up to
// 16 characters.
void writeImageTable(const Report& report, int input, Language language, std::string& out) {
  // Images stand in file order: this file's are one range of them.
  const auto byInput = [](const ImageReport& image, int value) { return image.input < value; };
  const auto first = std::lower_bound(report.images.begin(), report.images.end(), input, byInput);
  std::vector<std::vector<std::string>> rows = {imageColumns(language)};
  std::vector<std::string> dumps;
  for (auto image = first; image != report.images.end() && image->input == input; ++image) {
    rows.push_back(imageRow(*image, language));
    for (const std::string& line : dumpLines(*image, language)) dumps.push_back(line);
  }
  if (rows.size() == 1) return;
  // The index, offset, disk size and counts stand to the right; the name, last, is not padded.
  constexpr bool kRight[] = {true, false, true, true, false, false, true, true, false};
  constexpr std::size_t kColumns = sizeof kRight / sizeof kRight[0];
  std::size_t widths[kColumns] = {};
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t k = 0; k + 1 < kColumns; ++k) {
      widths[k] = std::max(widths[k], displayWidth(row[k]));
    }
  }
  for (const std::vector<std::string>& row : rows) {
    std::string line = " ";
    for (std::size_t k = 0; k < kColumns; ++k) line += " " + pad(row[k], widths[k], kRight[k]);
    trimRight(line);
    out += line + "\n";
  }
  for (const std::string& line : dumps) out += "  " + line + "\n";
}

void writeDiskFiles(const Report& report, int image, Language language, std::string& out) {
  const ImageReport& disk = report.images[image];
  out += diskHeading(report, image, language) + "\n";
  const std::string blank = blankDiskNote(disk, language);
  if (!blank.empty()) out += "  " + blank + "\n";
  for (const FileCheck& file : disk.files) {
    if (file.state == FileState::kWhole) continue;
    out += "  ";
    out += fileLine(file, language);
    out += '\n';
    for (const std::string& line : sectorLines(file, language)) {
      out += "    ";
      out += line;
      out += '\n';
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
    case Cell::kPlannedProved:
      return '@';
    case Cell::kPlannedWeak:
      return '~';
    case Cell::kPlannedVoted:
      return 'V';
    case Cell::kPlannedFlagged:
      return '!';
    case Cell::kPlannedBad:
      return 'X';
  }
  return ' ';
}

// Two lines of three: the planned cells above, the others below, each under the one above; a
// dump's map has a third line, of what proved its whole sectors.
void writeLegend(bool dump, Language language, std::string& out) {
  const Cell kLayout[3][3] = {{Cell::kPlannedWhole, Cell::kPlannedBad, Cell::kPlannedFlagged},
                              {Cell::kPresent, Cell::kPresentFlagged, Cell::kNone},
                              {Cell::kPlannedProved, Cell::kPlannedWeak, Cell::kPlannedVoted}};
  const int lines = dump ? 3 : 2;
  std::string items[3][3];
  std::size_t widths[3] = {};
  for (int line = 0; line < lines; ++line) {
    for (int k = 0; k < 3; ++k) {
      const Cell cell = kLayout[line][k];
      items[line][k] = cell == Cell::kNone
                           ? fill(Say::kLegendBlank, language, {legendText(cell, language)})
                           : std::string(1, cellMark(cell)) + " " + legendText(cell, language);
      widths[k] = std::max(widths[k], displayWidth(items[line][k]));
    }
  }
  for (int line = 0; line < lines; ++line) {
    std::string text = " ";
    for (int k = 0; k < 3; ++k) text += " " + pad(items[line][k], widths[k] + 2, false);
    trimRight(text);
    out += text + "\n";
  }
  out += "\n";
}

// The grid of one map's cells. It stands as the map is drawn, a row of cylinders for each head and
// sector number, so that drawing a row reads one run of bytes.
struct MapGrid {
  static constexpr int kCylinders = (kTrackCount + 1) / 2;
  // Where the row of a head and sector number starts, and where a track's cell stands in it.
  static int row(int head, int r) { return (head * kMapRows + r) * kCylinders; }
  static int at(int track, int r) { return row(track % 2, r) + track / 2; }
  // On the heap: 42 KB would overflow a small stack, as a WebAssembly build has.
  std::vector<Cell> cells = std::vector<Cell>(2 * kMapRows * kCylinders, Cell::kNone);
};

// The two lines of cylinder numbers over the cylinders from first to last: tens, then units.
void writeCylinderNumbers(const std::string& label, std::size_t labelWidth, int first, int last,
                          std::string& out) {
  out += label;
  for (int c = first; c < last; ++c) out += static_cast<char>('0' + c / 10 % 10);
  out += '\n';
  out.append(labelWidth, ' ');
  for (int c = first; c < last; ++c) out += static_cast<char>('0' + c % 10);
  out += '\n';
}

// "  H0 R  1 ", then a mark for each cylinder from first to last, without the blanks at the end.
void writeMapRow(const MapGrid& grid, int head, int r, std::size_t labelWidth, int first, int last,
                 std::string& out) {
  const char label[] = {' ',
                        ' ',
                        'H',
                        static_cast<char>('0' + head),
                        ' ',
                        'R',
                        r >= 100 ? static_cast<char>('0' + r / 100) : ' ',
                        r >= 10 ? static_cast<char>('0' + r / 10 % 10) : ' ',
                        static_cast<char>('0' + r % 10),
                        ' '};
  char line[kMapLabelMaxWidth + kMapMaxColumns + 1];
  std::memcpy(line, label, sizeof label);
  std::size_t length = sizeof label;
  while (length < labelWidth) line[length++] = ' ';
  const Cell* row = &grid.cells[MapGrid::row(head, r)];
  for (int c = first; c < last; ++c) line[length++] = cellMark(row[c]);
  while (line[length - 1] == ' ') --length;
  line[length++] = '\n';
  out.append(line, length);
}

void writeMap(const Report& report, int image, Language language, std::string& out) {
  out += fill(Say::kMapTitleWithAxes, language,
              {mapTitle(report, image, language), fill(Say::kMapAxes, language)});
  out += '\n';
  const std::vector<MapMark> cells = report.marksOf(image);
  if (cells.empty()) {
    // A map whose records were lost is not a map without sectors.
    const MapSlice& kept = report.images[static_cast<std::size_t>(image)].map;
    const bool lost = kept.lost || kept.count > 0;
    out += "  (" + fill(lost ? Say::kMapNotKept : Say::kNoSectors, language) + ")\n\n";
    return;
  }
  MapGrid grid;
  int cylinders = 0;
  // The sector numbers each head shows, in order.
  bool used[2][kMapRows] = {};
  for (const MapMark& entry : cells) {
    cylinders = std::max(cylinders, entry.track / 2 + 1);
    used[entry.track % 2][entry.r] = true;
    grid.cells[MapGrid::at(entry.track, entry.r)] = entry.cell;
  }
  std::vector<int> rows[2];
  for (int head = 0; head < 2; ++head) {
    for (int r = 0; r < kMapRows; ++r) {
      if (used[head][r]) rows[head].push_back(r);
    }
  }
  const int blocks = (cylinders + kMapMaxColumns - 1) / kMapMaxColumns;
  const int width = (cylinders + blocks - 1) / blocks;
  // The cylinder label keeps a space before the numbers, however wide its word.
  const std::string cylinder = "  " + fill(Say::kMapCylinder, language) + " ";
  const std::size_t labelWidth =
      std::min(kMapLabelMaxWidth, std::max(kMapLabelWidth, displayWidth(cylinder)));
  const std::string cylinderLabel = pad(cylinder, labelWidth, false);
  for (int first = 0; first < cylinders; first += width) {
    const int last = std::min(cylinders, first + width);
    writeCylinderNumbers(cylinderLabel, labelWidth, first, last, out);
    for (int head = 0; head < 2; ++head) {
      if (head == 1 && !rows[0].empty() && !rows[1].empty()) out += '\n';
      for (int r : rows[head]) writeMapRow(grid, head, r, labelWidth, first, last, out);
    }
    if (last < cylinders) out += '\n';
  }
  writeLegend(report.images[image].dumpKind != ImageKind::kUnknown, language, out);
}

}  // namespace

void writeTextReport(const Report& report, bool withMap, Language language,
                     const std::function<void(const std::string&)>& write) {
  std::string out;
  out.reserve(2 * kPieceBytes);
  // Handed on once a piece is full, between parts: so every piece ends a line.
  const auto flush = [&](bool last) {
    if (out.empty() || (!last && out.size() < kPieceBytes)) return;
    write(out);
    out.clear();
  };
  const int inputs = static_cast<int>(report.inputs.size());
  for (int input = 0; input < inputs; ++input) {
    out += inputHeading(report, input, language) + "\n";
    for (const std::string& note : inputNotes(report.inputs[input], language)) {
      out += "  " + note + "\n";
    }
    writeImageTable(report, input, language, out);
    out += "\n";
    flush(false);
  }
  bool anyDisk = false;
  for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
    // A disk read from several images is told once, with all its copies, below.
    if (report.images[i].files.empty() || readFromSeveral(report, i)) continue;
    anyDisk = true;
    writeDiskFiles(report, i, language, out);
    flush(false);
  }
  if (anyDisk) out += "\n";
  const std::vector<std::string> assembly = assemblyLines(report, language);
  for (const std::string& line : assembly) out += line + "\n";
  if (!assembly.empty()) out += "\n";
  if (withMap) {
    for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
      writeMap(report, i, language, out);
      flush(false);
    }
  }
  const std::vector<std::string> advice = adviceLines(report, language);
  for (const std::string& line : advice) out += line + "\n";
  if (!advice.empty()) out += "\n";
  out += verdictText(report, language) + "\n";
  flush(true);
}

std::string textReport(const Report& report, bool withMap, Language language) {
  std::string text;
  writeTextReport(report, withMap, language, [&text](const std::string& piece) { text += piece; });
  return text;
}
