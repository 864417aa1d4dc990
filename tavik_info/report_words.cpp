/*
 * Turns the results held in a Report into headings, notes, table cells, map details, shell
 * commands and a closing verdict, in the language the caller picks. Wording comes mostly from
 * fill(), which takes a Say entry and the values to put into it, so the code here decides which
 * entry applies and in what order the pieces stand. Small helpers word one sector, label or name;
 * larger builders group those into lines for a file, a disk or the whole set. Nothing is kept
 * between calls, and the Report must be complete beforehand, because per-disk results are looked
 * up by position.
 */
#include "report_words.h"

#include <algorithm>

#include "shell_words.h"
#include "text.h"

namespace {

// Takes 64 bits so that byte counts and offsets keep their value; narrower integers widen on the
// way in.
std::string number(std::int64_t value) {
  return std::to_string(value);
}

// "A", "A and B", "A, B and C"; in Japanese "A、B、C".
std::string joinList(const std::vector<std::string>& items, Language language) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last gap gets the "and" entry and earlier gaps the comma entry. With three items, i = 1
    // adds the comma and i = 2 adds "and"; a single item gets neither, and an empty list gives an
    // empty string.
    if (i > 0) joined += fill(i + 1 == items.size() ? Say::kListAnd : Say::kListComma, language);
    joined += items[i];
  }
  return joined;
}

// "the game disk, data disks 1 and 3 and the program disk"; in Japanese each disk by its name.
std::string diskList(const std::vector<int>& ids, Language language) {
  std::vector<std::string> parts;
  // Japanese names each disk in full and in the order given, so the grouping of data disks below
  // does not apply.
  if (language == Language::kJapanese) {
    for (int id : ids) parts.push_back(diskTitle(id, language));
    return joinList(parts, language);
  }
  // Data disk numbers are collected first because the wording depends on how many there are.
  // Whatever the order of ids, the result runs game disk, data disks, program disk, since the
  // program disk is only remembered in a flag until the end.
  std::vector<std::string> data;
  bool program = false;
  for (int id : ids) {
    if (diskKindOf(id) == DiskKind::kGame) parts.push_back(fill(Say::kTheGameDisk, language));
    // A data disk's number in the text is its id, unchanged.
    if (diskKindOf(id) == DiskKind::kData) data.push_back(number(id));
    program = program || diskKindOf(id) == DiskKind::kProgram;
  }
  if (data.size() == 1) parts.push_back(fill(Say::kDataDisk, language, {data[0]}));
  // The numbers are joined into one phrase here, and that phrase then counts as a single item in
  // the outer list, which gives the "and" inside "data disks 1 and 3".
  if (data.size() > 1) parts.push_back(fill(Say::kDataDisks, language, {joinList(data, language)}));
  if (program) parts.push_back(fill(Say::kTheProgramDisk, language));
  return joinList(parts, language);
}

// Both marks can apply to one sector, and then they are joined by commaList. A sector that is not
// deleted and has normal status gives an empty string, which problemText uses to leave the flags
// out.
std::string flagText(const ProblemSector& sector, Language language) {
  std::vector<std::string> flags;
  if (sector.deleted) flags.push_back(fill(Say::kDeletedMark, language));
  if (sector.status != kStatusNormal) {
    flags.push_back(fill(Say::kStatusFlag, language,
                         {statusName(sector.status, language), hexByte(sector.status)}));
  }
  return commaList(flags, language);
}

// The wording depends only on the fields that saysTheSame in sectorLines compares. If another
// field is used here, add it to that comparison too, or sectors with different texts will be
// merged into one line.
std::string problemText(const ProblemSector& sector, Language language) {
  switch (sector.problem) {
    case Problem::kMissing:
      // When the whole track is absent the text names the track, otherwise it speaks of the sector
      // alone.
      return sector.trackAbsent ? fill(Say::kMissingTrack, language, {number(sector.at.track)})
                                : fill(Say::kMissingSector, language);
    case Problem::kShort: {
      std::string text =
          fill(Say::kShortSector, language, {number(sector.bytes), number(sector.needed)});
      // Here bytes falls short of needed although dataSize would have covered it, so the plain
      // "short" text is wrapped in a second phrase. With needed 256, dataSize 256 and bytes 100
      // the wrap applies; with dataSize 128 it does not.
      if (sector.dataSize >= sector.needed) text = fill(Say::kShortInsideData, language, {text});
      const std::string flags = flagText(sector, language);
      // A short sector may also be flagged; its flags are added to the same text, so one sector
      // still gives one line.
      return flags.empty() ? text : fill(Say::kShortAndFlags, language, {text, flags});
    }
    case Problem::kFlagged:
      return fill(Say::kFlaggedSector, language, {flagText(sector, language)});
  }
  return "";
}

// Words one note of an input's walk. Each note draws on different fields of the InputReport, so a
// new WalkNote needs its own case; without one the note comes out as an empty string.
std::string noteText(const InputReport& in, WalkNote note, Language language) {
  switch (note) {
    case WalkNote::kEmpty:
    case WalkNote::kArchive:
    case WalkNote::kShorterThanHeader:
    case WalkNote::kBadFirstDiskSize:
    case WalkNote::kNotD88File:
      // These five notes share one path: the reason is worked out again by whyNoImage from the
      // input's start, size and end, and not from the note itself.
      return noImageText(whyNoImage(in.start, in.size, in.end), in.start.archive, in.badDiskSize,
                         language);
    case WalkNote::kPastEnd:
      // The note is about the last image of the input. Indexes start at 0, so with 3 images it
      // names image 2.
      return fill(Say::kNotePastEnd, language,
                  {number(in.images - 1), bytesText(in.bytesPastEnd, language)});
    case WalkNote::kNotD88Bytes:
      return fill(in.notD88Bytes == 1 ? Say::kNoteNotD88Byte : Say::kNoteNotD88Bytes, language,
                  {bytesText(in.notD88Bytes, language)});
    case WalkNote::kImageLimit:
      return fill(Say::kNoteImageLimit, language,
                  {number(kMaxImages), bytesText(in.unwalkedBytes, language)});
    case WalkNote::kBadDiskSize:
      return fill(
          Say::kNoteBadDiskSize, language,
          {number(in.endOffset), number(in.badDiskSize), bytesText(in.unwalkedBytes, language)});
    case WalkNote::kOffsetLimit:
      // Shown as the highest offset below kMaxWalkedBytes, hence the subtraction of 1.
      return fill(Say::kNoteOffsetLimit, language,
                  {number(kMaxWalkedBytes - 1), bytesText(in.unwalkedBytes, language)});
    case WalkNote::kStreamGoesOn:
      return fill(Say::kNoteStreamGoesOn, language, {bytesText(in.size, language)});
    case WalkNote::kStreamCut:
      return fill(Say::kNoteStreamCut, language,
                  {systemReason(in.spoolError, language), bytesText(in.size, language)});
  }
  return "";
}

}  // namespace

std::string bytesText(std::int64_t count, Language language) {
  return counted(count, Say::kByte, Say::kBytes, language);
}

std::string statusName(int status, Language language) {
  switch (status) {
    case kStatusNormal:
      return fill(Say::kStatusNameNormal, language);
    case kStatusDeletedData:
      return fill(Say::kStatusNameDeletedData, language);
    case kStatusIdCrcError:
      return fill(Say::kStatusNameIdCrcError, language);
    case kStatusDataCrcError:
      return fill(Say::kStatusNameDataCrcError, language);
    case kStatusNoAddressMark:
      return fill(Say::kStatusNameNoAddressMark, language);
    case kStatusNoDataMark:
      return fill(Say::kStatusNameNoDataMark, language);
    default:
      return fill(Say::kStatusNameUnknown, language);
  }
}

// Gives the name to show for an input. When the name is marked as repeated, the input's position
// is added, counted from 1, so that two inputs with the same name can be told apart: input 0 is
// shown as number 1.
std::string inputLabel(const Report& report, int input, Language language) {
  const std::string label = printableText(report.inputs[input].shownName, Charset::kUtf8);
  if (!report.inputs[input].nameRepeated) return label;
  return fill(Say::kRepeatedFile, language, {label, number(input + 1)});
}

// With one input, or none, the image index alone is enough. With several inputs the file is named
// as well, because at.index is not by itself tied to a file.
std::string imageLabel(const Report& report, int image, Language language) {
  const ImageReport& at = report.images[image];
  if (report.inputs.size() <= 1) return fill(Say::kImageLabel, language, {number(at.index)});
  return fill(Say::kImageOfFile, language,
              {number(at.index), inputLabel(report, at.input, language)});
}

// Disks of the set are named by diskTitle; the other roles say why the image has no place in the
// set. For kNotInSet the id found is shown as a bare number, since diskTitle is used here only for
// disks of the set.
std::string roleText(const ImageReport& image, Language language) {
  switch (image.role) {
    case Role::kGameDisk:
    case Role::kDataDisk:
    case Role::kProgramDisk:
      return diskTitle(image.diskId, language);
    case Role::kUnreadableHeader:
      return fill(Say::kRoleBadHeader, language);
    case Role::kNoTrack0:
      return fill(Say::kRoleNoTrack0, language);
    case Role::kNoIdSector:
      return fill(Say::kRoleNoIdSector, language);
    case Role::kShortIdSector:
      return fill(Say::kRoleShortIdSector, language);
    case Role::kNotInSet:
      return fill(Say::kRoleNotInSet, language, {number(image.diskId)});
  }
  return "";
}

std::string inputHeading(const Report& report, int input, Language language) {
  const InputReport& in = report.inputs[input];
  std::string size = bytesText(in.size, language);
  // The size may be only a lower bound, so the formatted size is wrapped in "at least" wording
  // before it goes into the heading.
  if (in.sizeIsLowerBound) size = fill(Say::kAtLeast, language, {size});
  return fill(Say::kInputHeading, language,
              {inputLabel(report, input, language), size,
               counted(in.images, Say::kImage, Say::kImages, language)});
}

std::vector<std::string> inputNotes(const InputReport& input, Language language) {
  std::vector<std::string> notes;
  for (WalkNote note : walkNotes(input)) notes.push_back(noteText(input, note, language));
  return notes;
}

// Gives the same notes in the same order as inputNotes, except that an archive gets wording of its
// own for the page. Changes to the other notes belong in noteText, where both pick them up.
std::vector<std::string> pageInputNotes(const InputReport& input, Language language) {
  std::vector<std::string> notes;
  for (WalkNote note : walkNotes(input)) {
    notes.push_back(note == WalkNote::kArchive
                        ? fill(Say::kPageNoteArchive, language, {input.start.archive})
                        : noteText(input, note, language));
  }
  return notes;
}

// Headings for the cells that imageRow returns. The two lists are matched by position alone, nine
// entries each, so a column added, dropped or moved here must be changed the same way there.
std::vector<std::string> imageColumns(Language language) {
  return {fill(Say::kColumnIndex, language),  fill(Say::kColumnRole, language),
          fill(Say::kColumnOffset, language), fill(Say::kColumnDiskSize, language),
          fill(Say::kColumnMedia, language),  fill(Say::kColumnWriteProtect, language),
          fill(Say::kColumnTracks, language), fill(Say::kColumnSectors, language),
          fill(Say::kColumnName, language)};
}

// Cells in the order of imageColumns. The disk name is decoded as CP932, unlike input names, which
// are read as UTF-8.
std::vector<std::string> imageRow(const ImageReport& image, Language language) {
  return {number(image.index),
          roleText(image, language),
          number(image.offset),
          number(image.diskSize),
          mediaName(image.mediaType),
          fill(image.writeProtected ? Say::kYes : Say::kNo, language),
          number(image.tracks),
          number(image.sectors),
          printableText(image.nameBytes, Charset::kCp932)};
}

namespace {

// Names a dump format for people to read. Format names stay the same in both languages, while the
// two descriptive ones go through fill(). kUnknown and kD88 give an empty string.
std::string dumpKindText(ImageKind kind, Language language) {
  switch (kind) {
    case ImageKind::kScp:
      return "SCP";
    case ImageKind::kHfeV1:
      return "HFE";
    case ImageKind::kHfeV3:
      return "HFE v3";
    case ImageKind::kImd:
      return "IMD";
    case ImageKind::kKryoFluxStream:
      return fill(Say::kDumpKindKryoFlux, language);
    case ImageKind::kRawSectors:
      return fill(Say::kDumpKindRaw, language);
    case ImageKind::kUnknown:
    case ImageKind::kD88:
      break;
  }
  return "";
}

}  // namespace

// Fixed keys that do not depend on the language, apart from the display names in dumpKindText.
// Code that reads them matches on the exact spelling, so wording changes belong in the other
// function.
const char* dumpKindKey(ImageKind kind) {
  switch (kind) {
    case ImageKind::kScp:
      return "scp";
    case ImageKind::kHfeV1:
      return "hfe_v1";
    case ImageKind::kHfeV3:
      return "hfe_v3";
    case ImageKind::kImd:
      return "imd";
    case ImageKind::kKryoFluxStream:
      return "kryoflux_stream";
    case ImageKind::kRawSectors:
      return "raw_sectors";
    case ImageKind::kUnknown:
    case ImageKind::kD88:
      break;
  }
  return "";
}

namespace {

// Tracks that differ from the common case, shown one a line at most; --json gives them all.
constexpr int kTrackLinesShown = 16;

const char* encodingText(TrackEncoding encoding) {
  switch (encoding) {
    case TrackEncoding::kFm:
      return "FM";
    case TrackEncoding::kMfm:
      return "MFM";
    case TrackEncoding::kUnknown:
      break;
  }
  return "?";
}

// Rounds to the nearest whole number by adding 0.5 and cutting off the fraction: 299.6 becomes
// 300. Zero or less means no speed is known and gives "?".
std::string rpmText(double rpm) {
  return rpm > 0 ? number(static_cast<std::int64_t>(rpm + 0.5)) : "?";
}

// What a track's line compares: a track is the common case when all of it matches.
struct TrackShape {
  int revolutions = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  int dataRateKbps = 0;
  // Held as a rounded whole number so that slight drift does not split tracks into separate
  // shapes: 299.8 and 300.2 both compare as 300.
  std::int64_t rpm = 0;
  // The sectors of every revolution, or -1 when the revolutions differ.
  int sectors = -1;
  // All five fields must match. A field added to the struct has to be added here as well, or
  // tracks that differ in it will count as the common case.
  bool operator==(const TrackShape& other) const {
    return revolutions == other.revolutions && encoding == other.encoding &&
           dataRateKbps == other.dataRateKbps && rpm == other.rpm && sectors == other.sectors;
  }
};

// Reduces a track to the values that are compared. The sector count is kept only if every
// revolution found the same number: 9, 9, 9 gives 9, while 9, 8, 9 or an empty list leaves -1.
TrackShape shapeOf(const TrackReads& track) {
  TrackShape shape{track.revolutions, track.encoding, track.dataRateKbps,
                   static_cast<std::int64_t>(track.rpm + 0.5), -1};
  const std::vector<int>& found = track.sectorsPerRevolution;
  if (!found.empty() &&
      std::all_of(found.begin(), found.end(), [&](int count) { return count == found.front(); })) {
    shape.sectors = found.front();
  }
  return shape;
}

void addTrackLines(const ImageReport& image, Language language, std::vector<std::string>& lines) {
  // With no tracks there would be no shapes, and max_element below would return the end iterator,
  // which must not be dereferenced.
  if (image.trackReads.empty()) return;
  // Each distinct shape with the number of tracks that have it, in the order first seen. The
  // search is linear, and only equality is needed, so TrackShape has no ordering or hash.
  std::vector<std::pair<TrackShape, int>> shapes;
  for (const TrackReads& track : image.trackReads) {
    const TrackShape shape = shapeOf(track);
    auto seen = std::find_if(shapes.begin(), shapes.end(),
                             [&](const auto& counted) { return counted.first == shape; });
    if (seen == shapes.end()) {
      shapes.push_back({shape, 1});
    } else {
      ++seen->second;
    }
  }
  // The shape with the most tracks. On a tie max_element returns the first, so the shape seen
  // earliest wins. It is copied out and is used again in the second pass.
  const TrackShape common =
      std::max_element(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  lines.push_back(
      fill(Say::kTrackReadsCommon, language,
           {number(static_cast<std::int64_t>(image.trackReads.size())), number(common.revolutions),
            encodingText(common.encoding), number(common.dataRateKbps),
            common.rpm > 0 ? number(common.rpm) : std::string("?"),
            common.sectors >= 0 ? number(common.sectors) : std::string("?")}));
  // Counts every differing track, including those past the limit, because the closing line needs
  // the full number.
  int differing = 0;
  for (const TrackReads& track : image.trackReads) {
    if (shapeOf(track) == common) continue;
    // Past the limit the loop goes on counting without adding lines. With 20 differing tracks, 16
    // are listed and the last line says 4 more.
    if (++differing > kTrackLinesShown) continue;
    std::string found;
    // Lists the count for each revolution, separated by spaces, such as "9 8 9"; this is where
    // revolutions that disagree become visible.
    for (int count : track.sectorsPerRevolution)
      found += (found.empty() ? "" : " ") + number(count);
    // The first value is the track number over both sides, cylinder * 2 + head: cylinder 3, head 1
    // is track 7.
    lines.push_back(
        fill(Say::kTrackReadsLine, language,
             {number(track.cylinder * 2 + track.head), number(track.cylinder), number(track.head),
              number(track.revolutions), encodingText(track.encoding), number(track.dataRateKbps),
              rpmText(track.rpm), found}));
  }
  if (differing > kTrackLinesShown) {
    lines.push_back(fill(Say::kTrackReadsMore, language, {number(differing - kTrackLinesShown)}));
  }
}

}  // namespace

// Builds the command that reads the listed cylinders again, or an empty string if there are none.
// The text is taken in English whatever the report's language, since it is meant to be typed into
// a shell.
std::string reReadCommand(const ImageReport& image) {
  if (image.reReadCylinders.empty()) return "";
  std::string cylinders = formatRanges(image.reReadCylinders);
  // A 40-track disk on an 80-track drive: the drive steps twice for each cylinder.
  if (image.stepping != DriveStepping::kOneToOne) cylinders += ":step=2";
  return fill(Say::kReReadCommand, Language::kEnglish, {cylinders, number(kReReadRevolutions)});
}

// Gives an empty string unless the dump is a KryoFlux stream, which dumpLines takes as the sign to
// leave out the line. The cylinders must be in rising order, because runs are found by comparing
// neighbours.
std::string reReadKryoFluxCommand(const ImageReport& image) {
  if (image.dumpKind != ImageKind::kKryoFluxStream) return "";
  // DTC reads one run of the drive's tracks a command: on an 80-track drive, cylinder n is at
  // drive track 2n, and the odd tracks between come along.
  const int perCylinder = image.stepping == DriveStepping::kOneToOne ? 1 : 2;
  const std::vector<int>& cylinders = image.reReadCylinders;
  std::string commands;
  // Each pass takes one run of consecutive cylinders and makes one command of it. Cylinders 3, 4,
  // 5 and 9 with perCylinder 2 give two commands, drive tracks 6 to 10 and 18 to 18. The loop
  // header has no step because i moves by whole runs at the end of the body.
  for (std::size_t i = 0; i < cylinders.size();) {
    std::size_t last = i;
    while (last + 1 < cylinders.size() && cylinders[last + 1] == cylinders[last] + 1) ++last;
    // Joined with && so that the shell stops at the first command that fails.
    if (!commands.empty()) commands += " && ";
    commands += fill(Say::kReReadKryoFluxCommand, Language::kEnglish,
                     {number(cylinders[i] * perCylinder), number(cylinders[last] * perCylinder),
                      number(kReReadRevolutions)});
    i = last + 1;
  }
  return commands;
}

// Gathers what is known of how the image was dumped: format and revolutions, drive stepping,
// tracks, sectors worth naming, sectors recovered and the commands to read again. An image with
// dump kind kUnknown gives no lines at all.
std::vector<std::string> dumpLines(const ImageReport& image, Language language) {
  std::vector<std::string> lines;
  if (image.dumpKind == ImageKind::kUnknown) return lines;
  lines.push_back(fill(Say::kDumpLine, language,
                       {dumpKindText(image.dumpKind, language), number(image.revolutions)}));
  // Said only when drive tracks and disk cylinders do not match one to one; the same test doubles
  // the steps in the commands for reading again.
  if (image.stepping != DriveStepping::kOneToOne) {
    lines.push_back(
        fill(Say::kDumpSteppedDrive, language,
             {fill(image.stepping == DriveStepping::kEveryOtherTrack ? Say::kDumpEveryOtherTrack
                                                                     : Say::kDumpEachTrackTwice,
                   language)}));
  }
  addTrackLines(image, language, lines);
  const std::string comma = language == Language::kJapanese ? "、" : ", ";
  for (const SectorReads& reads : image.sectorReads) {
    // A sector is passed over when every copy had a good CRC and it is neither unstable nor voted.
    // 5 good of 5 is skipped, while 4 good of 5 gets a line.
    if (reads.goodCrc == reads.copies && !reads.unstable && !reads.voted) continue;
    const RunPosition& at = reads.at;
    std::string line = fill(Say::kSectorReads, language,
                            {number(at.track), number(at.c), number(at.h), number(at.r),
                             number(reads.goodCrc), number(reads.copies)});
    if (reads.unstable) line += comma + fill(Say::kSectorUnstable, language);
    // The voted wording depends on whether the vote left the sector whole. It can follow the
    // unstable mark on the same line.
    if (reads.voted) {
      line += comma + fill(reads.whole ? Say::kSectorVoted : Say::kSectorVotedBad, language);
    }
    lines.push_back(line);
  }
  if (image.earlierNotWhole > 0) {
    lines.push_back(fill(Say::kRecoveredLine, language,
                         {number(image.recovered), number(image.earlierNotWhole)}));
  }
  // Both commands hang on this count, so the KryoFlux line appears only below the general one, and
  // only for dumps of that kind.
  if (image.reReadSectors > 0) {
    lines.push_back(
        fill(Say::kReReadLine, language, {number(image.reReadSectors), reReadCommand(image)}));
    const std::string kryoFlux = reReadKryoFluxCommand(image);
    if (!kryoFlux.empty()) lines.push_back(fill(Say::kReReadKryoFluxLine, language, {kryoFlux}));
  }
  return lines;
}

// Counts only files in state kWhole, so a flagged file keeps the heading from saying that all are
// whole.
std::string diskHeading(const Report& report, int image, Language language) {
  const ImageReport& disk = report.images[image];
  const int whole = static_cast<int>(
      std::count_if(disk.files.begin(), disk.files.end(),
                    [](const FileCheck& file) { return file.state == FileState::kWhole; }));
  const int total = static_cast<int>(disk.files.size());
  const std::string label = imageLabel(report, image, language);
  const std::string title = diskTitle(disk.diskId, language);
  if (whole == total) return fill(Say::kDiskAllWhole, language, {title, label, number(total)});
  return fill(Say::kDiskSomeWhole, language, {title, label, number(whole), number(total)});
}

// A negative blankByte means the image is not blank; otherwise it is the byte value to show, and 0
// is a valid one.
std::string blankDiskNote(const ImageReport& image, Language language) {
  if (image.blankByte < 0) return "";
  return fill(Say::kBlankDisk, language, {hexByte(image.blankByte)});
}

// Meant for files that are not whole: each state other than kIncomplete gets the flagged wording.
std::string fileLine(const FileCheck& file, Language language) {
  return fill(file.state == FileState::kIncomplete ? Say::kFileNotWhole : Say::kFileFlagged,
              language, {file.name, bytesText(file.size, language)});
}

// Folds neighbouring problem sectors into ranges. A group holds sectors on one track whose numbers
// rise by 1 and whose texts are equal. If sectors 3, 4, 5 and 7 of a track are missing, the result
// is one line for 3 to 5 and one for 7. An empty problem list gives no lines.
std::vector<std::string> sectorLines(const FileCheck& file, Language language) {
  std::vector<std::string> lines;
  const std::vector<ProblemSector>& problems = file.problems;
  // A problem that differs from the one before only in its sector says the same.
  const auto saysTheSame = [](const ProblemSector& a, const ProblemSector& b) {
    return a.problem == b.problem && a.trackAbsent == b.trackAbsent && a.at.track == b.at.track &&
           a.needed == b.needed && a.dataSize == b.dataSize && a.bytes == b.bytes &&
           a.status == b.status && a.deleted == b.deleted;
  };
  // The text of the sector after a group is the start of the next group's: each is made once,
  // and not at all for a sector that says the same as the one before.
  std::string text = problems.empty() ? std::string() : problemText(problems[0], language);
  std::string after;
  for (std::size_t i = 0; i < problems.size();) {
    const ProblemSector& first = problems[i];
    std::size_t next = i + 1;
    after.clear();
    for (; next < problems.size(); ++next) {
      const ProblemSector& sector = problems[next];
      // Compared with the sector just before, not with the first of the group, so a gap in the
      // numbers ends the range.
      const bool follows =
          sector.at.track == first.at.track && sector.at.r == problems[next - 1].at.r + 1;
      if (saysTheSame(sector, problems[next - 1])) {
        if (follows) continue;
        // The fields match but the numbers have a gap, so a new group starts with the same words.
        // Every sector in the group shares text, which makes it right to copy it instead of
        // building it again.
        after = text;
        break;
      }
      after = problemText(sector, language);
      // Fields may differ without showing in the words, so the finished texts decide whether the
      // group goes on. When it ends here, after already holds the next group's text.
      if (!follows || after != text) break;
    }
    const std::string sectors = next - i > 1
                                    ? fill(Say::kSectorRange, language,
                                           {number(first.at.r), number(problems[next - 1].at.r)})
                                    : fill(Say::kSectorOne, language, {number(first.at.r)});
    lines.push_back(
        fill(Say::kSectorLine, language,
             {number(first.at.track), number(first.at.c), number(first.at.h), sectors, text}));
    // Hands the next group its text. If the problems ran out, after may be stale or empty, but
    // then the outer loop ends before it is used.
    text.swap(after);
    i = next;
  }
  return lines;
}

namespace {

std::string sectorPlace(const RunPosition& at, const std::string& sectors, Language language,
                        const std::string& text) {
  return fill(Say::kSectorLine, language,
              {number(at.track), number(at.c), number(at.h), sectors, text});
}

// The lines of one file's sources: the sectors one image supplies, a line for each track.
std::vector<std::string> sourceLines(const Report& report, const AssembledFile& file,
                                     Language language) {
  std::vector<std::string> lines;
  for (const SourceRun& run : file.sources()) {
    const std::string from = imageLabel(report, report.imageAt(run.from), language);
    int k = run.first;
    while (k < run.first + run.count) {
      // k counts sectors along the file's plan; plannedSector turns that position into a place on
      // the disk.
      const SectorInPlan first = plannedSector(file.cut, k);
      int last = k;
      // Extends the line while the plan stays on one track and within this run. A run of 6 sectors
      // from position 10 whose track changes at 13 gives two lines, 10 to 12 and 13 to 15, each
      // shown by its sector numbers.
      while (last + 1 < run.first + run.count &&
             plannedSector(file.cut, last + 1).at.track == first.at.track) {
        ++last;
      }
      const int lastR = plannedSector(file.cut, last).at.r;
      const std::string sectors =
          last > k ? fill(Say::kSectorRange, language, {number(first.at.r), number(lastR)})
                   : fill(Say::kSectorOne, language, {number(first.at.r)});
      lines.push_back(sectorPlace(first.at, sectors, language, from));
      k = last + 1;
    }
  }
  return lines;
}

// The image's own copy of the disk: each file it lacks, and whether the other images fill it.
CopyWords copyWords(const Report& report, int image, Language language) {
  const ImageReport& copy = report.images[static_cast<std::size_t>(image)];
  // Collects a heading, a blank-disk note that may be empty, and an entry for each file that is
  // not whole in this image.
  CopyWords words;
  const int total = static_cast<int>(copy.files.size());
  const int whole = static_cast<int>(
      std::count_if(copy.files.begin(), copy.files.end(),
                    [](const FileCheck& file) { return file.state == FileState::kWhole; }));
  const std::string label = imageLabel(report, image, language);
  words.heading = whole == total
                      ? fill(Say::kCopyAllWhole, language, {label, number(total)})
                      : fill(Say::kCopySomeWhole, language, {label, number(whole), number(total)});
  words.blank = blankDiskNote(copy, language);
  // The image's files and the assembled files of its disk must stand in the same order: file i of
  // the copy is compared with assembled entry first + i.
  const int first = firstFileOfDisk(copy.diskId);
  for (int i = 0; i < total; ++i) {
    const FileCheck& file = copy.files[static_cast<std::size_t>(i)];
    if (file.state == FileState::kWhole) continue;
    const FileState set = report.assembled[static_cast<std::size_t>(first + i)].state;
    const bool incomplete = file.state == FileState::kIncomplete;
    // What counts as filled depends on the damage. An incomplete file is filled once the set's
    // version is no longer incomplete, even if that version is flagged; a flagged file is filled
    // only by one that is whole.
    const bool filled = incomplete ? set != FileState::kIncomplete : set == FileState::kWhole;
    const Say say = incomplete ? (filled ? Say::kCopyNotWholeFilled : Say::kCopyNotWhole)
                               : (filled ? Say::kCopyFlaggedFilled : Say::kCopyFlagged);
    // The key is "filled" when the set makes up for the damage and the file's own state otherwise.
    // The problem sectors are listed either way, since they describe this copy.
    words.files.push_back({filled ? "filled" : stateKey(file.state),
                           fill(say, language, {file.name, bytesText(file.size, language)}),
                           sectorLines(file, language)});
  }
  return words;
}

int plannedSectorsOf(int diskId) {
  int sectors = 0;
  for (const FileCut& cut : planFor(diskId)) sectors += plannedSectorCount(cut);
  return sectors;
}

}  // namespace

bool readFromSeveral(const Report& report, int image) {
  const ImageReport& at = report.images[static_cast<std::size_t>(image)];
  // The test for files comes first so that diskImages is indexed by diskId only for an image that
  // has files.
  return !at.files.empty() && report.diskImages[at.diskId] > 1;
}

namespace {

// "data disk 1, from 3 images: 12 of 14 files whole".
std::string severalHeading(const Report& report, int id, Language language) {
  const int count = planFor(id).fileCount;
  // Assembled files of all disks stand in one sequence, so a disk's share is the count entries
  // that begin at firstFileOfDisk.
  const auto files = report.assembled.begin() + firstFileOfDisk(id);
  const int whole = static_cast<int>(std::count_if(
      files, files + count, [](const AssembledFile& f) { return f.state == FileState::kWhole; }));
  const std::string title = diskTitle(id, language);
  const std::string images = counted(report.diskImages[id], Say::kImage, Say::kImages, language);
  return whole == count ? fill(Say::kAssemblyDisk, language, {title, images, number(count)})
                        : fill(Say::kAssemblyDiskSomeWhole, language,
                               {title, images, number(whole), number(count)});
}

// How many planned sectors each image of the disk gives, and each image's own damage.
void addImages(const Report& report, int id, Language language, SeveralDumps* disk) {
  for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
    const ImageReport& image = report.images[static_cast<std::size_t>(i)];
    // Images with no files, or of another disk, are passed over, so images and copies get one
    // entry each per remaining image and stay matched by position.
    if (image.files.empty() || image.diskId != id) continue;
    const std::string label = imageLabel(report, i, language);
    disk->images.push_back(
        image.sectorsTaken > 0
            ? fill(Say::kAssemblyImageGives, language, {label, number(image.sectorsTaken)})
            : fill(Say::kAssemblyImageGivesNone, language, {label}));
    disk->copies.push_back(copyWords(report, i, language));
  }
}

// Where a file comes from, when that needs a line of its own: its copies differ, it takes
// sectors of several images, or it comes whole from an image other than last. False, with
// nothing said, for a file taken from last alone or from no image.
bool sourceWords(const Report& report, const AssembledFile& file, ImagePlace last,
                 const std::string& lastLabel, Language language, FileWords* words) {
  const std::vector<SourceRun> sources = file.sources();
  // Tested first because disagreeing copies matter more than where the sectors came from; such a
  // file gets this entry even if it also draws on several images. One differing sector is shown,
  // with the two images that disagree.
  if (file.copiesDiffer) {
    const RunPosition at = plannedSector(file.cut, file.differingSector).at;
    *words = {
        "",
        fill(Say::kAssemblyCopiesDiffer, language, {file.cut.name, lastLabel}),
        {sectorPlace(at, fill(Say::kSectorOne, language, {number(at.r)}), language,
                     fill(Say::kAssemblyDifferBetween, language,
                          {imageLabel(report, report.imageAt(file.differingFirst), language),
                           imageLabel(report, report.imageAt(file.differingSecond), language)}))}};
    return true;
  }
  if (file.fromSeveralImages()) {
    std::vector<ImagePlace> from;
    // An image may supply more than one run, so distinct images are counted: runs from A, B and A
    // make 2 images. The list is short enough for a linear search.
    for (const SourceRun& run : sources) {
      if (std::find(from.begin(), from.end(), run.from) == from.end()) from.push_back(run.from);
    }
    *words = {"",
              fill(Say::kAssemblyFileSources, language,
                   {file.cut.name, counted(static_cast<long long>(from.size()), Say::kImage,
                                           Say::kImages, language)}),
              sourceLines(report, file, language)};
    return true;
  }
  // A file from one image is named only if that image is not the last. sources.front() is enough
  // here, since the case of several images was dealt with above.
  if (!sources.empty() && sources.front().from != last) {
    *words = {
        "",
        fill(Say::kAssemblyFileFrom, language,
             {file.cut.name, imageLabel(report, report.imageAt(sources.front().from), language)}),
        {}};
    return true;
  }
  return false;
}

// The line for the files taken from the last image alone, fromLast of the disk's count.
void addFromLast(int count, int fromLast, const std::string& lastLabel, Language language,
                 std::vector<FileWords>* files) {
  // Three wordings: every file of the disk, exactly one, or several. With 14 files, 14 from the
  // last image gives "all", 1 gives the singular, 12 gives the number, and 0 adds nothing.
  if (fromLast == count) {
    files->push_back({"", fill(Say::kAssemblyAllFrom, language, {number(count), lastLabel}), {}});
  } else if (fromLast == 1) {
    files->push_back({"", fill(Say::kAssemblyOtherFrom, language, {lastLabel}), {}});
  } else if (fromLast > 1) {
    files->push_back(
        {"", fill(Say::kAssemblyOthersFrom, language, {number(fromLast), lastLabel}), {}});
  }
}

// A file of the set that no copy makes whole or unflagged, with its problem sectors.
FileWords unwholeWords(const Report& report, int index, Language language) {
  const AssembledFile& file = report.assembled[static_cast<std::size_t>(index)];
  return {
      stateKey(file.state),
      fill(file.state == FileState::kIncomplete ? Say::kAssemblyNotWhole : Say::kAssemblyFlagged,
           language, {file.cut.name, bytesText(file.cut.size, language)}),
      sectorLines(report.assembledCheck(index), language)};
}

// Describes one disk read from two or more images. The file list starts with files that need a
// source line of their own, then one line sums up those taken from the last image, then come the
// files still incomplete or flagged. A damaged file can therefore appear twice, once for its
// source and once for its state.
SeveralDumps severalDumpsOf(const Report& report, int id, Language language) {
  SeveralDumps disk;
  disk.heading = severalHeading(report, id, language);
  disk.takes = fill(Say::kAssemblyTakes, language, {number(plannedSectorsOf(id))});
  addImages(report, id, language, &disk);
  const int first = firstFileOfDisk(id);
  const int count = planFor(id).fileCount;
  // Read from the disk's first file and used for all its files, which relies on the files of a
  // disk sharing one last image.
  const ImagePlace last = report.assembled[static_cast<std::size_t>(first)].lastImage;
  const std::string lastLabel = imageLabel(report, report.imageAt(last), language);
  int fromLast = 0;
  std::vector<FileWords> unwhole;
  for (int index = first; index < first + count; ++index) {
    const AssembledFile& file = report.assembled[static_cast<std::size_t>(index)];
    FileWords words;
    if (sourceWords(report, file, last, lastLabel, language, &words)) {
      disk.files.push_back(std::move(words));
    } else if (!file.sources().empty()) {
      // sourceWords returns false both for a file from the last image alone and for one with no
      // source; only the first kind is counted.
      ++fromLast;
    }
    if (file.state == FileState::kIncomplete || file.state == FileState::kFlagged) {
      unwhole.push_back(unwholeWords(report, index, language));
    }
  }
  addFromLast(count, fromLast, lastLabel, language, &disk.files);
  // Kept in a separate list until now so that the damaged files come after the lines about
  // sources.
  disk.files.insert(disk.files.end(), unwhole.begin(), unwhole.end());
  return disk;
}

}  // namespace

std::vector<SeveralDumps> severalDumps(const Report& report, Language language) {
  std::vector<SeveralDumps> disks;
  for (int id = 0; id < kDiskCount; ++id) {
    // The same threshold as in readFromSeveral, so the two agree on which disks were read from
    // several images.
    if (report.diskImages[id] >= 2) disks.push_back(severalDumpsOf(report, id, language));
  }
  return disks;
}

// Flattens the structure from severalDumps into indented text. Headings stand at the margin, the
// disk's files and copies at 2 spaces, and the sector lines of a copy's file deepest, at 6.
std::vector<std::string> assemblyLines(const Report& report, Language language) {
  std::vector<std::string> lines;
  const auto addFiles = [&lines](const std::vector<FileWords>& files, const std::string& indent) {
    for (const FileWords& file : files) {
      lines.push_back(indent + file.line);
      for (const std::string& line : file.below) lines.push_back(indent + "  " + line);
    }
  };
  for (const SeveralDumps& disk : severalDumps(report, language)) {
    lines.push_back(disk.heading);
    lines.push_back("  " + disk.takes);
    for (const std::string& line : disk.images) lines.push_back("    " + line);
    addFiles(disk.files, "  ");
    for (const CopyWords& copy : disk.copies) {
      lines.push_back("  " + copy.heading);
      if (!copy.blank.empty()) lines.push_back("    " + copy.blank);
      addFiles(copy.files, "    ");
    }
  }
  return lines;
}

std::string mapTitle(const Report& report, int image, Language language) {
  return fill(Say::kMapTitle, language,
              {imageLabel(report, image, language), roleText(report.images[image], language)});
}

// Has one case for each Cell value listed and no default; a value without a case gives an empty
// string.
std::string legendText(Cell cell, Language language) {
  switch (cell) {
    case Cell::kNone:
      return fill(Say::kLegendNone, language);
    case Cell::kPresent:
      return fill(Say::kLegendPresent, language);
    case Cell::kPresentFlagged:
      return fill(Say::kLegendPresentFlagged, language);
    case Cell::kPlannedWhole:
      return fill(Say::kLegendPlannedWhole, language);
    case Cell::kPlannedProved:
      return fill(Say::kLegendPlannedProved, language);
    case Cell::kPlannedWeak:
      return fill(Say::kLegendPlannedWeak, language);
    case Cell::kPlannedVoted:
      return fill(Say::kLegendPlannedVoted, language);
    case Cell::kPlannedFlagged:
      return fill(Say::kLegendPlannedFlagged, language);
    case Cell::kPlannedBad:
      return fill(Say::kLegendPlannedBad, language);
  }
  return "";
}

// Joins up to three parts: the sector's id, what was found there, and what the cell means for the
// file planned on it.
std::string cellDetail(const ImageReport& image, const MapEntry& cell, Language language) {
  std::vector<std::string> parts;
  parts.push_back(
      fill(Say::kCellId, language,
           {number(cell.track), number(cell.c), number(cell.h), number(cell.r), number(cell.n)}));
  // Size, status and the deleted mark are read only when the cell has a sector; otherwise a part
  // says there is none.
  if (cell.sector) {
    parts.push_back(fill(
        Say::kCellSector, language,
        {bytesText(cell.dataSize, language), hexByte(cell.status),
         statusName(cell.status, language), fill(cell.deleted ? Say::kYes : Say::kNo, language)}));
  } else {
    parts.push_back(fill(Say::kCellNoSector, language));
  }
  // cell.file is an index into the image's files and may lie outside them for a cell that no file
  // uses. The range check keeps the lookup in bounds and leaves the name empty.
  const bool planned = cell.file >= 0 && cell.file < static_cast<int>(image.files.size());
  const std::string file = planned ? image.files[static_cast<std::size_t>(cell.file)].name : "";
  switch (cell.cell) {
    case Cell::kPlannedWhole:
      parts.push_back(fill(Say::kCellPlannedWhole, language, {file}));
      break;
    case Cell::kPlannedProved:
      parts.push_back(fill(Say::kCellPlannedProved, language, {file}));
      break;
    case Cell::kPlannedWeak:
      parts.push_back(fill(Say::kCellPlannedWeak, language, {file}));
      break;
    case Cell::kPlannedVoted:
      parts.push_back(fill(Say::kCellPlannedVoted, language, {file}));
      break;
    case Cell::kPlannedBad:
      parts.push_back(fill(Say::kCellPlannedBad, language, {file}));
      break;
    case Cell::kPlannedFlagged:
      parts.push_back(fill(Say::kCellPlannedFlagged, language, {file}));
      break;
    case Cell::kPresent:
      parts.push_back(fill(Say::kCellPresent, language));
      break;
    case Cell::kPresentFlagged:
      parts.push_back(fill(Say::kCellPresentFlagged, language));
      break;
    case Cell::kNone:
      break;
  }
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += fill(Say::kCellSeparator, language);
    text += part;
  }
  return text;
}

// Builds the commands to run next: a join command for each group of inputs that are pieces of one
// image, then one tavik command over the results. Each joined file takes the place of its pieces,
// so the order of the inputs is kept. For inputs 0 to 3 with pieces 1 and 2, tavik gets input 0,
// SET.d88 and input 3.
std::vector<std::string> adviceLines(const Report& report, Language language) {
  const Advice& advice = report.advice;
  std::vector<std::string> lines;
  if (!advice.runTavik && advice.pieces.empty()) return lines;
  std::vector<std::string> files;
  std::size_t next = 0;
  const int inputs = static_cast<int>(report.inputs.size());
  for (int i = 0; i < inputs; ++i) {
    // Groups are met in order through next, so they must be sorted by their first input and none
    // may be empty. A group out of order would never match.
    if (next < advice.pieces.size() && advice.pieces[next].front() == i) {
      const std::vector<int>& pieces = advice.pieces[next];
      // One group gives plain SET.d88. Several are numbered from 1, SET-1.d88, SET-2.d88 and so
      // on, so that no join overwrites another.
      const std::string joined =
          advice.pieces.size() == 1 ? "SET.d88" : "SET-" + number(next + 1) + ".d88";
      std::vector<std::string> paths;
      for (int piece : pieces) paths.push_back(report.inputs[piece].path);
      if (next == 0) lines.push_back(fill(Say::kAdvicePieces, language));
      lines.push_back("  " + joinCommand(paths, joined));
      files.push_back(joined);
      // Jumps to the last piece, and the loop's own step moves past it. Each group must therefore
      // be an unbroken run of inputs, as one lying between its ends would be left out of the
      // command.
      i = pieces.back();
      ++next;
      continue;
    }
    const InputReport& input = report.inputs[static_cast<std::size_t>(i)];
    // An input made from dump files is passed on as those files; otherwise its own path is used.
    if (input.dumpPaths.empty()) {
      files.push_back(input.path);
    } else {
      files.insert(files.end(), input.dumpPaths.begin(), input.dumpPaths.end());
    }
  }
  // With pieces the introduction was already added before the first join command, so this one is
  // only for a lone tavik command.
  if (advice.pieces.empty()) lines.push_back(fill(Say::kAdviceRunTavik, language));
  lines.push_back("  " + fileCommand("tavik", files));
  return lines;
}

// Names the inputs to be joined, one line for each group, without the commands that adviceLines
// gives.
std::vector<std::string> pageAdvice(const Report& report, Language language) {
  std::vector<std::string> lines;
  for (const std::vector<int>& run : report.advice.pieces) {
    std::vector<std::string> names;
    for (int input : run) names.push_back(inputLabel(report, input, language));
    lines.push_back(fill(Say::kPagePieces, language, {joinList(names, language)}));
  }
  return lines;
}

// Sorts the set's disks and files into missing, incomplete and flagged, then words the result as
// none, all or some. The clauses follow in that order, and empty ones are left out.
std::string verdictText(const Report& report, Language language) {
  std::vector<int> missing;
  std::vector<std::string> incomplete, flagged;
  for (int id = 0; id < kDiskCount; ++id) {
    // A negative entry means no image supplies this disk. It is then named as a disk, and its
    // files are not looked at.
    const int last = report.finalImage[id];
    if (last < 0) {
      missing.push_back(id);
      continue;
    }
    const auto files = report.assembled.begin() + firstFileOfDisk(id);
    const int count = planFor(id).fileCount;
    const auto notWhole = std::count_if(files, files + count, [](const AssembledFile& file) {
      return file.state == FileState::kIncomplete;
    });
    // A disk with none of its files whole is named once, not file by file.
    if (notWhole == count) {
      // Goes into the same list as single file names, so one clause can mix "all files of" a disk
      // with names from other disks.
      incomplete.push_back(
          fill(Say::kVerdictAllFilesOf, language, {number(notWhole), diskList({id}, language)}));
      continue;
    }
    for (auto file = files; file != files + count; ++file) {
      if (file->state == FileState::kIncomplete) incomplete.push_back(file->cut.name);
      if (file->state == FileState::kFlagged) flagged.push_back(file->cut.name);
    }
  }

  std::string verdict;
  const auto add = [&](Say clause, const std::string& piece) {
    // Each call wraps the verdict so far and the new clause into a longer one, so the order of
    // calls is the order of clauses in the sentence.
    verdict = fill(Say::kVerdictClause, language, {verdict, fill(clause, language, {piece})});
  };
  // Every disk is missing, so a plain "none" replaces a list of all the disks.
  if (missing.size() == static_cast<std::size_t>(kDiskCount)) {
    verdict = fill(Say::kVerdictNone, language, {number(kSetFileCount)});
  } else if (missing.empty() && incomplete.empty() && flagged.empty()) {
    verdict = fill(Say::kVerdictAll, language, {number(kSetFileCount)});
  } else {
    verdict = fill(Say::kVerdictSome, language, {number(report.filesWhole), number(kSetFileCount)});
    if (!missing.empty()) add(Say::kVerdictMissing, diskList(missing, language));
    if (!incomplete.empty()) add(Say::kVerdictNotWhole, joinList(incomplete, language));
    if (!flagged.empty()) add(Say::kVerdictFlagged, joinList(flagged, language));
  }
  // The ending is added once, after the last clause, so the earlier texts must not close the
  // sentence themselves.
  return fill(Say::kVerdictEnd, language, {verdict});
}
