#pragma once

#include <cstdio>

// How text reaches a console stream. Japanese text is kept in two spellings, CP932 and UTF-8;
// the stream decides which one it is given.
enum class TextEncoding {
  // The CP932 bytes as they stand: on POSIX where the locale's codeset is not UTF-8 (in pipes
  // and files of the C locale among them), and on Windows everywhere but a console.
  kCp932,
  // UTF-8 text: on POSIX, terminals, pipes and files alike, where the locale's codeset is UTF-8,
  // and terminals of a locale that names no codeset (C, POSIX or none set).
  kUtf8,
  // A Windows console: UTF-8 text converted to UTF-16 and written with WriteConsoleW.
  kConsole,
};

// The encoding for text written to stream (stdout or stderr). On POSIX the locale named by
// LC_ALL, LC_CTYPE or LANG decides; when that locale is not installed, its name does: one that
// ends in ".UTF-8" or ".utf8" means UTF-8.
TextEncoding textEncoding(std::FILE* stream);

// True when stream is a terminal (on Windows, a console) that a person reads.
bool isTerminal(std::FILE* stream);

// After this call, writing to a closed pipe fails like any other write instead of ending the
// program (SIGPIPE is ignored on POSIX; Windows has no such signal).
void ignoreBrokenPipes();

// After this call, a write past the limit on a file's size fails like any other write instead of
// ending the program (SIGXFSZ is ignored on POSIX; Windows has no such signal).
void ignoreFileSizeLimit();

// Writes text, spelled in the given encoding (UTF-8 for kConsole), to stream.
void writeText(std::FILE* stream, const char* text, TextEncoding encoding);

// Writes UTF-8 text to stream: converted for a Windows console, the bytes as they stand
// everywhere else.
void writeUtf8(std::FILE* stream, const char* text, std::size_t size);

