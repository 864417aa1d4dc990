#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
// windows.h first: shellapi.h needs its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <direct.h>
#include <fcntl.h>
#include <io.h>

namespace {

std::string toUtf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size) - 1);
  return text;
}

std::wstring toWide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) strings_.push_back(toUtf8(wide[i]));
    LocalFree(wide);
  } else {
    strings_.assign(argv, argv + argc);
  }
  for (std::string& s : strings_) pointers_.push_back(&s[0]);
  pointers_.push_back(nullptr);
}

std::FILE* openFile(const char* path, const char* mode) {
  const std::wstring widePath = toWide(path);
  // An empty or unconvertible path names no file.
  if (widePath.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* file = _wfopen(widePath.c_str(), toWide(mode).c_str());
  if (file == nullptr) {
    // Windows refuses a folder with "permission denied"; say what it is.
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
  }
  return file;
}

std::string pathInCurrentFolder(const char* name) {
  wchar_t* folder = _wgetcwd(nullptr, 0);
  if (folder == nullptr) return name;
  std::string path = toUtf8(folder);
  std::free(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

std::FILE* openInput(const char* path) {
  if (std::strcmp(path, "-") == 0) {
    // The console streams start in text mode, which would change the bytes of a D88 file.
    if (_setmode(_fileno(stdin), _O_BINARY) == -1) return nullptr;
    return stdin;
  }
  return openFile(path, "rb");
}

#else

#include <unistd.h>

Utf8Arguments::Utf8Arguments(int argc, char** argv) : strings_(argv, argv + argc) {
  for (std::string& s : strings_) pointers_.push_back(&s[0]);
  pointers_.push_back(nullptr);
}

std::FILE* openFile(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

std::FILE* openInput(const char* path) {
  if (std::strcmp(path, "-") == 0) return stdin;
  return openFile(path, "rb");
}

std::string pathInCurrentFolder(const char* name) {
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return name;
  std::string path = folder;
  std::free(folder);
  if (path.back() != '/') path += '/';
  return path + name;
}

#endif
