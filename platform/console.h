#pragma once

#include <cstdio>
#include <string>

// How text reaches a console stream. Japanese text is kept in two spellings, CP932 and UTF-8;
// the stream decides which one it is given.
enum class TextEncoding {
  // The CP932 bytes as they stand: pipes, files, and terminals in any other codeset.
  kCp932,
  // A POSIX terminal whose locale's codeset is UTF-8.
  kUtf8,
  // A Windows console: UTF-8 text converted to UTF-16 and written with WriteConsoleW.
  kConsole,
};

// The encoding for text written to stream (stdout or stderr).
TextEncoding textEncoding(std::FILE* stream);

// Writes text, spelled in the given encoding (UTF-8 for kConsole), to stream.
void writeText(std::FILE* stream, const char* text, TextEncoding encoding);

// Writes UTF-8 text to stream: converted for a Windows console, the bytes as they stand
// everywhere else.
void writeUtf8(std::FILE* stream, const char* text, std::size_t size);

// Text from outside the program (a path, an option), as the stream's encoding spells it: safe to
// print (see printableText), and in CP932 where the stream takes CP932.
std::string spelledFor(std::FILE* stream, const std::string& utf8);
