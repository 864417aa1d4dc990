#include "info_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue.h"
#include "command_line.h"
#include "console.h"
#include "exit_status.h"
#include "language.h"
#include "report.h"
#include "text.h"

namespace {

// Text in the user's language, spelled as the stream takes it: English as UTF-8, Japanese as
// tavik's messages are (CP932 in pipes and files of the C locale).
void writeString(std::FILE* stream, const std::string& text, Language language) {
  if (language == Language::kJapanese && textEncoding(stream) == TextEncoding::kCp932) {
    const std::string bytes = cp932Spelling(text);
    writeUtf8(stream, bytes.data(), bytes.size());
    return;
  }
  writeUtf8(stream, text.data(), text.size());
}

// What the options ask for.
struct InfoOptions {
  bool withMap = false;
  bool asJson = false;
};

// Reads the command line's options into *options; returns -1 to go on, or the status to end
// with, once the help, the version or the fault is said.
int readOptions(const CommandLine& line, Language language, InfoOptions* options) {
  const std::string usage = infoHelp(language);
  for (const std::string& option : line.options) {
    if (option == "--map") {
      options->withMap = true;
    } else if (option == "--json") {
      options->asJson = true;
    } else if (option == "-h" || option == "--help") {
      writeString(stdout, usage, language);
      return kExitOk;
    } else if (option == "--version") {
      writeString(stdout, fill(Say::kVersionLine, language, {"tavik-info", TAVIK_VERSION}) + "\n",
                  language);
      return kExitOk;
    } else {
      writeString(stderr,
                  fill(Say::kUnknownOption, language,
                       {"tavik-info", printableText(option, Charset::kUtf8)}) +
                      "\n" + usage,
                  language);
      return kExitUsageOrOpen;
    }
  }
  if (line.files.empty()) {
    writeString(stderr, usage, language);
    return kExitUsageOrOpen;
  }
  if (readsStandardInputTwice(line)) {
    writeString(stderr, fill(Say::kStandardInputTwice, language, {"tavik-info"}) + "\n" + usage,
                language);
    return kExitUsageOrOpen;
  }
  return -1;
}

}  // namespace

int tavikInfoMain(int argc, char** argv) {
  // A report that cannot be written, to a closed pipe too, is said so and ends with status 1.
  ignoreBrokenPipes();
  const Language language = userLanguage();
  const auto write = [language](std::FILE* stream, const std::string& text) {
    writeString(stream, text, language);
  };
  const CommandLine line = splitCommandLine(argc, argv);
  InfoOptions options;
  const int status = readOptions(line, language, &options);
  if (status >= 0) return status;

  Report report;
  // The text map draws only what each cell shows; the JSON gives each cell's header too.
  const MapKind map = !options.withMap ? MapKind::kNone
                      : options.asJson ? MapKind::kCells
                                       : MapKind::kMarks;
  if (!buildReport(line.files, {}, map, &report)) {
    const InputReport& failed = report.inputs.back();
    write(stderr, fill(Say::kInfoCannotOpen, language,
                       {printableText(failed.path, Charset::kUtf8),
                        systemReason(failed.openError, language)}) +
                      "\n");
    return kExitUsageOrOpen;
  }
  if (options.asJson) {
    writeJsonReport(report, options.withMap, true, [](const std::string& piece) {
      writeUtf8(stdout, piece.data(), piece.size());
    });
  } else {
    writeTextReport(report, options.withMap, language,
                    [&write](const std::string& piece) { write(stdout, piece); });
  }
  // A report cut short by a full disk or a closed pipe must not pass for a whole one.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    write(stderr, fill(Say::kInfoCannotWrite, language) + "\n");
    return kExitUsageOrOpen;
  }
  return report.complete() ? kExitOk : kExitIncomplete;
}
