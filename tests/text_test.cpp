// Text from outside, made safe to print: disk names in CP932 and paths in UTF-8.

#include "text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A backslash in the input comes out doubled, so an escape such as \x83 in the result can't be
// mistaken for the same characters in the input.
TEST(PrintableTextTest, DecodesWhatItCanAndEscapesTheRest) {
  struct Case {
    const char* what;
    // Filled from a plain literal, so a zero byte in a row would end its input there.
    std::string bytes;
    Charset charset;
    std::string shown;
  };
  // The C1 row splits its literal because a hex escape takes every hex digit after it: "\x9bb"
  // would be one escape.
  const Case cases[] = {
      {"ASCII", "DISK A", Charset::kCp932, "DISK A"},
      {"CP932 kana and kanji", "\x83\x51\x81\x5b\x83\x80\x89\xb9\x8a\x79", Charset::kCp932,
       "ゲーム音楽"},
      {"half-width katakana", "\xb6\xde", Charset::kCp932, "ｶﾞ"},
      {"a lone lead byte at the end", "AB\x83", Charset::kCp932, "AB\\x83"},
      {"a lead byte before a byte no trail may be", "\x83\x0a", Charset::kCp932, "\\x83\\x0A"},
      {"escape sequences and controls", "\x1b[2J\x07\t\x7f", Charset::kCp932,
       "\\x1B[2J\\x07\\x09\\x7F"},
      {"a backslash", "a\\b", Charset::kUtf8, "a\\\\b"},
      {"UTF-8", "ディスク🎵.d88", Charset::kUtf8, "ディスク🎵.d88"},
      {"bytes that are not UTF-8", "a\xff\xc3(b", Charset::kUtf8, "a\\xFF\\xC3(b"},
      {"a C1 control in UTF-8",
       "a\xc2\x9b"
       "b",
       Charset::kUtf8, "a\\u009Bb"},
      {"nothing", "", Charset::kUtf8, ""},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ carries on after a mismatch, so the trace tells which row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printableText(c.bytes, c.charset), c.shown);
  }
}

// The one UTF-8 decoder: copy names, the JSON report and the CP932 spelling all take their
// characters from it, so that it alone says what is no character.
TEST(DecodeUtf8Test, TakesOneCharacterOrNone) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t length;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, 0x41},
      {"two bytes", "\xc3\xa9", 2, 0xe9},
      {"three bytes", "ディ", 3, 0x30c7},
      {"four bytes", "🎵", 4, 0x1f3b5},
      {"the last code point", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"past the last code point", "\xf4\x90\x80\x80", 0, 0},
      {"an overlong form", "\xc0\xaf", 0, 0},
      {"an overlong three bytes", "\xe0\x80\xaf", 0, 0},
      {"a surrogate", "\xed\xa0\x80", 0, 0},
      {"a sequence cut short", "\xe3\x83", 0, 0},
      {"a trail byte alone", "\x80", 0, 0},
      {"a lead byte before ASCII", "\xc3(", 0, 0},
      {"a byte no UTF-8 holds", "\xff", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t code = 0;
    EXPECT_EQ(decodeUtf8(c.bytes.data(), c.bytes.size(), 0, &code), c.length);
    if (c.length > 0) {
      EXPECT_EQ(code, c.code);
    }
  }
  std::uint32_t code = 0;
  EXPECT_EQ(decodeUtf8("ab", 2, 2, &code), 0u) << "nothing is read past the end";
  // What does not decode is escaped, and what does is spelled in CP932.
  EXPECT_EQ(cp932Spelling("a\xff\xe3\x83"
                          "ディ"),
            "a\\xFF\\xE3\\x83\x83\x66\x83\x42");
}

}  // namespace
