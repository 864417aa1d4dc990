#include "info_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "extraction_plans.h"
#include "report.h"
#include "text.h"

namespace {

constexpr char kUsage[] =
    "Usage: tavik-info [--map] [--json] FILE.d88...\n"
    "Reports what is in D88 files, taken together as one set in the order given, and why tavik\n"
    "would not cut all 70 files whole from them.\n"
    "  --map      draw a map of the sectors of every image\n"
    "  --json     write the report as one JSON document\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Exit status: 0 the whole set is there, 2 it is not, 1 bad command line or unreadable file.\n";

void writeString(std::FILE* stream, const std::string& text) {
  writeUtf8(stream, text.data(), text.size());
}

}  // namespace

int tavikInfoMain(int argc, char** argv) {
  bool withMap = false;
  bool asJson = false;
  bool optionsEnd = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (optionsEnd || arg[0] != '-' || arg[1] == '\0') {
      paths.emplace_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnd = true;
    } else if (std::strcmp(arg, "--map") == 0) {
      withMap = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      asJson = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      writeString(stdout, kUsage);
      return kExitOk;
    } else if (std::strcmp(arg, "--version") == 0) {
      writeString(stdout, std::string("tavik-info ") + TAVIK_VERSION + "\n");
      return kExitOk;
    } else {
      writeString(stderr, "tavik-info: unknown option " +
                              printableText(arg, std::strlen(arg), Charset::kUtf8) + "\n" + kUsage);
      return kExitUsageOrOpen;
    }
  }
  if (paths.empty()) {
    writeString(stderr, kUsage);
    return kExitUsageOrOpen;
  }

  Report report;
  std::string failedPath;
  if (!buildReport(paths, withMap, &report, &failedPath)) {
    writeString(stderr,
                "tavik-info: cannot open " + printableText(failedPath, Charset::kUtf8) + "\n");
    return kExitUsageOrOpen;
  }
  writeString(stdout, asJson ? jsonReport(report) : textReport(report, withMap));
  // A report cut short by a full disk or a closed pipe must not pass for a whole one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    writeString(stderr, "tavik-info: cannot write the report\n");
    return kExitUsageOrOpen;
  }
  return report.complete() ? kExitOk : kExitIncomplete;
}
