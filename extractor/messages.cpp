#include "messages.h"

#include <cstdarg>

#include "console.h"

void printMessage(std::FILE* stream, const Message* message, ...) {
  const TextEncoding encoding = textEncoding(stream);
  // File names and disk numbers are ASCII, so 256 bytes hold every message with room to spare.
  char text[256];
  std::va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text,
                 encoding == TextEncoding::kCp932 ? message->cp932 : message->utf8, args);
  va_end(args);
  writeText(stream, text, encoding);
}
