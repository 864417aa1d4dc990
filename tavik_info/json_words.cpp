// The report's words as JSON, for the page: every sentence it shows about the files comes from
// here, in the language it asks for, so that it says exactly what tavik-info says.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "catalogue.h"
#include "report.h"
#include "report_words.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Turns the report's sentences into JSON text, in three separate documents: the whole report, the
// cells of one image's map, and the fixed sentences that need no report. Each of the three
// functions fills a buffer of its own through a RapidJSON writer, so no state passes between
// calls. The wording comes from calls that take the language, while the JSON keys do not depend on
// it. In an object each key must be followed by exactly one value, and what is opened must be
// closed before the buffer is copied out.
void text(Writer& out, const std::string& value) {
  out.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void texts(Writer& out, const std::vector<std::string>& values) {
  out.StartArray();
  for (const std::string& value : values) text(out, value);
  out.EndArray();
}

// A file that is not whole: its state's key, its line and the lines of its sectors.
void fileObject(Writer& out, const std::string& state, const std::string& line,
                const std::vector<std::string>& sectors) {
  out.StartObject();
  out.Key("state");
  text(out, state);
  out.Key("line");
  text(out, line);
  out.Key("sectors");
  texts(out, sectors);
  out.EndObject();
}

void fileWords(Writer& out, const std::vector<FileWords>& files) {
  out.StartArray();
  for (const FileWords& file : files) fileObject(out, file.state, file.line, file.below);
  out.EndArray();
}

void severalDumpsWords(Writer& out, const Report& report, Language language) {
  out.StartArray();
  for (const SeveralDumps& disk : severalDumps(report, language)) {
    out.StartObject();
    out.Key("heading");
    text(out, disk.heading);
    out.Key("takes");
    text(out, disk.takes);
    out.Key("images");
    texts(out, disk.images);
    out.Key("files");
    fileWords(out, disk.files);
    out.Key("copies");
    out.StartArray();
    for (const CopyWords& copy : disk.copies) {
      out.StartObject();
      out.Key("heading");
      text(out, copy.heading);
      out.Key("blank");
      text(out, copy.blank);
      out.Key("files");
      fileWords(out, copy.files);
      out.EndObject();
    }
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
}

// Copies the text out, since the buffer ends with the function that calls this. The outermost
// object or array must be closed by then, or the JSON is cut short.
std::string finished(const rapidjson::StringBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Each file's heading and notes.
void inputWords(Writer& out, const Report& report, Language language) {
  out.StartArray();
  for (int input = 0; input < static_cast<int>(report.inputs.size()); ++input) {
    out.StartObject();
    out.Key("heading");
    text(out, inputHeading(report, input, language));
    out.Key("notes");
    texts(out, pageInputNotes(report.inputs[static_cast<std::size_t>(input)], language));
    out.EndObject();
  }
  out.EndArray();
}

// The planned files of an image that are not whole, null for each whole one.
void plannedWords(Writer& out, const ImageReport& image, Language language) {
  out.StartArray();
  for (const FileCheck& file : image.files) {
    if (file.state == FileState::kWhole) {
      out.Null();
      continue;
    }
    fileObject(out, stateKey(file.state), fileLine(file, language), sectorLines(file, language));
  }
  out.EndArray();
}

// Each image's row and map title, and its disk's words unless the disk is read from several.
void imageWords(Writer& out, const Report& report, Language language) {
  out.StartArray();
  for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
    const ImageReport& image = report.images[static_cast<std::size_t>(i)];
    out.StartObject();
    out.Key("file");
    out.Int(image.input);
    out.Key("row");
    texts(out, imageRow(image, language));
    out.Key("dump");
    texts(out, dumpLines(image, language));
    out.Key("map_title");
    text(out, mapTitle(report, i, language));
    // A disk read from several images is told in assembly, with all its copies.
    if (!image.files.empty() && !readFromSeveral(report, i)) {
      out.Key("disk");
      text(out, diskHeading(report, i, language));
      out.Key("blank");
      text(out, blankDiskNote(image, language));
      out.Key("planned");
      plannedWords(out, image, language);
    }
    out.EndObject();
  }
  out.EndArray();
}

}  // namespace

std::string jsonReportWords(const Report& report, Language language) {
  rapidjson::StringBuffer buffer;
  Writer out(buffer);
  out.StartObject();
  out.Key("complete");
  out.Bool(report.complete());
  out.Key("verdict");
  text(out, verdictText(report, language));
  out.Key("advice");
  texts(out, pageAdvice(report, language));
  out.Key("columns");
  texts(out, imageColumns(language));
  out.Key("assembly");
  severalDumpsWords(out, report, language);
  out.Key("files");
  inputWords(out, report, language);
  out.Key("images");
  imageWords(out, report, language);
  out.EndObject();
  return finished(buffer);
}

// The image number must be a valid index into report.images; it is not checked here. The array
// holds the first count cells by track, then sector number, or fewer where the map has fewer: 5
// cells with a count of 3 give 3 strings. It is empty for a count of zero or less, and for a
// report whose map kind is not kCells, as mapOf then returns nothing.
std::string jsonMapWords(const Report& report, int image, Language language, int count) {
  rapidjson::StringBuffer buffer;
  Writer out(buffer);
  out.StartArray();
  const ImageReport& at = report.images[static_cast<std::size_t>(image)];
  const std::vector<MapEntry> cells = report.mapOf(image);
  for (std::size_t i = 0; i < cells.size() && static_cast<int>(i) < count; ++i) {
    text(out, cellDetail(at, cells[i], language));
  }
  out.EndArray();
  return finished(buffer);
}

namespace {

struct Named {
  const char* key;
  Say sentence;
};
// The keys are the page's names for what it meets: a zip's problems as zip_entries.js names
// them, and the words of its maps.
const Named kPageSentences[] = {
    {"title", Say::kPageTitle},
    {"intro", Say::kPageIntro},
    {"drop_here", Say::kPageDropHere},
    {"put_files_note", Say::kPagePutFilesNote},
    {"no_disks", Say::kPageNoDisks},
    {"no_zip", Say::kPageNoZip},
    {"nothing_to_read", Say::kPageNothingToRead},
    {"reading", Say::kPageReading},
    {"reading_files", Say::kPageReadingFiles},
    {"reading_so_far", Say::kPageReadingSoFar},
    {"file", Say::kPageFile},
    {"files", Say::kPageFiles},
    {"byte", Say::kByte},
    {"bytes", Say::kBytes},
    {"unpacking", Say::kPageUnpacking},
    {"failed", Say::kPageFailed},
    {"unreadable", Say::kPageUnreadable},
    {"zip_too_large", Say::kPageZipTooLarge},
    {"zip_unreadable", Say::kPageZipUnreadable},
    {"zip_without_images", Say::kPageZipWithoutImages},
    {"zip_too_many_entries", Say::kPageZipTooManyEntries},
    {"zip_entries_overlap", Say::kPageZipEntriesOverlap},
    {"zip_over_budget", Say::kPageZipOverBudget},
    {"zip_entry_encrypted", Say::kPageZipEntryEncrypted},
    {"zip_entry_too_large", Say::kPageZipEntryTooLarge},
    {"zip_entry_unreadable", Say::kPageZipEntryUnreadable},
    {"zip_run_over_budget", Say::kPageRunZipsOverBudget},
    {"zip_run_too_many_entries", Say::kPageRunZipsTooManyEntries},
    {"map_axes", Say::kMapAxes},
    {"no_sectors", Say::kNoSectors},
    {"map_not_kept", Say::kMapNotKept},
    {"map_shown_in_part", Say::kMapShownInPart},
    {"no_temporary_file", Say::kPageNoTemporaryFile},
};

// Where a line may break without a space: U+200B, in UTF-8.
constexpr const char* kZeroWidthSpace = "\xE2\x80\x8B";

// A sentence of the page with the limits filled in; {0}, a file's name, stays for the page.
std::string pageSentence(Say sentence, Language language, const PageLimits& limits) {
  const auto mebibytes = [&](std::int64_t bytes) {
    return fill(sentence, language,
                {"{0}", fill(Say::kMebibytes, language, {digitGroups(bytes >> 20)})});
  };
  switch (sentence) {
    case Say::kPageTitle:
      return fill(sentence, language, {countWord(kDiskCount, language), kZeroWidthSpace});
    case Say::kPageIntro:
      return fill(sentence, language,
                  {countWord(kDiskCount, language), std::to_string(kSetFileCount)});
    case Say::kPageZipTooLarge:
      return mebibytes(limits.zipFileBytes);
    case Say::kPageZipOverBudget:
    case Say::kPageRunZipsOverBudget:
      return mebibytes(limits.zipUnpackedBytes);
    case Say::kPageZipTooManyEntries:
    case Say::kPageRunZipsTooManyEntries:
      return fill(sentence, language, {"{0}", digitGroups(limits.zipEntries)});
    default:
      return textOf(sentence, language);
  }
}

// What each kind of map cell means, by its key.
void legendWords(Writer& out, Language language) {
  out.StartObject();
  for (Cell cell : {Cell::kPlannedWhole, Cell::kPlannedProved, Cell::kPlannedWeak,
                    Cell::kPlannedVoted, Cell::kPlannedBad, Cell::kPlannedFlagged, Cell::kPresent,
                    Cell::kPresentFlagged, Cell::kNone}) {
    out.Key(cellKey(cell));
    text(out, legendText(cell, language));
  }
  out.EndObject();
}

}  // namespace

std::string jsonPageSentences(Language language, const PageLimits& limits) {
  rapidjson::StringBuffer buffer;
  Writer out(buffer);
  out.StartObject();
  for (const Named& named : kPageSentences) {
    out.Key(named.key);
    text(out, pageSentence(named.sentence, language, limits));
  }
  out.Key("legend");
  legendWords(out, language);
  out.EndObject();
  return finished(buffer);
}
