// The entry points the page calls, in its worker: the same reader, plans, report and extractor as
// tavik and tavik-info, run over files that the page has mounted. Each answer is made in the one
// language asked for, when it is asked for.

#include <emscripten.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "copy_names.h"
#include "d88_file.h"
#include "extractor.h"
#include "flux_inputs.h"
#include "language.h"
#include "put_back.h"
#include "repair_dumps.h"
#include "repair_main.h"
#include "report.h"
#include "set_plan.h"
#include "text.h"

namespace {

// At most this many cells of a map's grid (its rows of head and sector number times its
// cylinders) are handed to the page: a crafted image's map of every R in every track would take
// the tab's memory in its canvas. A larger map is handed over for its first cylinders only.
constexpr int kMapGridShown = 8192;

// The name of the D88 file that the page's repair writes of dumps straight from the drive.
constexpr const char* kDumpsRepairedName = "tavik-repaired.d88";

// The page's limits: a budget for the zips of one run together, since one for each zip alone
// would let several zips fill the tab.
constexpr PageLimits kPageLimits = {std::int64_t{256} << 20, std::int64_t{256} << 20, 1000,
                                    std::int64_t{64} << 20};
static_assert(kPageLimits.zipFileBytes % (1 << 20) == 0 &&
                  kPageLimits.zipUnpackedBytes % (1 << 20) == 0,
              "the page's sentences give its zip limits in whole MiB");

// Something the run could not do, said in the language asked for: sentence filled with name and
// the system's reason for error.
struct Failure {
  Say sentence;
  std::string name;
  int error = 0;
};

// What the last run found; the page asks for it piece by piece.
struct Session {
  Report report;
  // The same files' report with every image's map, made after the zip (tavikKeepMaps): keeping
  // the maps made the report's walk a third slower, and the zip waited for it.
  std::unique_ptr<Report> mapped;
  // The files of the report, and their names as the page shows them.
  std::vector<std::string> paths;
  std::vector<std::string> names;
  std::vector<Failure> failures;
  // The set as the report's images make it up, kept for the cut.
  std::unique_ptr<SetAssembly> assembly;
  // The files the last cut wrote: their names, and their bytes in the assembly.
  struct CutFile {
    const char* name;
    const std::uint8_t* bytes;
    std::size_t size;
  };
  std::vector<CutFile> cut;
  std::string json;
  std::string words;
  // The last map asked for: three bytes a cell (track, R, kind) and how many cells.
  std::vector<std::uint8_t> mapBytes;
  int mapCells = 0;
  int mapShownCylinders = 0;
  // What the last put changes in each copy, and the flat list the page walks through.
  std::vector<std::vector<PutPatch>> patches;
  std::vector<const PutPatch*> patchList;
  std::vector<int> patchInput;
};

Language languageOf(int japanese) {
  return japanese != 0 ? Language::kJapanese : Language::kEnglish;
}

Session& session() {
  static Session state;
  return state;
}

std::vector<std::string> lines(const char* text) {
  std::vector<std::string> split;
  std::string line;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') {
      split.push_back(line);
      line.clear();
    } else {
      line += *at;
    }
  }
  if (!line.empty()) split.push_back(line);
  return split;
}

// What putBack says, line by line, when it writes to a temporary file.
std::vector<std::string> saidLines(std::FILE* said) {
  std::vector<std::string> split;
  if (said == nullptr || std::fseek(said, 0, SEEK_SET) != 0) return split;
  std::string text;
  char piece[4096];
  for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, said)) > 0;)
    text.append(piece, got);
  return lines(text.c_str());
}

const char* kept(std::string& slot, rapidjson::StringBuffer& buffer) {
  slot.assign(buffer.GetString(), buffer.GetSize());
  return slot.c_str();
}

// The last run's report with its maps, made on the first call, which tavikKeepMaps makes right
// after the zip, so that the files are read again while they surely still stand.
const Report& mappedReport() {
  Session& state = session();
  if (!state.mapped) {
    state.mapped = std::make_unique<Report>();
    buildReport(state.paths, state.names, MapKind::kCells, state.mapped.get());
  }
  return *state.mapped;
}

// The cut's writer: each file is kept where the assembly holds its bytes, for the page to zip.
OutputWrite keepCutFile(const char* name, const std::uint8_t* bytes, std::size_t size, int*) {
  session().cut.push_back({name, bytes, size});
  return OutputWrite::kWritten;
}

// The files the extractor could not create or write, each with its reason.
void noteCutFailures(const SetOutcome& outcome, std::vector<Failure>& failures) {
  for (int id = 0; id < kDiskCount; ++id) {
    int index = firstFileOfDisk(id);
    for (const FileCut& cut : planFor(id)) {
      const OutputWrite got = outcome.writes[index];
      if (got != OutputWrite::kWritten) {
        failures.push_back({got == OutputWrite::kCannotCreate ? Say::kClosingCannotCreate
                                                              : Say::kClosingCannotWrite,
                            cut.name, outcome.errors[index]});
      }
      ++index;
    }
  }
}

// Beside the download of the changed images: how many files were not put back, or that none
// was and no image changes; null when every file went in.
void sayWhatWasNotPutBack(rapidjson::Writer<rapidjson::StringBuffer>& out,
                          const PutOutcome& outcome, Language language) {
  out.Key("not_put_back");
  if (outcome.putBack == 0) {
    out.String(textOf(Say::kPageNothingPutBack, language));
  } else if (outcome.refused > 0) {
    out.String(counted(outcome.refused, Say::kPagePutRefusedOne, Say::kPagePutRefusedMany, language)
                   .c_str());
  } else {
    out.Null();
  }
}

// Runs putBack from filesFolder, so that the files are found by their names there, and back;
// what it says goes into *said. With patches, the changes go into the session.
PutOutcome putFromFolder(const std::vector<std::string>& paths,
                         const std::vector<std::string>& names,
                         const std::vector<std::string>& outputs, const char* filesFolder,
                         Language language, bool patches, std::vector<std::string>* said) {
  char started[1024];
  PutOutcome outcome;
  if (getcwd(started, sizeof started) == nullptr || chdir(filesFolder) != 0) {
    outcome.outputFailed = true;
    return outcome;
  }
  std::FILE* log = std::tmpfile();
  if (log == nullptr)
    said->push_back(fill(Say::kPageNoTemporaryFile, language, {systemReason(errno, language)}));
  outcome =
      putBack(paths, outputs, true, log, language, names, patches ? &session().patches : nullptr);
  if (log != nullptr) {
    *said = saidLines(log);
    std::fclose(log);
  }
  if (chdir(started) != 0) outcome.outputFailed = true;
  return outcome;
}

// A put's outcome as the page takes it: what it said, the copies that can be made, and how many
// files it put back, left, refused and found absent.
void writePutOutcome(rapidjson::Writer<rapidjson::StringBuffer>& out,
                     const std::vector<std::string>& said, const PutOutcome& outcome,
                     Language language) {
  out.StartObject();
  out.Key("lines");
  out.StartArray();
  for (const std::string& line : said) out.String(line.c_str());
  out.EndArray();
  out.Key("written");
  out.StartArray();
  for (const std::string& copy : outcome.written) out.String(copy.c_str());
  out.EndArray();
  out.Key("put_back");
  out.Int(outcome.putBack);
  out.Key("unchanged");
  out.Int(outcome.unchanged);
  out.Key("refused");
  out.Int(outcome.refused);
  out.Key("absent");
  out.Int(outcome.absent);
  out.Key("failed");
  out.Bool(outcome.outputFailed || outcome.openFailed);
  sayWhatWasNotPutBack(out, outcome, language);
  out.EndObject();
}

// Puts into the session's map bytes whole cylinders of cells, in order, while the grid they make
// stays within kMapGridShown; returns how many cylinders the cells cover.
int takeShownCells(const std::vector<MapEntry>& cells, Session& state) {
  int cylinders = 0;
  bool used[2][kMapRows] = {};
  int rows = 0;
  bool full = false;
  for (std::size_t at = 0; at < cells.size();) {
    const int cylinder = cells[at].track / 2;
    std::size_t end = at;
    int more = 0;
    bool fresh[2][kMapRows] = {};
    for (; end < cells.size() && cells[end].track / 2 == cylinder; ++end) {
      const int head = cells[end].track % 2;
      if (!used[head][cells[end].r] && !fresh[head][cells[end].r]) {
        fresh[head][cells[end].r] = true;
        ++more;
      }
    }
    cylinders = cylinder + 1;
    full = full || (rows + more) * (cylinder + 1) > kMapGridShown;
    if (!full) {
      for (int head = 0; head < 2; ++head) {
        for (int r = 0; r < kMapRows; ++r) used[head][r] = used[head][r] || fresh[head][r];
      }
      rows += more;
      for (std::size_t k = at; k < end; ++k) {
        state.mapBytes.push_back(cells[k].track);
        state.mapBytes.push_back(cells[k].r);
        state.mapBytes.push_back(static_cast<std::uint8_t>(cells[k].cell));
      }
      state.mapCells += static_cast<int>(end - at);
      state.mapShownCylinders = cylinder + 1;
    }
    at = end;
  }
  return cylinders;
}

// The strings of namesJson, a JSON array; what is no string is left out, and *onlyStrings,
// when given, says whether there was none such.
std::vector<std::string> givenNames(const char* namesJson, bool* onlyStrings = nullptr) {
  rapidjson::Document given;
  given.Parse(namesJson);
  std::vector<std::string> names;
  if (onlyStrings != nullptr) *onlyStrings = true;
  if (!given.HasParseError() && given.IsArray()) {
    for (const rapidjson::Value& name : given.GetArray()) {
      if (name.IsString()) {
        names.emplace_back(name.GetString(), name.GetStringLength());
      } else if (onlyStrings != nullptr) {
        *onlyStrings = false;
      }
    }
  }
  return names;
}

// Writes into outFolder, named by its index, the laid images of each of paths that a repair
// changes, and its copy's parts into *parts; the repair's status. Each copy written is listed with
// its given name and its input.
int writeChangedCopies(const std::vector<std::string>& paths, const std::vector<std::string>& names,
                       const char* outFolder, std::vector<std::string>* written,
                       std::vector<std::string>* writtenNames,
                       std::vector<std::size_t>* writtenInputs,
                       std::vector<std::vector<RepairPart>>* parts) {
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    outputs.push_back(std::string(outFolder) + "/" + std::to_string(i));
  }
  std::vector<std::vector<RepairPart>> all;
  const int status =
      repairCopies(paths, outputs, false, Language::kEnglish, RepairCopies::kChanged, &all);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (access(outputs[i].c_str(), F_OK) != 0) continue;
    written->push_back(outputs[i]);
    writtenNames->push_back(names[i]);
    writtenInputs->push_back(i);
    parts->push_back(std::move(all[i]));
  }
  return status;
}

// The copies as the page takes them: each one's path, name, input and, for a copy of a D88 file,
// its parts.
void writeCopies(rapidjson::Writer<rapidjson::StringBuffer>& out,
                 const std::vector<std::string>& written, const std::vector<std::string>& copies,
                 const std::vector<std::size_t>& writtenInputs,
                 const std::vector<std::vector<RepairPart>>& parts) {
  out.StartArray();
  for (std::size_t i = 0; i < written.size(); ++i) {
    out.StartObject();
    out.Key("path");
    out.String(written[i].c_str());
    out.Key("name");
    out.String(copies[i].c_str(), static_cast<rapidjson::SizeType>(copies[i].size()));
    out.Key("input");
    out.Uint(static_cast<unsigned>(writtenInputs[i]));
    out.Key("parts");
    out.StartArray();
    for (std::size_t p = 0; i < parts.size() && p < parts[i].size(); ++p) {
      const RepairPart& part = parts[i][p];
      out.StartArray();
      out.Bool(part.fromInput);
      out.Int64(part.offset);
      out.Int64(part.size);
      out.EndArray();
    }
    out.EndArray();
    out.EndObject();
  }
  out.EndArray();
}

}  // namespace

extern "C" {

// Reports on the D88 files at the paths (one a line), shown under the names (one a line).
// Returns 0, or -1 when a file cannot be opened: the report says which.
EMSCRIPTEN_KEEPALIVE int tavikRun(const char* pathList, const char* nameList) {
  Session& state = session();
  state.paths = lines(pathList);
  state.names = lines(nameList);
  state.report = Report();
  state.mapped.reset();
  state.assembly.reset();
  state.cut.clear();
  state.failures.clear();
  const bool reported =
      buildReport(state.paths, state.names, MapKind::kNone, &state.report, &state.assembly);
  return reported ? 0 : -1;
}

// Cuts the set's files, as tavik would from the last run's files, from the assembly the report
// made of them: tavikCutFiles tells where each file's bytes are. Returns 0, or -1 when the cut
// fails: tavikFailures says why.
EMSCRIPTEN_KEEPALIVE int tavikCut() {
  Session& state = session();
  state.cut.clear();
  if (!state.assembly) return -1;
  Extractor extractor(nullptr, keepCutFile);
  extractor.writeSettled(*state.assembly);
  noteCutFailures(extractor.outcome(), state.failures);
  return state.failures.empty() ? 0 : -1;
}

// The files of the last cut, as JSON: of each its name, and where its bytes are and how many.
EMSCRIPTEN_KEEPALIVE const char* tavikCutFiles() {
  Session& state = session();
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartArray();
  for (const Session::CutFile& file : state.cut) {
    out.StartObject();
    out.Key("name");
    out.String(file.name);
    out.Key("at");
    out.Uint(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(file.bytes)));
    out.Key("size");
    out.Uint(static_cast<unsigned>(file.size));
    out.EndObject();
  }
  out.EndArray();
  return kept(state.words, buffer);
}

// Writes into outFolder, as tavik --repair would, the repaired copies of the last run's files
// whose images it lays anew, and names them after namesJson, the files' names as a JSON array
// (see copyNames). Nothing is written when no disk was read from more than one image, as nothing
// could change; of dumps straight from the drive alone, one D88 file of the set is written.
// Returns, as JSON, tavik --repair's exit status (-1 for nothing done) and the copies written: of
// each its path, its name, its input, and its parts as [from the input, offset, size] (none when
// the copy is to be taken whole).
EMSCRIPTEN_KEEPALIVE const char* tavikRepair(const char* outFolder, const char* namesJson) {
  Session& state = session();
  bool several = false;
  for (int id = 0; id < kDiskCount && state.assembly; ++id) {
    several = several || state.assembly->imagesOf(id) > 1;
  }
  // Copies are laid anew of D88 images only: with a dump straight from the drive among the
  // inputs, tavik --repair writes none; with dumps alone, it writes one D88 file of the set.
  const std::vector<DumpInput> inputs = groupDumpInputs(state.paths);
  bool dumps = !inputs.empty();
  for (const DumpInput& input : inputs) {
    several = several && !input.flux;
    dumps = dumps && input.flux;
  }
  const std::vector<std::string> names = givenNames(namesJson);
  int status = -1;
  std::vector<std::string> written;
  std::vector<std::string> writtenNames;
  std::vector<std::size_t> writtenInputs;
  std::vector<std::vector<RepairPart>> parts;
  if (several && names.size() == state.paths.size()) {
    status = writeChangedCopies(state.paths, names, outFolder, &written, &writtenNames,
                                &writtenInputs, &parts);
  }
  // Named only among themselves: the one changed copy of x.d88 is x-repaired.d88, whatever else
  // of that name was given.
  std::vector<std::string> copies = copyNames(writtenNames, CopyKind::kRepaired);
  // The D88 file of the dumps is none of theirs, and is taken whole: it has no parts.
  if (dumps && state.assembly) {
    const std::string output = std::string(outFolder) + "/" + kDumpsRepairedName;
    status = repairDumps(inputs, output, false, Language::kEnglish);
    if (access(output.c_str(), F_OK) == 0) {
      written.push_back(output);
      copies.push_back(kDumpsRepairedName);
      writtenInputs.push_back(0);
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartObject();
  out.Key("status");
  out.Int(status);
  out.Key("copies");
  writeCopies(out, written, copies, writtenInputs, parts);
  out.EndObject();
  return kept(state.words, buffer);
}

// What the last run could not do, in English (0) or Japanese (1): a JSON array of sentences.
EMSCRIPTEN_KEEPALIVE const char* tavikFailures(int japanese) {
  Session& state = session();
  const Language language = languageOf(japanese);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartArray();
  for (const Failure& failure : state.failures) {
    out.String(fill(failure.sentence, language,
                    {printableForMessage(failure.name), systemReason(failure.error, language)})
                   .c_str());
  }
  out.EndArray();
  return kept(state.words, buffer);
}

// The last run's report as compact JSON, without the maps: tavik-info's, made only when asked
// for, since the page draws from tavikWords.
EMSCRIPTEN_KEEPALIVE const char* tavikReport() {
  Session& state = session();
  state.json = jsonReport(state.report, false, false);
  return state.json.c_str();
}

// The map of image index of the last run, for the page to draw: its cells, three bytes each, at
// tavikMapBytes(), and as JSON how many cells that is, how many cylinders they cover of the
// map's, whether the map could not be kept, and the kinds of cell by their number.
EMSCRIPTEN_KEEPALIVE const char* tavikImageMap(int index) {
  Session& state = session();
  state.mapBytes.clear();
  state.mapCells = 0;
  state.mapShownCylinders = 0;
  int cylinders = 0;
  bool lost = false;
  const Report& mapped = mappedReport();
  if (index >= 0 && index < static_cast<int>(mapped.images.size())) {
    const std::vector<MapEntry> cells = mapped.mapOf(index);
    const MapSlice& slice = mapped.images[static_cast<std::size_t>(index)].map;
    lost = cells.empty() && (slice.lost || slice.count > 0);
    cylinders = takeShownCells(cells, state);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartObject();
  out.Key("count");
  out.Int(state.mapCells);
  out.Key("cylinders");
  out.Int(cylinders);
  out.Key("shown_cylinders");
  out.Int(state.mapShownCylinders);
  out.Key("lost");
  out.Bool(lost);
  out.Key("kinds");
  out.StartArray();
  for (int kind = 0; kind < kCellKinds; ++kind) out.String(cellKey(static_cast<Cell>(kind)));
  out.EndArray();
  out.EndObject();
  return kept(state.words, buffer);
}

// Walks the last run's files again for the maps of their images.
EMSCRIPTEN_KEEPALIVE void tavikKeepMaps() {
  mappedReport();
}

// The cells of the last tavikImageMap, three bytes each.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tavikMapBytes() {
  return session().mapBytes.data();
}

// The last run's words in English (0) or Japanese (1), as JSON: see jsonReportWords.
EMSCRIPTEN_KEEPALIVE const char* tavikWords(int japanese) {
  Session& state = session();
  state.words = jsonReportWords(state.report, languageOf(japanese));
  return state.words.c_str();
}

// The details of the cells of the map of image index that tavikImageMap hands over, in English
// or Japanese.
EMSCRIPTEN_KEEPALIVE const char* tavikMapWords(int index, int japanese) {
  Session& state = session();
  const Report& mapped = mappedReport();
  if (index < 0 || index >= static_cast<int>(mapped.images.size())) return "[]";
  state.words = jsonMapWords(mapped, index, languageOf(japanese), state.mapCells);
  return state.words.c_str();
}

// The page's sentences that need no report, in English or Japanese.
EMSCRIPTEN_KEEPALIVE const char* tavikSentences(int japanese) {
  Session& state = session();
  state.words = jsonPageSentences(languageOf(japanese), kPageLimits);
  return state.words.c_str();
}

// The limits the page's JS reads zips within, as JSON.
EMSCRIPTEN_KEEPALIVE const char* tavikLimits() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartObject();
  out.Key("zip_file_bytes");
  out.Int64(kPageLimits.zipFileBytes);
  out.Key("zip_unpacked_bytes");
  out.Int64(kPageLimits.zipUnpackedBytes);
  out.Key("zip_entries");
  out.Int(kPageLimits.zipEntries);
  out.Key("image_bytes");
  out.Int64(kPageLimits.imageBytes);
  out.EndObject();
  return kept(session().words, buffer);
}

// Puts the files of filesFolder back into copies of the D88 files at the paths (one a line),
// shown under the names (one a line), named by the outputs (one a line), as tavik --put would,
// saying it in English (0) or Japanese (1). Nothing is written: with patches, what each copy
// changes is kept for tavikPatch*, and the page makes the copies from the inputs and them.
// Returns, as JSON, what it said, the copies that can be made, and how many files it put back,
// left, refused and found absent.
EMSCRIPTEN_KEEPALIVE const char* tavikPut(const char* pathList, const char* nameList,
                                          const char* outputList, const char* filesFolder,
                                          int japanese, int patches) {
  Session& state = session();
  const Language language = languageOf(japanese);
  if (patches != 0) {
    state.patches.clear();
    state.patchList.clear();
    state.patchInput.clear();
  }
  std::vector<std::string> said;
  const PutOutcome outcome = putFromFolder(lines(pathList), lines(nameList), lines(outputList),
                                           filesFolder, language, patches != 0, &said);
  for (std::size_t input = 0; input < state.patches.size() && patches != 0; ++input) {
    for (const PutPatch& patch : state.patches[input]) {
      state.patchList.push_back(&patch);
      state.patchInput.push_back(static_cast<int>(input));
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  writePutOutcome(out, said, outcome, language);
  return kept(state.words, buffer);
}

// The changes of the last put with patches, one by one: how many, and of each the input it is
// in, its offset, its bytes and their count.
EMSCRIPTEN_KEEPALIVE int tavikPatchCount() {
  return static_cast<int>(session().patchList.size());
}

EMSCRIPTEN_KEEPALIVE int tavikPatchInput(int i) {
  return session().patchInput[static_cast<std::size_t>(i)];
}

EMSCRIPTEN_KEEPALIVE double tavikPatchOffset(int i) {
  return static_cast<double>(session().patchList[static_cast<std::size_t>(i)]->offset);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* tavikPatchBytes(int i) {
  return session().patchList[static_cast<std::size_t>(i)]->bytes.data();
}

EMSCRIPTEN_KEEPALIVE int tavikPatchSize(int i) {
  return static_cast<int>(session().patchList[static_cast<std::size_t>(i)]->bytes.size());
}

// The names for the changed copies of the images named in namesJson, a JSON array of strings,
// as a JSON array in the same order (see copyNames); a list in JSON, since a name may hold any
// character, a newline too. Anything but an array of strings gives an empty array.
EMSCRIPTEN_KEEPALIVE const char* tavikCopyNames(const char* namesJson) {
  bool onlyStrings = true;
  const std::vector<std::string> names = givenNames(namesJson, &onlyStrings);
  if (!onlyStrings) return "[]";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartArray();
  for (const std::string& copy : copyNames(names)) {
    out.String(copy.c_str(), static_cast<rapidjson::SizeType>(copy.size()));
  }
  out.EndArray();
  return kept(session().words, buffer);
}
}
