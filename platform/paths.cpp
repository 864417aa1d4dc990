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
#include <sys/stat.h>
#include <sys/types.h>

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

namespace {

// errno for the Win32 errors that creating a file can give.
int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

// A stdio stream on a handle opened for writing; the handle is closed on failure.
std::FILE* streamOn(HANDLE handle, int flags, const char* mode) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor == -1) {
    CloseHandle(handle);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, mode);
  if (file == nullptr) _close(descriptor);
  return file;
}

// The file that writeOutputFile writes, opened for binary writing.
std::FILE* createOutput(const char* name) {
  const std::wstring wide = toWide(name);
  if (wide.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A symbolic link or a junction: the link goes, its target stays as it is.
      const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               ? RemoveDirectoryW(wide.c_str()) != 0
                               : DeleteFileW(wide.c_str()) != 0;
      if (!removed) {
        errno = errnoFor(GetLastError());
        return nullptr;
      }
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Opened as it stands, not truncated yet: a file with other hard links must keep its bytes.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr,
                                attempt == 0 ? OPEN_ALWAYS : CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      errno = errnoFor(GetLastError());
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(handle);
      errno = EEXIST;
      return nullptr;
    }
    if (information.nNumberOfLinks > 1) {
      CloseHandle(handle);
      if (DeleteFileW(wide.c_str()) == 0) {
        errno = errnoFor(GetLastError());
        return nullptr;
      }
      continue;
    }
    if (SetEndOfFile(handle) == 0) {
      errno = errnoFor(GetLastError());
      CloseHandle(handle);
      return nullptr;
    }
    return streamOn(handle, _O_BINARY | _O_WRONLY, "wb");
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace

OutputWrite writeOutputFile(const char* name, const std::uint8_t* data, std::size_t size,
                            int* error) {
  std::FILE* file = createOutput(name);
  if (file == nullptr) {
    *error = errno;
    return OutputWrite::kCannotCreate;
  }
  // One write of the whole file, with no stdio buffer in between.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (!written) *error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!closed && written) *error = errno;
  return written && closed ? OutputWrite::kWritten : OutputWrite::kCannotWrite;
}

std::FILE* openTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tvk", 0, path) == 0) {
    errno = errnoFor(GetLastError());
    return nullptr;
  }
  // Deleted by the system when the last handle closes, which the end of the process does.
  HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errnoFor(GetLastError());
    DeleteFileW(path);
    return nullptr;
  }
  return streamOn(handle, _O_BINARY | _O_RDWR, "w+b");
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

PathType pathType(const char* path) {
  const std::wstring widePath = toWide(path);
  struct _stat64 status {};
  if (widePath.empty() || _wstat64(widePath.c_str(), &status) != 0) return PathType::kNone;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return PathType::kFolder;
  return (status.st_mode & _S_IFMT) == _S_IFREG ? PathType::kRegularFile : PathType::kOther;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::vector<std::string> regularFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  const std::wstring pattern = toWide((prefix + "*").c_str());
  WIN32_FIND_DATAW entry;
  const HANDLE find =
      pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    std::string path = prefix + toUtf8(entry.cFileName);
    if (pathType(path.c_str()) == PathType::kRegularFile) files.push_back(std::move(path));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return files;
}

#else

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

// Why a file of this type cannot take an output's bytes.
int refusalFor(mode_t mode) {
  return S_ISDIR(mode) ? EISDIR : EEXIST;
}

// The descriptor that writeOutputFile writes, or -1 with errno set; *oldSize is what the file
// held when it was opened.
int createOutputDescriptor(const char* name, off_t* oldSize) {
  struct stat status;
  if (lstat(name, &status) == 0) {
    if (S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && status.st_nlink > 1)) {
      if (unlink(name) != 0) return -1;
    } else if (!S_ISREG(status.st_mode)) {
      // Not even opened: opening a FIFO waits for a reader, and opening a device acts on it.
      errno = refusalFor(status.st_mode);
      return -1;
    }
  } else if (errno != ENOENT) {
    return -1;
  }
  // Whatever took the name since lstat is still not followed (O_NOFOLLOW gives ELOOP for a
  // link) or waited on (O_NONBLOCK), and is checked again before a byte is written.
  const int descriptor = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  int error = 0;
  if (fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = refusalFor(status.st_mode);
  } else if (status.st_nlink > 1) {
    error = EEXIST;
  }
  if (error != 0) {
    static_cast<void>(close(descriptor));
    errno = error;
    return -1;
  }
  *oldSize = status.st_size;
  return descriptor;
}

}  // namespace

OutputWrite writeOutputFile(const char* name, const std::uint8_t* data, std::size_t size,
                            int* error) {
  off_t oldSize = 0;
  const int descriptor = createOutputDescriptor(name, &oldSize);
  if (descriptor < 0) {
    *error = errno;
    return OutputWrite::kCannotCreate;
  }
  std::size_t done = 0;
  int failure = 0;
  while (done < size) {
    const ssize_t wrote = write(descriptor, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Nothing written and no error of its own: the disk is full.
      failure = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Written over in place and then cut to its length, not emptied as it is opened: emptying
  // frees the file's blocks for the write to take new ones, and file systems such as ext4 then
  // write it out at close. Replacing the set's files that way took four times the whole run.
  if (static_cast<std::uint64_t>(oldSize) > done &&
      ftruncate(descriptor, static_cast<off_t>(done)) != 0 && failure == 0) {
    failure = errno;
  }
  if (close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    *error = failure;
    return OutputWrite::kCannotWrite;
  }
  return OutputWrite::kWritten;
}

std::FILE* openTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  pattern += "/tavik-XXXXXX";
  const int descriptor = mkstemp(&pattern[0]);
  if (descriptor < 0) return nullptr;
  // Unnamed from the start: nothing is left behind, however the program ends.
  static_cast<void>(unlink(pattern.c_str()));
  std::FILE* file = fdopen(descriptor, "w+b");
  if (file == nullptr) {
    const int error = errno;
    static_cast<void>(close(descriptor));
    errno = error;
  }
  return file;
}

PathType pathType(const char* path) {
  struct stat status {};
  if (stat(path, &status) != 0) return PathType::kNone;
  if (S_ISDIR(status.st_mode)) return PathType::kFolder;
  return S_ISREG(status.st_mode) ? PathType::kRegularFile : PathType::kOther;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t separator = path.rfind('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::vector<std::string> regularFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string path = prefix + entry->d_name;
    if (pathType(path.c_str()) == PathType::kRegularFile) files.push_back(std::move(path));
    errno = 0;
  }
  const bool listed = errno == 0;
  if (closedir(dir) != 0 || !listed) files.clear();
  return files;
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

bool seekFile(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}
