// Every Japanese sentence and document holds to the glossary: the word it names for each notion,
// and none of the words that word replaces.

#include "glossary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"

namespace {

struct Text {
  std::string where;
  std::string text;
};

std::string sourceFile(const std::string& path) {
  std::ifstream in(std::string(TAVIK_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts, each line of a document on its own, so that a finding names its line.
std::vector<Text> japaneseTexts() {
  std::vector<Text> texts;
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    texts.push_back({std::string("catalogue: ") + kCatalogue[i].en, kCatalogue[i].ja});
  }
  for (const char* path :
       {"web/i18n.js", "README.ja.md", "doc/ja/tavik.1", "doc/ja/tavik-info.1"}) {
    const std::string document = sourceFile(path);
    EXPECT_FALSE(document.empty()) << path << " cannot be read";
    std::istringstream lines(document);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      texts.push_back({std::string(path) + ":" + std::to_string(++number), line});
    }
  }
  return texts;
}

// The text with every use of the term taken out, so that a replaced word that is part of the
// term (メモリ in メモリー, 印のない in エラーの印のない) is not found in it.
std::string withoutTerm(std::string text, const std::string& term) {
  for (std::size_t at = text.find(term); at != std::string::npos; at = text.find(term, at)) {
    text.replace(at, term.size(), " ");
  }
  return text;
}

TEST(GlossaryTest, NoJapaneseTextUsesAReplacedWord) {
  const std::vector<Text> texts = japaneseTexts();
  for (const GlossaryTerm& entry : kGlossary) {
    for (const Text& text : texts) {
      const std::string rest = withoutTerm(text.text, entry.term);
      for (const char* const* replaced = entry.replaces; *replaced != nullptr; ++replaced) {
        EXPECT_EQ(rest.find(*replaced), std::string::npos)
            << text.where << " says " << *replaced << " for " << entry.notion << ": write "
            << entry.term << "\n  " << text.text;
      }
    }
  }
}

// Japanese sentences end with 。, where the English ends with a full stop, and with … where it
// ends with "..." (the English is ASCII); the lines that scripts match (isKeptLine) keep their
// bytes: an ASCII full stop, and the usage lines' "..." of the command line.
TEST(GlossaryTest, JapaneseSentencesEndWithAJapaneseFullStop) {
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    if (isKeptLine(kCatalogue[i].name)) continue;
    const std::string en = kCatalogue[i].en;
    const std::string ja = kCatalogue[i].ja;
    SCOPED_TRACE(en);
    EXPECT_NE(ja.back(), '.') << ja;
    const bool ellipsis = en.size() >= 3 && en.compare(en.size() - 3, 3, "...") == 0;
    if (en.back() == '.') {
      EXPECT_EQ(ja.substr(ja.size() - 3), ellipsis ? "…" : "。") << ja;
    }
  }
}

}  // namespace
