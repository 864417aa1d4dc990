#pragma once

// The Japanese word for each notion that tavik's words name, and the words it stands in place
// of. The Japanese sentences of the catalogue, the page's own words (web/i18n.js), README.ja.md
// and the Japanese manual pages use the word, and none of those it replaces, so that one thing is
// called by one name everywhere a reader meets it.
struct GlossaryTerm {
  const char* notion;
  const char* term;
  // Ended by a null pointer.
  const char* replaces[4];
};

inline constexpr GlossaryTerm kGlossary[] = {
    {"a copy of a disk, or of a sector, or of a file", "コピー", {"写し", nullptr}},
    {"planned: as the set's plan lays a file out", "本来の", {"予定", nullptr}},
    {"untrusted, said of every input", "信頼できない", {"敵意", nullptr}},
    {"to show text in a language", "表示", {"話し", "話す", nullptr}},
    {"the deleted-data mark of a sector", "削除マーク", {"削除データマーク", nullptr}},
    {"changed by the user, said of a file or an image", "変更した", {"変えた", "変えて", nullptr}},
    {"to lay a track anew", "並べ直", {"置き直", "書き直", "作り直", nullptr}},
    {"the current folder",
     "カレントフォルダー",
     {"今のフォルダー", "カレントディレクトリ", nullptr}},
    {"a folder", "フォルダー", {"ディレクトリ", nullptr}},
    {"memory", "メモリー", {"メモリ", nullptr}},
    {"to hold the pointer over a cell", "ポインターを重ね", {"指すか", nullptr}},
    {"crafted, said of an image made to test a limit", "細工した", {"作られた", nullptr}},
    {"flagged, said of a sector recorded with an error or a deleted mark",
     "エラーの印",
     {"印のない", "印付き", nullptr}},
};
