#include "console.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <vector>
#else
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#endif


namespace {

#ifdef _WIN32
HANDLE consoleHandle(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}
#elif !defined(__EMSCRIPTEN__)
// The locale the environment names for character types: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, as setlocale looks them up; "C" when none is.
const char* localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

// "ja_JP.UTF-8", "en_US.utf8@euro": the codeset is what stands between the dot and any modifier.
bool nameSaysUtf8(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  const std::size_t length = std::strcspn(dot + 1, "@");
  return (length == 5 && strncasecmp(dot + 1, "UTF-8", 5) == 0) ||
         (length == 4 && strncasecmp(dot + 1, "UTF8", 4) == 0);
}

bool localeIsUtf8() {
  static const bool utf8 = [] {
    const char* name = localeName();
    // The name alone answers for the common cases, so most runs never load a locale.
    if (nameSaysUtf8(name)) return true;
    if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* codeset = nl_langinfo(CODESET);
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
  }();
  return utf8;
}
#endif

}  // namespace

TextEncoding textEncoding(std::FILE* stream) {
#ifdef _WIN32
  DWORD mode = 0;
  if (GetConsoleMode(consoleHandle(stream), &mode)) return TextEncoding::kConsole;
  return TextEncoding::kCp932;
#elif defined(__EMSCRIPTEN__)
  // The page reads every text as UTF-8, and emscripten's isatty says yes to any stream.
  static_cast<void>(stream);
  return TextEncoding::kUtf8;
#else
  if (localeIsUtf8()) return TextEncoding::kUtf8;
  // A locale that names no codeset says nothing of the terminal, and every terminal of today
  // reads UTF-8; pipes and files keep the CP932 bytes that scripts read.
  const char* name = localeName();
  const bool namesNoCodeset = std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
  return namesNoCodeset && isTerminal(stream) ? TextEncoding::kUtf8 : TextEncoding::kCp932;
#endif
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(consoleHandle(stream), &mode) != 0;
#elif defined(__EMSCRIPTEN__)
  static_cast<void>(stream);
  return false;
#else
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd) != 0;
#endif
}

void ignoreBrokenPipes() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void ignoreFileSizeLimit() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void writeUtf8(std::FILE* stream, const char* text, std::size_t size) {
#ifdef _WIN32
  if (textEncoding(stream) == TextEncoding::kConsole && size > 0) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    if (length > 0) {
      std::vector<wchar_t> wide(static_cast<std::size_t>(length));
      MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), length);
      // Whatever stdio still holds for this console goes first, so the lines keep their order.
      std::fflush(stream);
      DWORD written = 0;
      if (WriteConsoleW(consoleHandle(stream), wide.data(), static_cast<DWORD>(length), &written,
                        nullptr)) {
        return;
      }
    }
  }
#endif
  // A console stream that fails to write has nobody to tell.
  static_cast<void>(std::fwrite(text, 1, size, stream));
}

void writeText(std::FILE* stream, const char* text, TextEncoding encoding) {
  const std::size_t size = std::strlen(text);
  if (encoding == TextEncoding::kConsole) {
    writeUtf8(stream, text, size);
  } else {
    static_cast<void>(std::fwrite(text, 1, size, stream));
  }
}

