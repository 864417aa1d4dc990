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
#endif

#include "text.h"

namespace {

#ifdef _WIN32
HANDLE consoleHandle(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}
#else
bool localeIsUtf8() {
  // The locale is looked up only for a terminal: pipes and files never pay for loading it.
  static const bool utf8 = [] {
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
#else
  const int fd = fileno(stream);
  if (fd >= 0 && isatty(fd) && localeIsUtf8()) return TextEncoding::kUtf8;
  return TextEncoding::kCp932;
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

std::string spelledFor(std::FILE* stream, const std::string& utf8) {
  const std::string safe = printableText(utf8, Charset::kUtf8);
  return textEncoding(stream) == TextEncoding::kCp932 ? cp932Spelling(safe) : safe;
}
