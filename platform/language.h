#pragma once

#include <string>

// The two languages the programs speak.
enum class Language {
  kEnglish,
  kJapanese,
};

// The user's language. On POSIX it is the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that
// is set and not empty, as gettext looks them up: "ja" or "ja_JP.UTF-8" (and the first entry of
// a list such as "ja:en") mean Japanese. On Windows it is the user's UI language.
Language userLanguage();

// What a locale or language name such as "ja_JP.UTF-8" or "ja:en" says; the test of userLanguage.
Language languageOfName(const char* name);

// The system's reason for errno error as UTF-8 text, in the language where the system has it
// (strerror under the user's locale; FormatMessageW on Windows), in English otherwise.
std::string systemReason(int error, Language language);
