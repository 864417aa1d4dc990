// The entry points the page calls, in its worker: the same reader, plans, report and extractor as
// tavik and tavik-info, run over files that the page has mounted.

#include <emscripten.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "copy_names.h"
#include "d88_file.h"
#include "extractor.h"
#include "language.h"
#include "put_back.h"
#include "report.h"

namespace {

// Images are read whole, each in one read, as tavik-info reads them: a read of a mounted file
// costs far more than a native one.
constexpr int kWholeImageBytes = 2 * 1024 * 1024;

// What the last run found; the page asks for it piece by piece.
struct Session {
  Report report;
  std::string json;
  std::string map;
  std::string words;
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

// Beside the download of the changed images: how many files were not put back, or that none
// was and no image changes, in English and Japanese; nothing when every file went in.
void sayWhatWasNotPutBack(rapidjson::Writer<rapidjson::StringBuffer>& out,
                          const PutOutcome& outcome) {
  out.Key("not_put_back");
  out.StartObject();
  for (const Language language : {Language::kEnglish, Language::kJapanese}) {
    out.Key(language == Language::kJapanese ? "ja" : "en");
    if (outcome.putBack == 0) {
      out.String(textOf(Say::kPageNothingPutBack, language));
    } else if (outcome.refused > 0) {
      out.String(
          counted(outcome.refused, Say::kPagePutRefusedOne, Say::kPagePutRefusedMany, language)
              .c_str());
    } else {
      out.Null();
    }
  }
  out.EndObject();
}

}  // namespace

extern "C" {

// Reports on the D88 files at the paths (one a line), shown under the names (one a line), and
// cuts the set's files from them into the folder outFolder, as tavik would into the current
// folder. Returns 0, or -1 when a file cannot be opened.
EMSCRIPTEN_KEEPALIVE int tavikRun(const char* pathList, const char* nameList,
                                  const char* outFolder) {
  const std::vector<std::string> paths = lines(pathList);
  Session& state = session();
  state.report = Report();
  if (!buildReport(paths, lines(nameList), MapKind::kCells, &state.report)) {
    state.json = jsonReport(state.report, false, false);
    return -1;
  }
  state.json = jsonReport(state.report, false, false);

  // Only the images whose files tavik leaves behind are cut: the files of an image that a later
  // one with the same id replaces would be written and then written over.
  char started[1024];
  if (getcwd(started, sizeof started) == nullptr || chdir(outFolder) != 0) return -1;
  Extractor extractor(nullptr);
  for (std::size_t input = 0; input < paths.size(); ++input) {
    D88File file;
    file.readWholeImages(kWholeImageBytes);
    if (!file.open(paths[input].c_str())) continue;
    for (int last : state.report.finalImage) {
      const ImageReport* image =
          last >= 0 ? &state.report.images[static_cast<std::size_t>(last)] : nullptr;
      if (image != nullptr && image->input == static_cast<int>(input)) {
        extractor.extractImage(file, image->index, nullptr);
      }
    }
  }
  return chdir(started) == 0 ? 0 : -1;
}

// The last run's report as compact JSON, without the maps.
EMSCRIPTEN_KEEPALIVE const char* tavikReport() {
  return session().json.c_str();
}

// The cells of the map of image index of the last run, as a JSON array.
EMSCRIPTEN_KEEPALIVE const char* tavikImageMap(int index) {
  Session& state = session();
  if (index < 0 || index >= static_cast<int>(state.report.images.size())) return "[]";
  state.map = jsonImageMap(state.report, index);
  return state.map.c_str();
}

// The last run's words in English (0) or Japanese (1), as JSON: see jsonReportWords.
EMSCRIPTEN_KEEPALIVE const char* tavikWords(int japanese) {
  Session& state = session();
  state.words = jsonReportWords(state.report, languageOf(japanese));
  return state.words.c_str();
}

// The details of the cells of the map of image index of the last run, in English or Japanese.
EMSCRIPTEN_KEEPALIVE const char* tavikMapWords(int index, int japanese) {
  Session& state = session();
  if (index < 0 || index >= static_cast<int>(state.report.images.size())) return "[]";
  state.words = jsonMapWords(state.report, index, languageOf(japanese));
  return state.words.c_str();
}

// The page's sentences that need no report, in English or Japanese.
EMSCRIPTEN_KEEPALIVE const char* tavikSentences(int japanese) {
  Session& state = session();
  state.words = jsonPageSentences(languageOf(japanese));
  return state.words.c_str();
}

// Puts the files of filesFolder back into copies of the D88 files at the paths (one a line),
// shown under the names (one a line), written to the outputs (one a line), as tavik --put would.
// Returns, as JSON, what it said in English and in Japanese and how many files it put back, left,
// refused and found absent.
EMSCRIPTEN_KEEPALIVE const char* tavikPut(const char* pathList, const char* nameList,
                                          const char* outputList, const char* filesFolder) {
  Session& state = session();
  const std::vector<std::string> paths = lines(pathList);
  const std::vector<std::string> names = lines(nameList);
  const std::vector<std::string> outputs = lines(outputList);
  char started[1024];
  PutOutcome outcome;
  std::vector<std::string> said[2];
  if (getcwd(started, sizeof started) != nullptr && chdir(filesFolder) == 0) {
    for (const Language language : {Language::kEnglish, Language::kJapanese}) {
      std::FILE* log = std::tmpfile();
      // The copies are written once; the second language is a dry run that says the same.
      const bool dryRun = language == Language::kJapanese;
      const PutOutcome run = putBack(paths, outputs, dryRun, log, language, names);
      if (!dryRun) outcome = run;
      said[language == Language::kJapanese ? 1 : 0] = saidLines(log);
      if (log != nullptr) std::fclose(log);
    }
    if (chdir(started) != 0) outcome.outputFailed = true;
  } else {
    outcome.outputFailed = true;
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartObject();
  const char* keys[] = {"en", "ja"};
  for (int i = 0; i < 2; ++i) {
    out.Key(keys[i]);
    out.StartArray();
    for (const std::string& line : said[i]) out.String(line.c_str());
    out.EndArray();
  }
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
  sayWhatWasNotPutBack(out, outcome);
  out.EndObject();
  state.words.assign(buffer.GetString(), buffer.GetSize());
  return state.words.c_str();
}

// The names for the changed copies of the images named in namesJson, a JSON array of strings,
// as a JSON array in the same order (see copyNames); a list in JSON, since a name may hold any
// character, a newline too. Anything but an array of strings gives an empty array.
EMSCRIPTEN_KEEPALIVE const char* tavikCopyNames(const char* namesJson) {
  rapidjson::Document given;
  given.Parse(namesJson);
  std::vector<std::string> names;
  if (!given.HasParseError() && given.IsArray()) {
    for (const rapidjson::Value& name : given.GetArray()) {
      if (!name.IsString()) return "[]";
      names.emplace_back(name.GetString(), name.GetStringLength());
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> out(buffer);
  out.StartArray();
  for (const std::string& copy : copyNames(names)) {
    out.String(copy.c_str(), static_cast<rapidjson::SizeType>(copy.size()));
  }
  out.EndArray();
  Session& state = session();
  state.words.assign(buffer.GetString(), buffer.GetSize());
  return state.words.c_str();
}
}
