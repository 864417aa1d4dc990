#include "messages.h"

#include "console.h"
#include "text.h"

namespace {

// The stream whose buffer holds lines of sayHeldLine, if any.
std::FILE* g_holding = nullptr;

void writeLine(std::FILE* stream, const std::string& text) {
  const TextEncoding encoding = textEncoding(stream);
  const std::string line = (encoding == TextEncoding::kCp932 ? cp932Spelling(text) : text) + "\n";
  writeText(stream, line.c_str(), encoding);
}

bool holds(std::FILE* stream) {
  // Whether a stream is a terminal does not change during a run: asked once.
  static std::FILE* known = nullptr;
  static bool terminal = false;
  if (stream != known) {
    known = stream;
    terminal = isTerminal(stream);
  }
  return !terminal;
}

}  // namespace

void letHeldLinesOut() {
  if (g_holding == nullptr) return;
  // A stream that cannot be written changes nothing about the files.
  static_cast<void>(std::fflush(g_holding));
  g_holding = nullptr;
}

void sayLine(std::FILE* stream, const std::string& text) {
  if (stream == nullptr) return;
  letHeldLinesOut();
  writeLine(stream, text);
  // Each line reaches the stream at once: with both streams in one file (2>&1) a disk's line
  // then stands before the lines about its files, also where a C runtime buffers stderr. A
  // stream that cannot be written changes nothing about the files.
  static_cast<void>(std::fflush(stream));
}

void sayHeldLine(std::FILE* stream, const std::string& text) {
  if (stream == nullptr) return;
  if (g_holding != stream) letHeldLinesOut();
  writeLine(stream, text);
  if (holds(stream)) {
    g_holding = stream;
  } else {
    static_cast<void>(std::fflush(stream));
  }
}
