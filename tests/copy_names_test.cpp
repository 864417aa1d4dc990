// The names of the changed and repaired copies that the page hands back: safe in any unzip tool,
// and unique.

#include "copy_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each row goes through copyNames alone, so no number is ever needed and the result shows only the
// cleaning: the part after the last slash or backslash, with the mark put before the extension.
// When nothing usable is left, as with "set.zip/..", the stem becomes "image".
TEST(CopyNamesTest, KeepsOnlyASafeBaseName) {
  struct Case {
    const char* what;
    std::string name;
    std::string copy;
  };
  // A well-formed but unwanted character becomes one underscore however many bytes it takes: e2 80
  // ae gives the single one in "x_88d". Malformed UTF-8 gives one per byte, so ed a0 80 turns into
  // three. Some literals are split in two because a hex escape swallows every hex digit after it;
  // "\x9b" followed directly by "b" would be read as one escape.
  const Case cases[] = {
      {"a plain name", "set.d88", "set-changed.d88"},
      {"the folders of a zip", "dumps.zip/a/b/disk 1.D77", "disk 1-changed.D77"},
      {"climbing out of the folder", "set.zip/../../x.d88", "x-changed.d88"},
      {"backslashes", "..\\..\\Windows\\x.d88", "x-changed.d88"},
      {"a drive letter", "C:x.d88", "C_x-changed.d88"},
      {"nothing but dots", "set.zip/..", "image-changed"},
      {"a folder", "set.zip/a/", "image-changed"},
      {"nothing", "", "image-changed"},
      {"a hidden file's dot, and Windows' trailing dots and spaces", ". .x.d88. ", "x-changed.d88"},
      {"a newline", "two\nlines.d88", "two_lines-changed.d88"},
      {"other controls", "a\tb\x1b[2J\x7f.d88", "a_b_[2J_-changed.d88"},
      {"a C1 control",
       "a\xc2\x9b"
       "b.d88",
       "a_b-changed.d88"},
      {"a bidi override that makes .exe read as .d88",
       "x\xe2\x80\xae"
       "88d.exe",
       "x_88d-changed.exe"},
      {"a bidi isolate", "x\xe2\x81\xa6y.d88", "x_y-changed.d88"},
      {"Windows' reserved characters", "a<b>c\"d|e?f*.d88", "a_b_c_d_e_f_-changed.d88"},
      {"a device name of Windows", "CON.d88", "CON-changed.d88"},
      {"bytes that are not UTF-8", "\xff\xc3(.d88", "__(-changed.d88"},
      {"an overlong slash and a surrogate",
       "a\xc0\xaf"
       "b\xed\xa0\x80.d88",
       "a__b___-changed.d88"},
      {"UTF-8 kept", "ゲーム🎵.d88", "ゲーム🎵-changed.d88"},
      {"no extension", "disk", "disk-changed"},
      {"what follows the dot is no extension", "a.d88 (entry 2)", "a.d88 (entry 2)-changed"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(copyNames({c.name}), std::vector<std::string>{c.copy});
  }
}

TEST(CopyNamesTest, CutsALongNameOnAWholeCharacter) {
  std::string stem;
  // Each of these characters takes three bytes in UTF-8, so the stem is 300 bytes and the uncut
  // copy name would be 312. The limit must stay below that for this test to cut anything.
  for (int i = 0; i < 100; ++i) stem += "ゲ";
  const std::string copy = copyNames({stem + ".d88"})[0];
  EXPECT_LE(copy.size(), kMaxCopyNameBytes);
  // The mark (8 bytes) and the extension (4 bytes) must survive whole; only the stem is shortened.
  EXPECT_EQ(copy.substr(copy.size() - 12), "-changed.d88");
  // A remainder here would mean that the cut fell inside a three-byte character.
  EXPECT_EQ(copy.substr(0, copy.size() - 12).size() % 3, 0u) << copy;
}

TEST(CopyNamesTest, GivesEveryImageANameOfItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> copies;
  };
  // Copies come back in the order of the names, and the first holder of a name goes without a
  // number. Clashes count after cleaning and without regard to case: "a\nb.d88" and "a\rb.d88"
  // both become "a_b.d88", so the second gets "-2".
  const Case cases[] = {
      {"one name in three folders, and a name like a numbered one",
       {"z.zip/a/x.d88", "z.zip/b/x.d88", "z.zip/c/1-x.d88", "z.zip/d/x.d88"},
       {"x-changed.d88", "x-changed-2.d88", "1-x-changed.d88", "x-changed-3.d88"}},
      {"letter case, which Windows and macOS ignore",
       {"X.D88", "x.d88"},
       {"X-changed.D88", "x-changed-2.d88"}},
      {"a later image whose own name is a number that an earlier one would take",
       {"x.d88", "x.d88", "x-changed-2.d88"},
       {"x-changed.d88", "x-changed-2.d88", "x-changed-2-changed.d88"}},
      {"names that are safe only once made so",
       {"a\nb.d88", "a\rb.d88", "a_b.d88"},
       {"a_b-changed.d88", "a_b-changed-2.d88", "a_b-changed-3.d88"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(copyNames(c.names), c.copies);
  }
  // A repaired copy takes its own mark by the same rules.
  EXPECT_EQ(copyNames({"dumps.zip/data1-c.d88", "data1-c.d88"}, CopyKind::kRepaired),
            (std::vector<std::string>{"data1-c-repaired.d88", "data1-c-repaired-2.d88"}));
  // Many images of one name stay distinct.
  const std::vector<std::string> copies = copyNames(std::vector<std::string>(1000, "set.d88"));
  // The set drops duplicates, so any repeated name would bring its size below 1000.
  EXPECT_EQ(std::set<std::string>(copies.begin(), copies.end()).size(), 1000u);
}

}  // namespace
