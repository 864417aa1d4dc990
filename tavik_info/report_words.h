#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue.h"
#include "report.h"

// The report's facts put into sentences of the catalogue, in one language: the text report and
// the page both say exactly these.

// "1 byte", "2 bytes".
std::string bytesText(std::int64_t count, Language language);
// "data CRC error" and the other FDC status codes of the format.
std::string statusName(int status, Language language);
// "B.d88", or "B.d88 (file 4)" when the same name is given more than once.
std::string inputLabel(const Report& report, int input, Language language);
// "image 3", or "image 3 of B.d88" when the report has several files.
std::string imageLabel(const Report& report, int image, Language language);
// "data disk 2", "none: no track 0".
std::string roleText(const ImageReport& image, Language language);

// "B.d88: 1474560 bytes, 2 images".
std::string inputHeading(const Report& report, int input, Language language);
// The notes on the file's walk, in the order of walkNotes.
std::vector<std::string> inputNotes(const InputReport& input, Language language);
// The same for the page, which takes the files dropped on it: an archive's note says to drop
// what is inside.
std::vector<std::string> pageInputNotes(const InputReport& input, Language language);
// The headings of the image table, and the row of one image under them.
std::vector<std::string> imageColumns(Language language);
std::vector<std::string> imageRow(const ImageReport& image, Language language);

// "game disk, image 0: 3 of 4 files whole".
// For a dump: what it is, and the lines of its planned sectors that not every revolution read
// with a good CRC.
std::vector<std::string> dumpLines(const ImageReport& image, Language language);
// The command line that reads again the cylinders of the image's sectors whole in no copy, or ""
// when there are none.
std::string reReadCommand(const ImageReport& image);
// For a KryoFlux stream, the DTC command lines that read the same cylinders again, or "".
std::string reReadKryoFluxCommand(const ImageReport& image);
// Revolutions the re-read command asks for.
inline constexpr int kReReadRevolutions = 10;
// The JSON's word for a dump's kind.
const char* dumpKindKey(ImageKind kind);

std::string diskHeading(const Report& report, int image, Language language);
// The note on a disk whose planned files hold one byte only, or "" for any other.
std::string blankDiskNote(const ImageReport& image, Language language);
// "MUS000 (512 bytes): not read whole", for a file that is not whole.
std::string fileLine(const FileCheck& file, Language language);
// The file's problem sectors, neighbours in a track with the same problem on one line.
std::vector<std::string> sectorLines(const FileCheck& file, Language language);

// A line about a file, with the lines below it; state is what the page colours it by: "", a
// FileState's key, or "filled" for a copy's damage that the other images fill.
struct FileWords {
  std::string state;
  std::string line;
  std::vector<std::string> below;
};

// One image of a disk read from several, on its own: what that copy lacks.
struct CopyWords {
  std::string heading;
  // The note of blankDiskNote, or "".
  std::string blank;
  std::vector<FileWords> files;
};

// A disk read from more than one image: the disk as the set takes it from all of them, how many
// of its planned sectors each image gives, every file's sources (the image of each sector for a
// file that takes sectors of several), the files whose copies differ, the files no copy makes
// whole or unflagged, and then each image's own damage.
struct SeveralDumps {
  std::string heading;
  std::string takes;
  std::vector<std::string> images;
  std::vector<FileWords> files;
  std::vector<CopyWords> copies;
};

std::vector<SeveralDumps> severalDumps(const Report& report, Language language);
// The same as lines of text, two spaces for each level below a heading.
std::vector<std::string> assemblyLines(const Report& report, Language language);
// The disk of the image is read from more than one image: its words are in severalDumps.
bool readFromSeveral(const Report& report, int image);

// "Map of image 0 (game disk)".
std::string mapTitle(const Report& report, int image, Language language);
// What a kind of cell means, for the legend.
std::string legendText(Cell cell, Language language);
// All that a cell of image's map tells: its ID, its header and the file it belongs to.
std::string cellDetail(const ImageReport& image, const MapEntry& cell, Language language);

// The lines that say how to cut the set, commands included; none when there is nothing to say.
std::vector<std::string> adviceLines(const Report& report, Language language);
// For the page, which takes files and not commands: a line for each run of split pieces.
std::vector<std::string> pageAdvice(const Report& report, Language language);
// The last line of the report.
std::string verdictText(const Report& report, Language language);
