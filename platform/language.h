#pragma once

#include <string>

// The two languages the programs speak.
enum class Language {
  kEnglish,
  kJapanese,
};

// The user's language. On POSIX it is read from the environment as gettext reads it; on Windows
// it is the user's UI language.
Language userLanguage();

// The language that gettext's variables give: the locale of messages is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty, the C locale when none is. In the C or POSIX
// locale it is English. Otherwise LANGUAGE, a list such as "fr:ja:en", names it by the first of
// its entries that is Japanese or English (or C or POSIX), English when none is; without
// LANGUAGE the locale's name does. Null stands for a variable that is not set.
Language languageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang);

// What a locale or language name such as "ja_JP.UTF-8" or "ja:en" says; the test of userLanguage.
Language languageOfName(const char* name);

// The system's reason for errno error as UTF-8 text, in the language where the system has it
// (strerror under the user's locale; FormatMessageW on Windows), in English otherwise.
std::string systemReason(int error, Language language);
