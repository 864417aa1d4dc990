// The entry points the page calls, in its worker: the same reader, plans, report and extractor as
// tavik and tavik-info, run over files that the page has mounted.

#include <emscripten.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "d88_file.h"
#include "extractor.h"
#include "language.h"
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
  if (!buildReport(paths, lines(nameList), true, &state.report)) {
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
}
