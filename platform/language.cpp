#include "language.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#endif

#include "paths.h"

namespace {

// Whether the locale or language name is of the two-letter language code: "ja", "ja_JP",
// "ja.UTF-8", "ja@x" are all "ja", the language being what stands before any of _ . @ :.
bool namesLanguage(const char* name, const char* code) {
  return name[0] == code[0] && name[1] == code[1] &&
         (name[2] == '\0' || std::strchr("_.@:", name[2]) != nullptr);
}

#ifdef _WIN32
// The Win32 error that stands behind an errno of the file functions, for its text in the user's
// language; 0 where there is none.
DWORD win32ErrorFor(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return 0;
  }
}

std::string systemText(DWORD code) {
  wchar_t* wide = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
  std::string text = length > 0 ? toUtf8(wide) : std::string();
  if (wide != nullptr) LocalFree(wide);
  // The system's text ends in a full stop and a line break; the messages put their own.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  const std::string ideographicStop = "\xE3\x80\x82";  // 。
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  } else if (text.size() >= ideographicStop.size() &&
             text.compare(text.size() - ideographicStop.size(), ideographicStop.size(),
                          ideographicStop) == 0) {
    text.resize(text.size() - ideographicStop.size());
  }
  return text;
}
#endif

}  // namespace

Language languageOfName(const char* name) {
  return name != nullptr && namesLanguage(name, "ja") ? Language::kJapanese : Language::kEnglish;
}

Language userLanguage() {
#ifdef _WIN32
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese
                                                                    : Language::kEnglish;
#else
  return languageOfEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                               std::getenv("LC_MESSAGES"), std::getenv("LANG"));
#endif
}

Language languageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                               const char* lang) {
  const char* locale = "C";
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  // The C locale's messages are English whatever LANGUAGE asks, as POSIX wants them.
  if (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return Language::kEnglish;
  if (language == nullptr || language[0] == '\0') return languageOfName(locale);
  // The first entry in a language these programs speak decides; English, C and POSIX are the
  // untranslated texts. Empty entries and other languages are passed over.
  for (const char* entry = language; *entry != '\0';) {
    const std::size_t length = std::strcspn(entry, ":");
    const std::string name(entry, length);
    if (namesLanguage(name.c_str(), "ja")) return Language::kJapanese;
    if (namesLanguage(name.c_str(), "en") || name == "C" || name == "POSIX") {
      return Language::kEnglish;
    }
    entry += length;
    if (*entry == ':') ++entry;
  }
  return Language::kEnglish;
}

std::string systemReason(int error, Language language) {
#ifdef _WIN32
  if (language == Language::kJapanese) {
    const DWORD code = win32ErrorFor(error);
    if (code != 0) {
      const std::string text = systemText(code);
      if (!text.empty()) return text;
    }
  }
#elif !defined(__EMSCRIPTEN__)
  if (language == Language::kJapanese) {
    // The translation comes in the locale's codeset: only a UTF-8 one is taken.
    const locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (user != static_cast<locale_t>(0)) {
      std::string text;
      if (strcasecmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) text = strerror_l(error, user);
      freelocale(user);
      if (!text.empty()) return text;
    }
  }
#else
  static_cast<void>(language);
#endif
  return std::strerror(error);
}
