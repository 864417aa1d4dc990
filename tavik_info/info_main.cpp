#include "info_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "exit_status.h"
#include "report.h"
#include "text.h"

namespace {

constexpr char kUsage[] =
    "Usage: tavik-info [--map] [--json] FILE.d88...\n"
    "Reports what is in D88 files (- is standard input), taken as one set in the order given,\n"
    "each walked on its own as tavik walks them, and why tavik would not cut all 70 files whole\n"
    "from them.\n"
    "  --map      draw a map of the sectors of every image\n"
    "  --json     write the report as one JSON document\n"
    "  -h, --help show this text\n"
    "  --version  show the version\n"
    "Exit status: 0 the whole set is there, 2 it is not, 1 bad command line or unreadable file.\n";

void writeString(std::FILE* stream, const std::string& text) {
  writeUtf8(stream, text.data(), text.size());
}

}  // namespace

int tavikInfoMain(int argc, char** argv) {
  // A report that cannot be written, to a closed pipe too, is said so and ends with status 1.
  ignoreBrokenPipes();
  bool withMap = false;
  bool asJson = false;
  const CommandLine line = splitCommandLine(argc, argv);
  for (const std::string& option : line.options) {
    if (option == "--map") {
      withMap = true;
    } else if (option == "--json") {
      asJson = true;
    } else if (option == "-h" || option == "--help") {
      writeString(stdout, kUsage);
      return kExitOk;
    } else if (option == "--version") {
      writeString(stdout, std::string("tavik-info ") + TAVIK_VERSION + "\n");
      return kExitOk;
    } else {
      writeString(stderr, "tavik-info: unknown option " + printableText(option, Charset::kUtf8) +
                              "\n" + kUsage);
      return kExitUsageOrOpen;
    }
  }
  const std::vector<std::string>& paths = line.files;
  if (paths.empty()) {
    writeString(stderr, kUsage);
    return kExitUsageOrOpen;
  }

  if (readsStandardInputTwice(line)) {
    writeString(stderr,
                std::string("tavik-info: - (standard input) can be given only once\n") + kUsage);
    return kExitUsageOrOpen;
  }

  Report report;
  if (!buildReport(paths, {}, withMap, &report)) {
    const InputReport& failed = report.inputs.back();
    writeString(stderr, "tavik-info: cannot open " + printableText(failed.path, Charset::kUtf8) +
                            ": " + std::strerror(failed.openError) + "\n");
    return kExitUsageOrOpen;
  }
  if (asJson) {
    writeJsonReport(report, withMap, true,
                    [](const std::string& piece) { writeString(stdout, piece); });
  } else {
    writeString(stdout, textReport(report, withMap));
  }
  // A report cut short by a full disk or a closed pipe must not pass for a whole one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    writeString(stderr, "tavik-info: cannot write the report\n");
    return kExitUsageOrOpen;
  }
  return report.complete() ? kExitOk : kExitIncomplete;
}
