// The English and Japanese manual pages say the same things: the same sections in the same order,
// the same options, exit statuses, message lines and JSON keys. Every version that the pages and
// the READMEs name is the project's.

#include <gtest/gtest.h>

#include <map>
#include <regex>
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

// The options a section names, as typed: "\-\-put" is --put.
std::set<std::string> optionsIn(const std::vector<std::string>& lines) {
  std::set<std::string> options;
  const std::regex option(R"((\\-){1,2}[a-z][a-z\\-]*)");
  for (const std::string& line : lines) {
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      options.insert(std::regex_replace(it->str(), std::regex(R"(\\)"), ""));
    }
  }
  return options;
}

// The words a section sets in bold that are keys or values of the JSON: lower case, digits and
// underscores.
std::set<std::string> boldWordsIn(const std::vector<std::string>& lines) {
  std::set<std::string> words;
  const std::regex key("^[a-z][a-z0-9_]*$");
  const std::regex inline_bold(R"(\\fB([^\\]*)\\f[PR])");
  for (const std::string& line : lines) {
    std::vector<std::string> args;
    std::istringstream in(line);
    std::string macro;
    in >> macro;
    for (std::string arg; in >> arg;) args.push_back(arg);
    std::size_t first = 1;
    if (macro == ".B" || macro == ".BR" || macro == ".BI") first = 0;
    if (macro == ".B" || macro == ".BR" || macro == ".BI" || macro == ".RB") {
      for (std::size_t i = first; i < args.size(); i += (macro == ".B" ? 1 : 2)) {
        if (std::regex_match(args[i], key)) words.insert(args[i]);
      }
    }
    for (std::sregex_iterator it(line.begin(), line.end(), inline_bold), end; it != end; ++it) {
      if (std::regex_match((*it)[1].str(), key)) words.insert((*it)[1].str());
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
  const std::regex named(R"(tavik[ _-]([0-9]+\.[0-9]+(\.[0-9]+)?)[ _"-])");
  for (const char* path : {"doc/tavik.1", "doc/tavik-info.1", "doc/ja/tavik.1",
                           "doc/ja/tavik-info.1", "README.md", "README.ja.md", "CONTRIBUTING.md"}) {
    const std::string text = source(path);
    int count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      EXPECT_EQ((*it)[1].str(), version) << path << ": " << it->str();
      ++count;
    }
    if (std::string(path).rfind("doc/", 0) == 0) {
      EXPECT_GT(count, 0) << path;
    }
  }
}

}  // namespace
