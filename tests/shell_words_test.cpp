// Commands for the user to type must hand the program exactly the words given.

#include "shell_words.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct QuoteCase {
  const char* word;
  const char* posix;
  const char* cmd;
};

const QuoteCase kCases[] = {
    {"SET.d88", "SET.d88", "SET.d88"},
    {"/home/me/disks/data-1.d88", "/home/me/disks/data-1.d88", "/home/me/disks/data-1.d88"},
    {"my disks/game.d88", "'my disks/game.d88'", "\"my disks/game.d88\""},
    {"it's.d88", "'it'\\''s.d88'", "it's.d88"},
    {"100%OS%.d88", "100%OS%.d88", "100^%OS^%.d88"},
    {"a b%PATH%.d88", "'a b%PATH%.d88'", "^\"a b^%PATH^%.d88^\""},
    {"say \"hi\".d88", "'say \"hi\".d88'", "^\"say \\^\"hi\\^\".d88^\""},
    {"C:\\disks\\", "'C:\\disks\\'", "C:\\disks\\"},
    {"C:\\my disks\\", "'C:\\my disks\\'", "\"C:\\my disks\\\\\""},
    {"R&D (1).d88", "'R&D (1).d88'", "^\"R^&D ^(1^).d88^\""},
    {"fish&chips!.d88", "'fish&chips!.d88'", "fish^&chips^!.d88"},
    {"$HOME`x`.d88", "'$HOME`x`.d88'", "$HOME`x`.d88"},
    {"ゲーム.d88", "'ゲーム.d88'", "ゲーム.d88"},
    {"", "''", "\"\""},
};

TEST(ShellWordsTest, QuotesForThePosixShellAndForCmd) {
  for (const QuoteCase& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(posixShellWord(c.word), c.posix);
    EXPECT_EQ(cmdWord(c.word), c.cmd);
  }
}

// copy splits its names at + and at what cmd.exe takes for a space: such a name goes in quotes.
TEST(ShellWordsTest, QuotesNamesForCmdsCopy) {
  const std::pair<const char*, const char*> cases[] = {
      {"SET.d88", "SET.d88"},
      {"a+b.d88", "\"a+b.d88\""},
      {"x,y;z=w.d88", "\"x,y;z=w.d88\""},
      {"my disks\\a.d88", "\"my disks\\a.d88\""},
      {"R&D (1).d88", "\"R&D (1).d88\""},
      {"a b&c%OS%.d88", "^\"a b^&c^%OS^%.d88^\""},
  };
  for (const auto& [word, quoted] : cases) EXPECT_EQ(cmdCopyWord(word), quoted) << word;
}

// The POSIX quoting, handed to a real shell, gives back every word as it was.
TEST(ShellWordsTest, APosixShellGetsTheWordsBack) {
  for (const QuoteCase& c : kCases) {
    SCOPED_TRACE(c.word);
    const std::string command = "printf '%s' " + posixShellWord(c.word);
    std::FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string echoed;
    char chunk[256];
    for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, shell)) > 0;) {
      echoed.append(chunk, got);
    }
    EXPECT_EQ(pclose(shell), 0);
    EXPECT_EQ(echoed, c.word);
  }
}

TEST(ShellWordsTest, ShowsControlCharactersEscaped) {
  const std::string command = shellCommand({"tavik", "a\x1b[2Jb.d88", "ok.d88"});
  EXPECT_EQ(command.find('\x1b'), std::string::npos);
  EXPECT_NE(command.find("\\x1B[2Jb.d88"), std::string::npos);
  EXPECT_EQ(command.substr(0, 6), "tavik ");
}

// A file named like an option goes after "--"; "-", standard input, needs none.
TEST(ShellWordsTest, PutsFilesNamedLikeOptionsAfterTwoDashes) {
  EXPECT_EQ(fileCommand("tavik", {"a.d88", "-b.d88"}).find("tavik -- a.d88 "), 0u);
  EXPECT_EQ(fileCommand("tavik", {"a.d88", "-"}).find("tavik a.d88 "), 0u);
}

}  // namespace
