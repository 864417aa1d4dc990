#include "copy_names.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "text.h"

namespace {

constexpr char kChanged[] = "-changed";
constexpr char kRepaired[] = "-repaired";
constexpr char kReplacement = '_';
// A name that has nothing left once made safe.
constexpr char kNoName[] = "image";
// An extension is a dot and at most this many letters and digits: "d88", "d77", "img".
constexpr std::size_t kMaxExtensionLetters = 8;

// Characters that change what a name means or how it looks: C0 and C1 controls, and the marks
// that reorder text, which can make "x.exe" read as "x.d88"; then what Windows refuses in a name.
bool unsafe(std::uint32_t code) {
  if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) return true;
  if (code == 0x061c || code == 0x200e || code == 0x200f) return true;
  if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) return true;
  switch (code) {
    case '/':
    case '\\':
    case ':':
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// The last part of name after any slash or backslash, every unsafe character and every byte
// that is not UTF-8 replaced; without the dots and spaces at either end, which make a hidden
// file, "." or "..", or a name that Windows shortens.
std::string safeBase(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string safe;
  for (std::size_t at = 0; at < base.size();) {
    std::uint32_t code = 0;
    const std::size_t length = decodeUtf8(base.data(), base.size(), at, &code);
    if (length == 0 || unsafe(code)) {
      safe += kReplacement;
      at += length == 0 ? 1 : length;
    } else {
      safe.append(base, at, length);
      at += length;
    }
  }
  const std::size_t first = safe.find_first_not_of(". ");
  if (first == std::string::npos) return "";
  return safe.substr(first, safe.find_last_not_of(". ") - first + 1);
}

// Where the extension of a safe base name starts, or its size when it has none.
std::size_t extensionAt(const std::string& base) {
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || base.size() - dot - 1 > kMaxExtensionLetters) {
    return base.size();
  }
  for (std::size_t i = dot + 1; i < base.size(); ++i) {
    const char c = base[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return base.size();
  }
  return dot;
}

// The first bytes of text, at most limit, ending on a whole character.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Two names that a file system which ignores letter case takes for one.
std::string folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

struct Parts {
  std::string stem;
  std::string extension;
};

Parts partsOf(const std::string& name, const std::string& mark) {
  std::string base = safeBase(name);
  if (base.empty()) base = kNoName;
  const std::size_t dot = extensionAt(base);
  Parts parts{base.substr(0, dot), base.substr(dot)};
  // Room for the extension, the mark and a number of up to ten digits.
  const std::size_t room = kMaxCopyNameBytes - parts.extension.size() - mark.size() - 12;
  parts.stem = cut(parts.stem, room);
  return parts;
}

}  // namespace

std::vector<std::string> copyNames(const std::vector<std::string>& names, CopyKind kind) {
  const std::string mark = kind == CopyKind::kRepaired ? kRepaired : kChanged;
  std::vector<Parts> parts;
  parts.reserve(names.size());
  for (const std::string& name : names) parts.push_back(partsOf(name, mark));

  // Each name goes first to the first image that wants it; the others are numbered after.
  std::vector<std::string> copies(names.size());
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = parts[i].stem + mark + parts[i].extension;
    if (taken.insert(folded(name)).second) copies[i] = name;
  }
  std::unordered_map<std::string, long long> nextNumber;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!copies[i].empty()) continue;
    const std::string wanted = folded(parts[i].stem + mark + parts[i].extension);
    long long& number = nextNumber.try_emplace(wanted, 2).first->second;
    std::string name;
    do {
      name = parts[i].stem + mark + "-" + std::to_string(number++) + parts[i].extension;
    } while (!taken.insert(folded(name)).second);
    copies[i] = name;
  }
  return copies;
}
