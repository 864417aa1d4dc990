// Text from outside, made safe to print: disk names in CP932 and paths in UTF-8.

#include "text.h"

#include <gtest/gtest.h>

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

}  // namespace
