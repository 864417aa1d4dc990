#include "messages.h"

#include <cstdarg>
#include <vector>

#include "console.h"
#include "text.h"

namespace {

std::string vformat(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  // Most messages fit; a long path takes a second pass with the room it needs.
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text.assign(large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

const char* spelling(TextEncoding encoding, const Message* message) {
  return encoding == TextEncoding::kCp932 ? message->cp932 : message->utf8;
}

}  // namespace

void printMessage(std::FILE* stream, const Message* message, ...) {
  if (stream == nullptr) return;
  const TextEncoding encoding = textEncoding(stream);
  std::va_list args;
  va_start(args, message);
  const std::string text = vformat(spelling(encoding, message), args);
  va_end(args);
  writeText(stream, text.c_str(), encoding);
  // Each message reaches the stream at once: with both streams in one file (2>&1) a disk's
  // message then stands before the messages about its files, also where a C runtime buffers
  // stderr. A stream that cannot be written changes nothing about the files.
  static_cast<void>(std::fflush(stream));
}

void sayLine(std::FILE* stream, const std::string& text) {
  const TextEncoding encoding = textEncoding(stream);
  const std::string line = (encoding == TextEncoding::kCp932 ? cp932Spelling(text) : text) + "\n";
  writeText(stream, line.c_str(), encoding);
  static_cast<void>(std::fflush(stream));
}
