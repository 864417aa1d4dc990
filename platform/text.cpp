#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace {

void appendByteEscape(std::string& out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

// Appends decoded, valid UTF-8 text with the characters that could steer a terminal escaped.
void appendEscaped(std::string& out, const char* utf8, std::size_t size, Backslash backslash) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      appendByteEscape(out, byte);
    } else if (byte == '\\' && backslash == Backslash::kDoubled) {
      out += "\\\\";
    } else if (byte == 0xC2 && i + 1 < size && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: C1 controls, CSI among them.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(utf8[i + 1]));
      out += escape;
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
}

// CP932 assigns no character to this byte, as the C library reads it; Windows and the browsers
// pass it through as U+0080. It is shown as \x80 everywhere.
constexpr unsigned char kCp932Unassigned = 0x80;

#ifdef _WIN32

// The length of the character starting at bytes[0], if it decodes; 0 if it does not.
std::size_t decodeOne(const char* bytes, std::size_t size, Charset charset, std::wstring* wide) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 1;
  UINT codePage = 932;
  if (charset == Charset::kUtf8) {
    codePage = CP_UTF8;
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  } else if (IsDBCSLeadByteEx(932, lead)) {
    length = 2;
  } else if (lead == kCp932Unassigned) {
    return 0;
  }
  if (length > size) return 0;
  wchar_t units[4];
  const int got = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes,
                                      static_cast<int>(length), units, 4);
  if (got <= 0) return 0;
  wide->append(units, static_cast<std::size_t>(got));
  return length;
}

void appendWide(std::string& out, const std::wstring& wide, Backslash backslash) {
  if (wide.empty()) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size,
                      nullptr, nullptr);
  appendEscaped(out, utf8.data(), utf8.size(), backslash);
}

std::string decodeText(const char* bytes, std::size_t size, Charset charset, Backslash backslash) {
  std::string out;
  std::wstring wide;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t length = decodeOne(bytes + i, size - i, charset, &wide);
    if (length == 0) {
      appendWide(out, wide, backslash);
      wide.clear();
      appendByteEscape(out, static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      i += length;
    }
  }
  appendWide(out, wide, backslash);
  return out;
}

#elif defined(__EMSCRIPTEN__)

// Decodes one character of CP932 (the browser's shift_jis decoder is CP932) or UTF-8 into UTF-8
// at out; returns its UTF-8 length, or -1 when the bytes are no character.
// The body is JavaScript, which clang-format would take apart as C++.
// clang-format off
EM_JS(int, decodeCharacter, (const char* bytes, int size, int utf8, char* out, int capacity), {
  const decoders = Module.tavikDecoders || (Module.tavikDecoders = {
    cp932: new TextDecoder("shift_jis", {fatal: true}),
    utf8: new TextDecoder("utf-8", {fatal: true}),
  });
  let text;
  try {
    text = (utf8 ? decoders.utf8 : decoders.cp932).decode(HEAPU8.subarray(bytes, bytes + size));
  } catch (error) {
    return -1;
  }
  if (text.length == 0) return -1;
  return stringToUTF8(text, out, capacity);
});
// clang-format on

std::string decodeText(const char* bytes, std::size_t size, Charset charset, Backslash backslash) {
  std::string out;
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 1;
    if (charset == Charset::kUtf8) {
      length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    } else if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) {
      length = 2;
    }
    char utf8[16];
    const bool unassigned = charset == Charset::kCp932 && lead == kCp932Unassigned;
    const int got = length > size - i || unassigned
                        ? -1
                        : decodeCharacter(bytes + i, static_cast<int>(length),
                                          charset == Charset::kUtf8, utf8, sizeof utf8);
    if (got <= 0) {
      appendByteEscape(out, lead);
      ++i;
    } else {
      appendEscaped(out, utf8, static_cast<std::size_t>(got), backslash);
      i += length;
    }
  }
  return out;
}

#else

std::string decodeText(const char* bytes, std::size_t size, Charset charset, Backslash backslash) {
  std::string out;
  iconv_t converter = iconv_open("UTF-8", charset == Charset::kCp932 ? "CP932" : "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter: ASCII is shown, everything else escaped.
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte < 0x80) {
        appendEscaped(out, bytes + i, 1, backslash);
      } else {
        appendByteEscape(out, byte);
      }
    }
    return out;
  }
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = size;
  while (inLeft > 0) {
    char chunk[256];
    char* outPointer = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    const int error = errno;
    appendEscaped(out, chunk, sizeof chunk - outLeft, backslash);
    if (result == static_cast<std::size_t>(-1) && error != E2BIG) {
      // EILSEQ or EINVAL: the byte at in starts no character that decodes.
      appendByteEscape(out, static_cast<unsigned char>(*in));
      ++in;
      --inLeft;
    }
  }
  iconv_close(converter);
  return out;
}

#endif

// Printable ASCII but the backslash reads the same in both charsets and needs no escape. Most
// disk names and paths are only that, and they need no converter.
bool isPlainAscii(const char* bytes, std::size_t size, Backslash backslash) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    if (bytes[i] == '\\' && backslash == Backslash::kDoubled) return false;
  }
  return true;
}

void appendCodePointEscape(std::string& out, std::uint32_t code) {
  char escape[16];
  std::snprintf(escape, sizeof escape, code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                static_cast<unsigned>(code));
  out += escape;
}

// The CP932 bytes of one UTF-8 character, appended to out; false when CP932 lacks it.
bool appendCp932(std::string& out, const char* utf8, std::size_t length) {
#ifdef _WIN32
  wchar_t wide[2];
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(length), wide, 2);
  if (units <= 0) return false;
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes,
                                       nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<std::size_t>(size));
  return true;
#elif defined(__EMSCRIPTEN__)
  // The page never writes CP932.
  static_cast<void>(out);
  static_cast<void>(utf8);
  static_cast<void>(length);
  return false;
#else
  static const iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(utf8);
  std::size_t inLeft = length;
  char bytes[8];
  char* outPointer = bytes;
  std::size_t outLeft = sizeof bytes;
  const bool converted =
      iconv(converter, &in, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
  // Back to the initial state for the next character, whatever this one did.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (!converted || inLeft != 0) return false;
  out.append(bytes, sizeof bytes - outLeft);
  return true;
#endif
}

}  // namespace

std::size_t decodeUtf8(const char* bytes, std::size_t size, std::size_t at, std::uint32_t* code) {
  struct Form {
    unsigned char mask;
    unsigned char lead;
    std::uint32_t least;
  };
  // The lead byte of a sequence of 1, 2, 3 and 4 bytes, and the least code point each holds.
  static constexpr Form kForms[] = {
      {0x80, 0x00, 0}, {0xe0, 0xc0, 0x80}, {0xf0, 0xe0, 0x800}, {0xf8, 0xf0, 0x10000}};
  const auto unit = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (at >= size) return 0;
  for (std::size_t length = 1; length <= 4; ++length) {
    const Form& form = kForms[length - 1];
    if ((unit(at) & form.mask) != form.lead) continue;
    if (length > size - at) return 0;
    std::uint32_t value = unit(at) & static_cast<unsigned char>(~form.mask);
    for (std::size_t i = 1; i < length; ++i) {
      if ((unit(at + i) & 0xc0) != 0x80) return 0;
      value = value << 6 | (unit(at + i) & 0x3fu);
    }
    if (value < form.least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    *code = value;
    return length;
  }
  return 0;
}

std::string cp932Spelling(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t code = 0;
    const std::size_t length = decodeUtf8(utf8.data(), utf8.size(), i, &code);
    if (length == 0) {
      appendByteEscape(out, static_cast<unsigned char>(utf8[i]));
      ++i;
      continue;
    }
    if (code < 0x80) {
      out += utf8[i];
    } else if (!appendCp932(out, utf8.data() + i, length)) {
      appendCodePointEscape(out, code);
    }
    i += length;
  }
  return out;
}

std::string printableText(const char* bytes, std::size_t size, Charset charset,
                          Backslash backslash) {
  if (isPlainAscii(bytes, size, backslash)) return std::string(bytes, size);
  return decodeText(bytes, size, charset, backslash);
}

std::size_t displayWidth(const std::string& utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t code = 0;
    // A byte that starts no character takes one column, as its escape would start to.
    const std::size_t length =
        std::max<std::size_t>(decodeUtf8(utf8.data(), utf8.size(), i, &code), 1);
    // The wide ranges of East Asian Width that Japanese text uses: Hangul Jamo, CJK punctuation
    // to Yi, Hangul syllables, compatibility ideographs and forms, full-width forms, and the
    // ideographs beyond the first plane.
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    width += wide ? 2 : 1;
    i += length;
  }
  return width;
}
