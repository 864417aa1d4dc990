#include "messages.h"

#include "console.h"
#include "text.h"

void sayLine(std::FILE* stream, const std::string& text) {
  if (stream == nullptr) return;
  const TextEncoding encoding = textEncoding(stream);
  const std::string line = (encoding == TextEncoding::kCp932 ? cp932Spelling(text) : text) + "\n";
  writeText(stream, line.c_str(), encoding);
  // Each line reaches the stream at once: with both streams in one file (2>&1) a disk's line
  // then stands before the lines about its files, also where a C runtime buffers stderr. A
  // stream that cannot be written changes nothing about the files.
  static_cast<void>(std::fflush(stream));
}
