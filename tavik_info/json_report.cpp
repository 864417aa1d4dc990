// The report as one JSON document for scripts. Its keys are documented in tavik-info(1). It is
// written as it goes, through RapidJSON's writers, so that no part of it stands whole in memory.

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "report.h"
#include "report_words.h"
#include "text.h"

namespace {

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

// Bytes that are not UTF-8 become U+FFFD, one for each byte, so that the document is always
// valid UTF-8 whatever a path holds.
std::string validUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = decodeUtf8(text.data(), text.size(), i, &code);
    if (length > 0) {
      valid.append(text, i, length);
      i += length;
    } else {
      valid += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return valid;
}

// RapidJSON's output stream, handing the document on in pieces of about 64 KB.
class PieceStream {
 public:
  using Ch = char;
  explicit PieceStream(const std::function<void(const std::string&)>& write)
      : write_(write), buffer_(kPieceBytes, '\0') {}
  void Put(char ch) {
    if (used_ == buffer_.size()) MakeRoom(1);
    buffer_[used_++] = ch;
  }
  void PutN(char ch, std::size_t count) {
    Reserve(count);
    std::memset(&buffer_[used_], ch, count);
    used_ += count;
  }
  void Reserve(std::size_t count) {
    if (count > buffer_.size() - used_) MakeRoom(count);
  }
  // Room for count bytes that need no escape, taken at once.
  char* Claim(std::size_t count) {
    Reserve(count);
    char* at = &buffer_[used_];
    used_ += count;
    return at;
  }
  // Bytes to be written as they stand.
  void Append(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      if (used_ == buffer_.size()) HandOn();
      const std::size_t count = std::min(bytes.size() - done, buffer_.size() - used_);
      std::memcpy(&buffer_[used_], bytes.data() + done, count);
      used_ += count;
      done += count;
    }
  }
  // Everything written from here to EndCopy is appended to *copy as well.
  void StartCopy(std::string* copy) {
    copy_ = copy;
    copyFrom_ = used_;
  }
  void EndCopy() {
    KeepCopy();
    copy_ = nullptr;
  }
  // RapidJSON flushes the stream where a document ends. Pieces are handed on only when full and
  // at the end of the report, so a map cell, written as a document of its own inside the
  // indented one, hands none on.
  void Flush() {}
  void HandOn() {
    if (copy_ != nullptr) KeepCopy();
    copyFrom_ = 0;
    if (used_ == 0) return;
    // Handed on as it stands, cut to what it holds, then given back its room.
    const std::size_t room = buffer_.size();
    buffer_.resize(used_);
    write_(buffer_);
    buffer_.resize(room);
    used_ = 0;
  }

 private:
  void MakeRoom(std::size_t count);
  void KeepCopy() { copy_->append(buffer_, copyFrom_, used_ - copyFrom_); }

  static constexpr std::size_t kPieceBytes = 64 * 1024;
  const std::function<void(const std::string&)>& write_;
  std::string buffer_;
  std::size_t used_ = 0;
  std::string* copy_ = nullptr;
  std::size_t copyFrom_ = 0;
};

void PieceStream::MakeRoom(std::size_t count) {
  HandOn();
  // Only a string longer than a piece asks for more room than one holds.
  if (count > buffer_.size()) buffer_.resize(count);
}

}  // namespace

const char* stateKey(FileState state) {
  switch (state) {
    case FileState::kAbsent:
      return "absent";
    case FileState::kWhole:
      return "whole";
    case FileState::kIncomplete:
      return "incomplete";
    case FileState::kFlagged:
      return "flagged";
  }
  return "";
}

namespace rapidjson {

// The indent of a line, at once.
template <>
inline void PutN(PieceStream& stream, char ch, std::size_t count) {
  stream.PutN(ch, count);
}

}  // namespace rapidjson

namespace {

// RapidJSON's writers, with the document's keys written at once: they are ASCII names that need
// no escape. Through RapidJSON's Key, which looks at each character, --map --json on bench/'s 64
// images takes 1.37 times as long (20.3 ms against 14.7) and --json 1.06 times (bench/README.md).
template <typename Base>
class ReportWriter : public Base {
 public:
  using Base::Base;
  template <std::size_t N>
  void PlainKey(const char (&name)[N]) {
    ValuePrefix(rapidjson::kStringType);
    char* quoted = Base::os_->Claim(N + 1);
    quoted[0] = '"';
    std::memcpy(quoted + 1, name, N - 1);
    quoted[N] = '"';
  }
  // What goes before a value here: a comma, a line break and the indent, as the writer sees fit.
  void ValuePrefix(rapidjson::Type type) {
    if constexpr (std::is_same_v<Base, rapidjson::PrettyWriter<PieceStream>>) {
      Base::PrettyPrefix(type);
    } else {
      Base::Prefix(type);
    }
  }
  PieceStream& Stream() { return *Base::os_; }
  // Writes a value of the array being written, as write does, or as the bytes it wrote when this
  // kept text was empty: the value stands at the same place of an array at the same depth.
  template <typename Write>
  void Repeat(std::string& kept, Write write) {
    if (kept.empty()) {
      Stream().StartCopy(&kept);
      write();
      Stream().EndCopy();
      return;
    }
    Stream().Append(kept);
    ++Base::level_stack_.template Top<typename Base::Level>()->valueCount;
  }
  // The text of each set file's entry in an image's planned files, when it was last written with
  // no problem sector, and the state it was written with: every image of a disk lists the same
  // sources, so an image of the same state writes the same bytes. Written anew for every image,
  // --json on bench/'s 64 images takes 1.14 times as long (bench/README.md).
  struct KeptEntry {
    FileState state = FileState::kAbsent;
    std::string text;
  };
  std::vector<KeptEntry> keptEntries = std::vector<KeptEntry>(kSetFileCount);
};

// A key of the document, whose length is known when the program is built.
template <typename Base, std::size_t N>
void key(ReportWriter<Base>& out, const char (&name)[N]) {
  out.PlainKey(name);
}

template <typename Writer>
void text(Writer& out, const std::string& value) {
  // Most texts are ASCII, which is valid UTF-8 as it stands.
  if (std::all_of(value.begin(), value.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    out.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    return;
  }
  const std::string valid = validUtf8(value);
  out.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// A positive number rounded to two decimals, half away from zero as std::round does, with the
// program's own arithmetic: the maths library is not loaded (bench/README.md).
double inHundredths(double value) {
  const double scaled = value * 100;
  // Every double from 2^53 on is whole.
  if (!(scaled < 0x1p53)) return scaled / 100;
  auto whole = static_cast<std::int64_t>(scaled);
  if (scaled - static_cast<double>(whole) >= 0.5) ++whole;
  return static_cast<double>(whole) / 100;
}

// A number, or null where there is none.
template <typename Writer>
void intOr(Writer& out, int value, int none) {
  if (value == none) {
    out.Null();
  } else {
    out.Int(value);
  }
}

template <typename Writer>
void writeFile(Writer& out, const InputReport& in) {
  out.StartObject();
  // Paths stay as given; bytes that are not UTF-8 become U+FFFD.
  key(out, "path");
  text(out, in.shownName);
  key(out, "size");
  out.Int64(in.size);
  key(out, "size_is_lower_bound");
  out.Bool(in.sizeIsLowerBound);
  key(out, "images");
  out.Int(in.images);
  key(out, "unwalked_bytes");
  out.Int64(in.unwalkedBytes);
  key(out, "bytes_past_end");
  out.Int64(in.bytesPastEnd);
  key(out, "not_d88_bytes");
  out.Int64(in.notD88Bytes);
  key(out, "archive");
  if (in.start.archive != nullptr) {
    out.String(in.start.archive);
  } else {
    out.Null();
  }
  key(out, "walk_end");
  out.String(walkEndKey(in.end));
  key(out, "walk_end_offset");
  out.Int64(in.endOffset);
  key(out, "bad_disk_size");
  if (in.end == IndexEnd::kBadDiskSize) {
    out.Int(in.badDiskSize);
  } else {
    out.Null();
  }
  key(out, "notes");
  out.StartArray();
  for (WalkNote note : walkNotes(in)) out.String(noteKey(note));
  out.EndArray();
  out.EndObject();
}

template <typename Writer>
void writeSector(Writer& out, const ProblemSector& sector) {
  out.StartObject();
  key(out, "track");
  out.Int(sector.at.track);
  key(out, "c");
  out.Int(sector.at.c);
  key(out, "h");
  out.Int(sector.at.h);
  key(out, "r");
  out.Int(sector.at.r);
  key(out, "problem");
  out.String(problemKey(sector.problem));
  key(out, "track_absent");
  out.Bool(sector.trackAbsent);
  key(out, "needed");
  out.Int(sector.needed);
  key(out, "data_size");
  if (sector.problem == Problem::kMissing) {
    out.Null();
  } else {
    out.Int(sector.dataSize);
  }
  key(out, "bytes");
  out.Int(sector.bytes);
  key(out, "status");
  intOr(out, sector.status, -1);
  key(out, "deleted");
  out.Bool(sector.deleted);
  out.EndObject();
}

template <typename Writer>
void writeCell(Writer& out, const ImageReport& image, const MapEntry& entry) {
  out.StartObject();
  key(out, "track");
  out.Int(entry.track);
  key(out, "r");
  out.Int(entry.r);
  key(out, "cell");
  out.String(cellKey(entry.cell));
  key(out, "c");
  out.Int(entry.c);
  key(out, "h");
  out.Int(entry.h);
  key(out, "n");
  out.Int(entry.n);
  key(out, "data_size");
  if (entry.sector) {
    out.Int(entry.dataSize);
  } else {
    out.Null();
  }
  key(out, "status");
  if (entry.sector) {
    out.Int(entry.status);
  } else {
    out.Null();
  }
  key(out, "deleted");
  if (entry.sector) {
    out.Bool(entry.deleted);
  } else {
    out.Null();
  }
  key(out, "file");
  if (entry.file >= 0) {
    text(out, image.files[static_cast<std::size_t>(entry.file)].name);
  } else {
    out.Null();
  }
  out.EndObject();
}

// The cells of one image's map.
template <typename Writer>
void writeMap(Writer& out, const Report& report, int image) {
  const ImageReport& at = report.images[static_cast<std::size_t>(image)];
  out.StartArray();
  for (const MapEntry& entry : report.mapOf(image)) writeCell(out, at, entry);
  out.EndArray();
}

using IndentedWriter = ReportWriter<rapidjson::PrettyWriter<PieceStream>>;

// In the indented document each cell stands compact on one line of its own.
void writeMap(IndentedWriter& out, const Report& report, int image) {
  const ImageReport& at = report.images[static_cast<std::size_t>(image)];
  out.StartArray();
  ReportWriter<rapidjson::Writer<PieceStream>> line(out.Stream());
  for (const MapEntry& entry : report.mapOf(image)) {
    out.ValuePrefix(rapidjson::kObjectType);
    line.Reset(out.Stream());
    writeCell(line, at, entry);
  }
  out.EndArray();
}

template <typename Writer>
void writePlace(Writer& out, const RunPosition& at) {
  key(out, "track");
  out.Int(at.track);
  key(out, "c");
  out.Int(at.c);
  key(out, "h");
  out.Int(at.h);
  key(out, "r");
  out.Int(at.r);
}

// Where the set's file comes from, all its images together: the sectors each image supplies,
// and whether two whole copies of a sector differ, which takes the file whole from its disk's
// last image.
template <typename Writer>
void writeSources(Writer& out, const Report& report, const AssembledFile& file) {
  key(out, "sources");
  out.StartArray();
  for (const SourceRun& run : file.sources()) {
    out.StartObject();
    key(out, "image");
    out.Int(report.imageAt(run.from));
    key(out, "sectors");
    out.StartArray();
    for (int k = run.first; k < run.first + run.count; ++k) {
      out.StartObject();
      writePlace(out, plannedSector(file.cut, k).at);
      out.EndObject();
    }
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
  key(out, "copies_differ");
  out.Bool(file.copiesDiffer);
  key(out, "differ_at");
  if (!file.copiesDiffer) {
    out.Null();
    return;
  }
  out.StartObject();
  writePlace(out, plannedSector(file.cut, file.differingSector).at);
  key(out, "images");
  out.StartArray();
  out.Int(report.imageAt(file.differingFirst));
  out.Int(report.imageAt(file.differingSecond));
  out.EndArray();
  out.EndObject();
}

// The image's planned files, each with its problem sectors and where the set takes it from.
template <typename Writer>
void writePlanned(Writer& out, const Report& report, const ImageReport& image) {
  out.StartArray();
  // A report that stopped at a file it could not open has no assembly.
  const bool assembled = !report.assembled.empty();
  int setIndex = image.files.empty() ? 0 : firstFileOfDisk(image.diskId);
  for (const FileCheck& file : image.files) {
    const auto write = [&] {
      out.StartObject();
      key(out, "name");
      text(out, file.name);
      key(out, "size");
      out.Int(file.size);
      key(out, "state");
      out.String(stateKey(file.state));
      key(out, "sectors");
      out.StartArray();
      for (const ProblemSector& sector : file.problems) writeSector(out, sector);
      out.EndArray();
      if (assembled)
        writeSources(out, report, report.assembled[static_cast<std::size_t>(setIndex)]);
      out.EndObject();
    };
    if (file.problems.empty()) {
      auto& kept = out.keptEntries[static_cast<std::size_t>(setIndex)];
      if (kept.state != file.state) kept.text.clear();
      kept.state = file.state;
      out.Repeat(kept.text, write);
    } else {
      write();
    }
    ++setIndex;
  }
  out.EndArray();
}

// How often each sector of a dump was read, and how it was settled.
template <typename Writer>
void writeSectorReads(Writer& out, const std::vector<SectorReads>& sectorReads) {
  out.StartArray();
  for (const SectorReads& reads : sectorReads) {
    out.StartObject();
    key(out, "track");
    out.Int(reads.at.track);
    key(out, "c");
    out.Int(reads.at.c);
    key(out, "h");
    out.Int(reads.at.h);
    key(out, "r");
    out.Int(reads.at.r);
    key(out, "good_crc");
    out.Int(reads.goodCrc);
    key(out, "copies");
    out.Int(reads.copies);
    key(out, "unstable");
    out.Bool(reads.unstable);
    key(out, "voted");
    out.Bool(reads.voted);
    key(out, "whole");
    out.Bool(reads.whole);
    out.EndObject();
  }
  out.EndArray();
}

// How each track of a dump was read.
template <typename Writer>
void writeTrackReads(Writer& out, const std::vector<TrackReads>& trackReads) {
  out.StartArray();
  for (const TrackReads& track : trackReads) {
    out.StartObject();
    key(out, "cylinder");
    out.Int(track.cylinder);
    key(out, "head");
    out.Int(track.head);
    key(out, "revolutions");
    out.Int(track.revolutions);
    key(out, "encoding");
    out.String(track.encoding == TrackEncoding::kFm    ? "fm"
               : track.encoding == TrackEncoding::kMfm ? "mfm"
                                                       : "");
    key(out, "data_rate_kbps");
    out.Int(track.dataRateKbps);
    key(out, "rpm");
    if (track.rpm > 0) {
      out.Double(inHundredths(track.rpm));
    } else {
      out.Null();
    }
    key(out, "sectors_per_revolution");
    out.StartArray();
    for (int count : track.sectorsPerRevolution) out.Int(count);
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
}

const char* steppingKey(DriveStepping stepping) {
  switch (stepping) {
    case DriveStepping::kEveryOtherTrack:
      return "every_other_track";
    case DriveStepping::kEachTrackTwice:
      return "each_track_twice";
    case DriveStepping::kOneToOne:
      break;
  }
  return "one_to_one";
}

// What an image read from a dump adds: how it was read, and what to read again.
template <typename Writer>
void writeDumpReads(Writer& out, const ImageReport& image) {
  key(out, "dump_kind");
  out.String(dumpKindKey(image.dumpKind));
  key(out, "revolutions");
  out.Int(image.revolutions);
  key(out, "drive_stepping");
  out.String(steppingKey(image.stepping));
  key(out, "sector_reads");
  writeSectorReads(out, image.sectorReads);
  key(out, "track_reads");
  writeTrackReads(out, image.trackReads);
  key(out, "re_read_sectors");
  out.Int(image.reReadSectors);
  key(out, "re_read_cylinders");
  out.StartArray();
  for (int cylinder : image.reReadCylinders) out.Int(cylinder);
  out.EndArray();
  const auto commandOrNull = [&](const std::string& command) {
    if (command.empty()) {
      out.Null();
    } else {
      text(out, command);
    }
  };
  key(out, "re_read_command");
  commandOrNull(reReadCommand(image));
  key(out, "re_read_kryoflux_command");
  commandOrNull(reReadKryoFluxCommand(image));
  key(out, "earlier_not_whole");
  intOr(out, image.earlierNotWhole, -1);
  key(out, "recovered");
  if (image.earlierNotWhole >= 0) {
    out.Int(image.recovered);
  } else {
    out.Null();
  }
}

template <typename Writer>
void writeImage(Writer& out, const Report& report, int index, bool withMap) {
  const ImageReport& image = report.images[static_cast<std::size_t>(index)];
  out.StartObject();
  key(out, "file");
  out.Int(image.input);
  key(out, "index");
  out.Int(image.index);
  key(out, "offset");
  out.Int64(image.offset);
  key(out, "disk_size");
  out.Int(image.diskSize);
  key(out, "media_type");
  intOr(out, image.mediaType, -1);
  key(out, "media");
  text(out, mediaName(image.mediaType));
  key(out, "write_protected");
  out.Bool(image.writeProtected);
  key(out, "name");
  text(out, printableText(image.nameBytes, Charset::kCp932));
  key(out, "name_hex");
  text(out, hexBytes(image.nameBytes));
  key(out, "tracks");
  out.Int(image.tracks);
  key(out, "sectors");
  out.Int(image.sectors);
  key(out, "disk_id");
  intOr(out, image.diskId, -1);
  key(out, "role");
  out.String(roleKey(image.role));
  key(out, "replaced_by");
  intOr(out, image.replacedBy, -1);
  key(out, "sectors_taken");
  out.Int(image.sectorsTaken);
  key(out, "blank_byte");
  intOr(out, image.blankByte, -1);
  if (image.dumpKind != ImageKind::kUnknown) {
    writeDumpReads(out, image);
  }
  key(out, "planned");
  writePlanned(out, report, image);
  if (withMap) {
    key(out, "map");
    writeMap(out, report, index);
  }
  out.EndObject();
}

template <typename Writer>
void writeSet(Writer& out, const Report& report) {
  out.StartObject();
  key(out, "disks_present");
  out.StartArray();
  for (int id = 0; id < kDiskCount; ++id) {
    if (report.finalImage[id] >= 0) out.Int(id);
  }
  out.EndArray();
  key(out, "disks_missing");
  out.StartArray();
  for (int id = 0; id < kDiskCount; ++id) {
    if (report.finalImage[id] < 0) out.Int(id);
  }
  out.EndArray();
  key(out, "files_whole");
  out.Int(report.filesWhole);
  key(out, "files_planned");
  out.Int(kSetFileCount);
  key(out, "complete");
  out.Bool(report.complete());
  key(out, "not_whole");
  out.StartArray();
  for (const std::string& name : report.notWhole) text(out, name);
  out.EndArray();
  key(out, "flagged");
  out.StartArray();
  for (const std::string& name : report.flagged) text(out, name);
  out.EndArray();
  key(out, "images_replaced");
  out.Int(report.replaced);
  key(out, "pieces");
  out.StartArray();
  for (const std::vector<int>& run : report.advice.pieces) {
    out.StartArray();
    for (int input : run) out.Int(input);
    out.EndArray();
  }
  out.EndArray();
  key(out, "verdict");
  text(out, verdictText(report, Language::kEnglish));
  out.EndObject();
}

template <typename Writer>
void writeReport(Writer& out, const Report& report, bool withMap) {
  out.StartObject();
  key(out, "files");
  out.StartArray();
  for (const InputReport& in : report.inputs) writeFile(out, in);
  out.EndArray();
  key(out, "images");
  out.StartArray();
  for (int i = 0; i < static_cast<int>(report.images.size()); ++i) {
    writeImage(out, report, i, withMap);
  }
  out.EndArray();
  key(out, "set");
  writeSet(out, report);
  out.EndObject();
}

}  // namespace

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
    case Cell::kPlannedProved:
      return "planned_proved";
    case Cell::kPlannedWeak:
      return "planned_weak";
    case Cell::kPlannedVoted:
      return "planned_voted";
    case Cell::kPlannedFlagged:
      return "planned_flagged";
    case Cell::kPlannedBad:
      return "planned_bad";
  }
  return "";
}

void writeJsonReport(const Report& report, bool withMap, bool indented,
                     const std::function<void(const std::string&)>& write) {
  PieceStream stream(write);
  if (indented) {
    IndentedWriter out(stream);
    out.SetIndent(' ', 2);
    writeReport(out, report, withMap);
  } else {
    ReportWriter<rapidjson::Writer<PieceStream>> out(stream);
    writeReport(out, report, withMap);
  }
  stream.Put('\n');
  stream.HandOn();
}

std::string jsonReport(const Report& report, bool withMap, bool indented) {
  std::string text;
  writeJsonReport(report, withMap, indented, [&text](const std::string& piece) { text += piece; });
  return text;
}
