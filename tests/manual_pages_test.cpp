// The English and Japanese manual pages say the same things: the same sections in the same order,
// the same options, exit statuses, message lines and JSON keys. Every version that the pages and
// the READMEs name is the project's.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "test_support.h"

namespace {

using namespace d88test;

// The Japanese name of each section.
const std::map<std::string, std::string> kSectionNames = {{"NAME", "名前"},
                                                          {"SYNOPSIS", "書式"},
                                                          {"DESCRIPTION", "説明"},
                                                          {"OPTIONS", "オプション"},
                                                          {"REPORT", "レポート"},
                                                          {"JSON", "JSON"},
                                                          {"EXIT STATUS", "終了ステータス"},
                                                          {"DIAGNOSTICS", "診断"},
                                                          {"ENVIRONMENT", "環境変数"},
                                                          {"EXAMPLES", "例"},
                                                          {"SEE ALSO", "関連項目"}};

struct Section {
  std::string name;
  std::vector<std::string> lines;
  // The line after each .TP: the item's tag.
  std::vector<std::string> tags;
};

std::string source(const std::string& path) {
  return asText(readFile(std::string(TAVIK_SOURCE_DIR) + "/" + path));
}

std::vector<Section> sectionsOf(const std::string& page) {
  std::vector<Section> sections;
  std::istringstream in(source(page));
  bool tagNext = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      std::string name = line.substr(4);
      if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
      sections.push_back({name, {}, {}});
      tagNext = false;
      continue;
    }
    if (sections.empty()) continue;
    sections.back().lines.push_back(line);
    if (tagNext) sections.back().tags.push_back(line);
    tagNext = line == ".TP";
  }
  return sections;
}

const Section* find(const std::vector<Section>& sections, const std::string& name) {
  for (const Section& section : sections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

bool isAscii(const std::string& text) {
  for (unsigned char ch : text) {
    if (ch >= 0x80) return false;
  }
  return true;
}

// The line with "\-" typed as "-".
std::string unescaped(const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
    text += line[i];
  }
  return text;
}

bool isKeyCharacter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// A key or value of the JSON: lower case, digits and underscores, from a letter.
bool isKey(const std::string& word) {
  if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
  for (char ch : word) {
    if (!isKeyCharacter(ch)) return false;
  }
  return true;
}

// The options a section names, such as -o and --put.
std::set<std::string> optionsIn(const std::vector<std::string>& lines) {
  std::set<std::string> options;
  for (const std::string& line : lines) {
    const std::string text = unescaped(line);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '-' || (i > 0 && (isKeyCharacter(text[i - 1]) || text[i - 1] == '-'))) {
        continue;
      }
      std::size_t end = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
      if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
      while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) {
        ++end;
      }
      options.insert(text.substr(i, end - i));
      i = end;
    }
  }
  return options;
}

// The words a section sets in bold that are keys or values of the JSON.
std::set<std::string> boldWordsIn(const std::vector<std::string>& lines) {
  std::set<std::string> words;
  for (const std::string& line : lines) {
    std::vector<std::string> args;
    std::istringstream in(line);
    std::string macro;
    in >> macro;
    for (std::string arg; in >> arg;) args.push_back(arg);
    // .B sets every argument in bold, .BR and .BI the first, third..., .RB the second, fourth...
    if (macro == ".B" || macro == ".BR" || macro == ".BI" || macro == ".RB") {
      const std::size_t step = macro == ".B" ? 1 : 2;
      for (std::size_t i = macro == ".RB" ? 1 : 0; i < args.size(); i += step) {
        if (isKey(args[i])) words.insert(args[i]);
      }
    }
    for (std::size_t at = line.find("\\fB"); at != std::string::npos;
         at = line.find("\\fB", at + 3)) {
      const std::size_t end = line.find("\\f", at + 3);
      const std::string word = line.substr(at + 3, end - at - 3);
      if (isKey(word)) words.insert(word);
    }
  }
  return words;
}

class ManualPages : public ::testing::TestWithParam<std::string> {};

TEST_P(ManualPages, BothLanguagesHaveTheSameStructure) {
  const std::vector<Section> english = sectionsOf("doc/" + GetParam());
  const std::vector<Section> japanese = sectionsOf("doc/ja/" + GetParam());
  ASSERT_EQ(english.size(), japanese.size());
  for (std::size_t i = 0; i < english.size(); ++i) {
    ASSERT_EQ(kSectionNames.count(english[i].name), 1u) << english[i].name;
    EXPECT_EQ(kSectionNames.at(english[i].name), japanese[i].name);
  }

  const Section* options = find(english, "OPTIONS");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(optionsIn(options->tags), optionsIn(find(japanese, "オプション")->tags));
  EXPECT_EQ(optionsIn(find(english, "SYNOPSIS")->lines), optionsIn(find(japanese, "書式")->lines));

  EXPECT_EQ(find(english, "EXIT STATUS")->tags, find(japanese, "終了ステータス")->tags);

  // The messages of the cut are Japanese in every language: the same lines in both pages. The
  // other messages are said in the user's language, each page in its own.
  if (const Section* messages = find(english, "DIAGNOSTICS")) {
    const std::vector<std::string>& ja = find(japanese, "診断")->tags;
    ASSERT_EQ(messages->tags.size(), ja.size());
    for (std::size_t i = 0; i < ja.size(); ++i) {
      if (!isAscii(messages->tags[i])) {
        EXPECT_EQ(messages->tags[i], ja[i]);
      }
    }
  }

  if (const Section* json = find(english, "JSON")) {
    EXPECT_EQ(boldWordsIn(json->lines), boldWordsIn(find(japanese, "JSON")->lines));
  }
}

INSTANTIATE_TEST_SUITE_P(EachPage, ManualPages, ::testing::Values("tavik.1", "tavik-info.1"));

TEST(Versions, EveryPageAndReadmeNamesTheProjectsVersion) {
  const std::string version = TAVIK_VERSION;
  // "tavik 1.0" in a page's title line, and the packages' names: tavik_1.0_amd64.deb,
  // tavik-1.0-Linux.tar.gz, tavik-1.0-win64.zip.
  for (const char* path : {"doc/tavik.1", "doc/tavik-info.1", "doc/ja/tavik.1",
                           "doc/ja/tavik-info.1", "README.md", "README.ja.md", "CONTRIBUTING.md"}) {
    const std::string text = source(path);
    int count = 0;
    for (std::size_t at = text.find("tavik"); at != std::string::npos;
         at = text.find("tavik", at + 1)) {
      std::size_t end = at + 6;
      if (end >= text.size() || std::string(" _-").find(text[at + 5]) == std::string::npos ||
          text[end] < '0' || text[end] > '9') {
        continue;
      }
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
      }
      EXPECT_EQ(text.substr(at + 6, end - at - 6), version) << path << ": " << text.substr(at, 30);
      ++count;
    }
    if (std::string(path).rfind("doc/", 0) == 0) {
      EXPECT_GT(count, 0) << path;
    }
  }
}

}  // namespace
