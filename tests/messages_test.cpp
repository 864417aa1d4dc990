// Every text the programs print: the catalogue's sentences, in both languages, and the lines that
// scripts match, byte for byte.

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "d88_file.h"
#include "set_plan.h"
#include "text.h"

namespace {

std::string cp932ToUtf8(const std::string& cp932) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
  std::string in = cp932;
  std::string out(in.size() * 4, '\0');
  char* inPointer = &in[0];
  char* outPointer = &out[0];
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return "(not CP932)";
  out.resize(out.size() - outLeft);
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The lines that scripts match, in the bytes tavik writes in every language: UTF-8 where the
// stream takes UTF-8, CP932 where it takes CP932 (sayLine spells them with cp932Spelling).
TEST(KeptLinesTest, KeepTheirBytesInBothSpellings) {
  const struct {
    Say name;
    std::vector<std::string> pieces;
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {Say::kUsageCut, {}, "Usage: tavik d88file...", "Usage: tavik d88file..."},
      {Say::kUsagePut,
       {},
       "       tavik --put [--dry-run] -o OUT d88file...",
       "       tavik --put [--dry-run] -o OUT d88file..."},
      {Say::kUsageRepair,
       {},
       "       tavik --repair [--dry-run] -o OUT d88file...",
       "       tavik --repair [--dry-run] -o OUT d88file..."},
      {Say::kCutGameDisk,
       {},
       "ゲームディスクからファイルを切り出します.",
       "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9\x82\xe7\x83\x74\x83\x40"
       "\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xdc\x82\xb7."},
      {Say::kCutDataDisk,
       {"3"},
       "ディスク3からファイルを切り出します.",
       "\x83\x66\x83\x42\x83\x58\x83\x4e"
       "3\x82\xa9\x82\xe7\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5"
       "\x82\xdc\x82\xb7."},
      {Say::kCutProgramDisk,
       {},
       "プログラムディスクからファイルを切り出します.",
       "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9\x82\xe7"
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xdc\x82\xb7."},
      {Say::kCutOpenFailed,
       {},
       "ファイルをオープンできません.",
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab"
       "\x82\xdc\x82\xb9\x82\xf1."},
      {Say::kCutOpenFailedPath,
       {"a.d88"},
       "a.d88をオープンできません.",
       "a.d88\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1."},
      {Say::kCutOpenFailedReason,
       {"a.d88", "No such file or directory"},
       "a.d88をオープンできません: No such file or directory.",
       "a.d88\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1: No "
       "such file or directory."},
      {Say::kCutSpoolFailed,
       {"-", "No space left on device"},
       "-の一時ファイルを書き込めません: No space left on device.",
       "-\x82\xcc\x88\xea\x8e\x9e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
       "\x82\xdf\x82\xdc\x82\xb9\x82\xf1: No space left on device."},
      {Say::kCutShortRead,
       {"MUS000"},
       "MUS000を完全には読み出せません.",
       "MUS000\x82\xf0\x8a\xae\x91\x53\x82\xc9\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb9\x82\xdc"
       "\x82\xb9\x82\xf1."},
      {Say::kCutCannotCreate,
       {"DRIVER"},
       "DRIVERを作成できません.",
       "DRIVER\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1."},
      {Say::kCutCannotWrite,
       {"MUS105"},
       "MUS105を書き込めません.",
       "MUS105\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1."},
  };
  std::set<Say> held;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    held.insert(c.name);
    EXPECT_TRUE(isKeptLine(c.name));
    std::string line;
    switch (c.pieces.size()) {
      case 0:
        line = keptLine(c.name);
        break;
      case 1:
        line = keptLine(c.name, {c.pieces[0]});
        break;
      default:
        line = keptLine(c.name, {c.pieces[0], c.pieces[1]});
        break;
    }
    EXPECT_EQ(line, c.utf8);
    EXPECT_EQ(cp932Spelling(line), c.cp932);
  }
  // A line that scripts match is held here: the catalogue names no other.
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    const Say name = static_cast<Say>(i);
    EXPECT_EQ(isKeptLine(name), held.count(name) == 1) << kCatalogue[i].en;
  }
}

// The pieces {0}, {1}, ... that a sentence takes.
std::set<std::string> piecesOf(const std::string& text) {
  std::set<std::string> pieces;
  for (std::size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    pieces.insert(text.substr(at, 3));
  }
  return pieces;
}

TEST(CatalogueTest, EverySentenceIsThereInBothLanguages) {
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    const Sentence& sentence = kCatalogue[i];
    SCOPED_TRACE(sentence.en);
    const std::string en = sentence.en;
    const std::string ja = sentence.ja;
    EXPECT_FALSE(en.empty());
    EXPECT_FALSE(ja.empty());
    for (unsigned char c : en) EXPECT_LT(c, 0x80) << "English is ASCII";
    EXPECT_EQ(piecesOf(en), piecesOf(ja)) << ja;
    // The Japanese reaches CP932 pipes and consoles whole: no character is left as an escape.
    const std::string cp932 = cp932Spelling(ja);
    EXPECT_EQ(cp932.find("\\u"), std::string::npos) << ja;
    EXPECT_EQ(cp932ToUtf8(cp932), ja);
  }
}

TEST(CatalogueTest, FillsEachLanguagesPiecesWhereItsGrammarWantsThem) {
  EXPECT_EQ(fill(Say::kDiskSomeWhole, Language::kEnglish, {"game disk", "image 0", "3", "4"}),
            "game disk, image 0: 3 of 4 files whole");
  EXPECT_EQ(
      fill(Say::kDiskSomeWhole, Language::kJapanese, {"ゲームディスク", "イメージ0", "3", "4"}),
      "ゲームディスク、イメージ0: 4個のうち3個が完全");
  EXPECT_EQ(counted(1, Say::kByte, Say::kBytes, Language::kEnglish), "1 byte");
  EXPECT_EQ(counted(2, Say::kByte, Say::kBytes, Language::kEnglish), "2 bytes");
  // A piece that holds braces is put in as it stands.
  EXPECT_EQ(fill(Say::kBytes, Language::kEnglish, {"{1}"}), "{1} bytes");
}

// The set's counts and the limits are filled in from their constants: no sentence writes one by
// hand, and English prose spells a small count as a word.
TEST(CatalogueTest, WritesNoNumberOfTheSetByHand) {
  const std::string written[] = {std::to_string(kSetFileCount),
                                 countWord(kDiskCount, Language::kEnglish),
                                 std::to_string(kMaxWalkedBytes - 1),
                                 "256",
                                 "1,000",
                                 "1000"};
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    for (const std::string text : {kCatalogue[i].en, kCatalogue[i].ja}) {
      for (const std::string& number : written) {
        EXPECT_EQ(text.find(number), std::string::npos) << number << " in " << text;
      }
    }
  }
  EXPECT_EQ(countWord(1, Language::kEnglish), "one");
  EXPECT_EQ(countWord(6, Language::kEnglish), "six");
  EXPECT_EQ(countWord(10, Language::kEnglish), "ten");
  EXPECT_EQ(countWord(11, Language::kEnglish), "11");
  EXPECT_EQ(countWord(0, Language::kEnglish), "0");
  EXPECT_EQ(countWord(6, Language::kJapanese), "6");
  EXPECT_EQ(digitGroups(999), "999");
  EXPECT_EQ(digitGroups(1000), "1,000");
  EXPECT_EQ(digitGroups(2147483647), "2,147,483,647");
  EXPECT_EQ(digitGroups(-1000), "-1,000");
  EXPECT_NE(tavikHelp(Language::kEnglish).find("Cuts the 70 files of the six-disk set"),
            std::string::npos);
  EXPECT_NE(infoHelp(Language::kJapanese).find("6枚のディスク"), std::string::npos);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The help fits 80 columns, and its Japanese lines break only between words or phrases: each of
// these stands whole on one line wherever the help holds it, and no line goes on from the last
// with a particle, a small kana or a mark that belongs to what stands before it.
TEST(CatalogueTest, TheHelpBreaksLinesOnlyBetweenWords) {
  const char* const kWords[] = {
      "コマンドライン",
      "tavik と同じように",
      "D88ディスクイメージから",
      "D88ファイル",
      "ファイル",
      "フォルダー",
      "既存のフォルダー",
      "イメージ",
      "イメージに",
      "標準入力",
      "標準入力を",
      "終了ステータス",
      "切り出し",
      "切り出せない",
      "書き出します",
      "書き出せる",
      "書き出せない",
      "書き戻します",
      "書き戻せない",
      "書き込めない",
      "オープンできない",
      "オープンできなかった",
      "エラーの印",
      "読み取り時の",
      "1つずつ",
      "指定した順に",
      "指定した順の",
      "すべて",
      "完全に",
      "完全には",
      "6枚組の",
      "6枚の",
      "70個の",
      "ディスク",
      "セットの",
      "コピー",
      "レポート",
      "表示します",
      "バージョン",
      "誤り",
  };
  const char* const kNoLineStart[] = {
      "、", "。", ")",  "ー", "ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "っ", "ゃ", "ゅ", "ょ", "ァ", "ィ",
      "ゥ", "ェ", "ォ", "ッ", "ャ", "ュ", "ョ", "を", "が", "は", "に", "の", "で", "と", "から",
  };
  for (const Say help : {Say::kTavikHelp, Say::kInfoHelp}) {
    for (const Language language : {Language::kEnglish, Language::kJapanese}) {
      const std::string text = help == Say::kTavikHelp ? tavikHelp(language) : infoHelp(language);
      SCOPED_TRACE(text);
      const std::vector<std::string> lines = linesOf(text);
      for (const std::string& line : lines) EXPECT_LE(displayWidth(line), 80u) << line;
      if (language != Language::kJapanese) continue;
      for (const std::string& line : lines) {
        const std::string start = line.substr(line.find_first_not_of(' '));
        for (const char* mark : kNoLineStart) {
          EXPECT_NE(start.rfind(mark, 0), 0u) << "a line starts with " << mark << ": " << line;
        }
      }
      // Spaces stand beside Latin words only: a word is found with them or without.
      std::string joined;
      for (const std::string& line : lines) joined += withoutSpaces(line);
      for (const char* word : kWords) {
        const std::string whole = withoutSpaces(word);
        std::size_t onLines = 0;
        for (const std::string& line : lines) onLines += occurrences(withoutSpaces(line), whole);
        EXPECT_EQ(onLines, occurrences(joined, whole)) << word << " is broken across lines";
      }
    }
  }
}

TEST(CatalogueTest, TakesTheLanguageFromItsName) {
  const struct {
    const char* name;
    Language language;
  } cases[] = {
      {"ja", Language::kJapanese},       {"ja_JP.UTF-8", Language::kJapanese},
      {"ja.eucJP", Language::kJapanese}, {"ja:en", Language::kJapanese},
      {"en:ja", Language::kEnglish},     {"jam", Language::kEnglish},
      {"C", Language::kEnglish},         {"en_US.UTF-8", Language::kEnglish},
  };
  for (const auto& c : cases) EXPECT_EQ(languageOfName(c.name), c.language) << c.name;
}

// LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext reads them; null is a variable not set.
TEST(CatalogueTest, ReadsTheEnvironmentAsGettextDoes) {
  const Language ja = Language::kJapanese;
  const Language en = Language::kEnglish;
  const struct {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  } cases[] = {
      // The locale of messages alone: the first of LC_ALL, LC_MESSAGES, LANG set and not empty.
      {nullptr, nullptr, nullptr, nullptr, en},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
      {nullptr, "", "", "ja_JP.UTF-8", ja},
      {nullptr, "C", nullptr, "ja_JP.UTF-8", en},
      {nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8", ja},
      {"", "ja_JP.UTF-8", nullptr, nullptr, ja},
      // LANGUAGE is passed over in the C and POSIX locales, and without any locale set.
      {"ja", "C", nullptr, nullptr, en},
      {"ja", nullptr, nullptr, "POSIX", en},
      {"ja", nullptr, "C", "ja_JP.UTF-8", en},
      {"ja", nullptr, nullptr, nullptr, en},
      // Otherwise its first entry in a language spoken here decides, empty ones skipped.
      {"ja", "C.UTF-8", nullptr, nullptr, ja},
      {"ja", nullptr, nullptr, "en_US.UTF-8", ja},
      {":ja", nullptr, nullptr, "en_US.UTF-8", ja},
      {"::ja_JP:en", nullptr, nullptr, "en_US.UTF-8", ja},
      {"fr:ja", nullptr, nullptr, "en_US.UTF-8", ja},
      {"en:ja", nullptr, nullptr, "ja_JP.UTF-8", en},
      {"en_GB", nullptr, nullptr, "ja_JP.UTF-8", en},
      {"C:ja", nullptr, nullptr, "ja_JP.UTF-8", en},
      {"fr", nullptr, nullptr, "ja_JP.UTF-8", en},
      {":", nullptr, nullptr, "ja_JP.UTF-8", en},
      {"jam:ja", nullptr, nullptr, "en_US.UTF-8", ja},
  };
  for (const auto& c : cases) {
    const auto shown = [](const char* value) {
      return value == nullptr ? std::string("(unset)") : "\"" + std::string(value) + "\"";
    };
    EXPECT_EQ(languageOfEnvironment(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << "LANGUAGE=" << shown(c.language) << " LC_ALL=" << shown(c.lcAll)
        << " LC_MESSAGES=" << shown(c.lcMessages) << " LANG=" << shown(c.lang);
  }
}

}  // namespace
