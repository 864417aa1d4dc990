#include "messages.h"

#include <cstdarg>
#include <vector>

#include "console.h"

namespace {

// Each message reaches the stream at once: with both streams in one file (2>&1) a disk's message
// then stands before the messages about its files, also where a C runtime buffers stderr.
void writeMessage(std::FILE* stream, const char* text, TextEncoding encoding) {
  writeText(stream, text, encoding);
  // A stream that cannot be written changes nothing about the files.
  static_cast<void>(std::fflush(stream));
}

}  // namespace

void printMessage(std::FILE* stream, const Message* message, ...) {
  if (stream == nullptr) return;
  const TextEncoding encoding = textEncoding(stream);
  const char* format = encoding == TextEncoding::kCp932 ? message->cp932 : message->utf8;
  // Most messages fit; a long path takes a second pass with the room it needs.
  char small[256];
  std::va_list args;
  va_start(args, message);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    va_end(again);
    writeMessage(stream, small, encoding);
    return;
  }
  std::vector<char> large(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  writeMessage(stream, large.data(), encoding);
}
