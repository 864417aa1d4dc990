#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Character sets that text from outside arrives in: disk names are CP932, and paths are UTF-8
// (on POSIX, whatever bytes the shell passed, which are UTF-8 almost always).
enum class Charset {
  kCp932,
  kUtf8,
};

// What printableText does with a backslash.
enum class Backslash {
  // Doubled, so that every escape reads back unambiguously: for reports.
  kDoubled,
  // Left as it is, as a Windows path has it: for messages to a person.
  kAsItIs,
};

// Decodes bytes of the charset into UTF-8 text that is safe to print anywhere: every byte that
// does not decode is written as \xNN, a control character as \xNN (C1 controls as \u0080 to
// \u009F), and the backslash as \\ unless asked otherwise. The result is always valid UTF-8.
std::string printableText(const char* bytes, std::size_t size, Charset charset,
                          Backslash backslash = Backslash::kDoubled);

inline std::string printableText(const std::string& bytes, Charset charset,
                                 Backslash backslash = Backslash::kDoubled) {
  return printableText(bytes.data(), bytes.size(), charset, backslash);
}

// Text from outside the program (a path, an option) made safe for a message to a person: UTF-8
// as printableText makes it, backslashes as they are.
inline std::string printableForMessage(const std::string& utf8) {
  return printableText(utf8, Charset::kUtf8, Backslash::kAsItIs);
}

// The length of the UTF-8 character that starts at bytes[at] and its code point in *code, or 0
// when the bytes there are none: a sequence cut short, an overlong form, a surrogate or a code
// point past U+10FFFF.
std::size_t decodeUtf8(const char* bytes, std::size_t size, std::size_t at, std::uint32_t* code);

// Spells valid UTF-8 text in CP932: each character CP932 has becomes its bytes, each one it lacks
// the escape \uXXXX (or \UXXXXXXXX beyond the first plane).
std::string cp932Spelling(const std::string& utf8);

// The columns that valid UTF-8 text takes on a terminal: two for each wide East Asian character,
// one for every other.
std::size_t displayWidth(const std::string& utf8);
