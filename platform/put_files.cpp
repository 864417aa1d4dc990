#include "put_files.h"

#include <cerrno>
#include <cstring>

#include "paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

#ifdef _WIN32
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE handle = CreateFileW(toWide(path.c_str()).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}
#endif

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION x, y;
  return fileIdentity(a, &x) && fileIdentity(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
#else
  struct stat x, y;
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
#endif
}

bool isFolder(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(toWide(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

std::string baseName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && isSeparator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  return path.substr(start, end - start);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return isSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

LocalRead readLocalFile(const char* name, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        std::int64_t* size, int* error) {
  bytes->clear();
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(toWide(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) {
      return LocalRead::kAbsent;
    }
    *error = EACCES;
    return LocalRead::kFailed;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = EISDIR;
    return LocalRead::kFailed;
  }
  std::FILE* file = openFile(name, "rb");
  if (file == nullptr) {
    *error = errno;
    return LocalRead::kFailed;
  }
  if (_fseeki64(file, 0, SEEK_END) != 0) {
    *error = errno;
    std::fclose(file);
    return LocalRead::kFailed;
  }
  *size = _ftelli64(file);
  if (*size < 0 || !seekFile(file, 0)) {
    *error = errno;
    std::fclose(file);
    return LocalRead::kFailed;
  }
  bytes->resize(
      static_cast<std::size_t>(std::min<std::int64_t>(*size, static_cast<std::int64_t>(limit))));
  const std::size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
  const bool failed = got != bytes->size() || std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = EIO;
    return LocalRead::kFailed;
  }
  return LocalRead::kRead;
#else
  // Opened without blocking, so that a FIFO of that name is never waited on, and checked before
  // a byte is read.
  const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return LocalRead::kAbsent;
    *error = errno;
    return LocalRead::kFailed;
  }
  struct stat status;
  int failure = 0;
  if (fstat(descriptor, &status) != 0) {
    failure = errno;
  } else if (!S_ISREG(status.st_mode)) {
    failure = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  } else {
    *size = static_cast<std::int64_t>(status.st_size);
    bytes->resize(
        static_cast<std::size_t>(std::min<std::int64_t>(*size, static_cast<std::int64_t>(limit))));
    std::size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t got = read(descriptor, bytes->data() + done, bytes->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Shorter than fstat said: it changed while read.
        failure = got < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(got);
    }
  }
  static_cast<void>(close(descriptor));
  if (failure != 0) {
    bytes->clear();
    *error = failure;
    return LocalRead::kFailed;
  }
  return LocalRead::kRead;
#endif
}

ReplacingFile::~ReplacingFile() {
  discard();
}

void ReplacingFile::discard() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  file_ = nullptr;
  if (!temporary_.empty()) {
#ifdef _WIN32
    DeleteFileW(toWide(temporary_.c_str()).c_str());
#else
    static_cast<void>(unlink(temporary_.c_str()));
#endif
  }
  temporary_.clear();
}

bool ReplacingFile::open(const std::string& path, int* error) {
  discard();
  path_ = path;
  const std::size_t cut = path.size() - baseName(path).size();
  // Beside the output, so that the rename stays on one file system; hidden, and not named as a
  // D88 file, while it is not whole.
  const std::string prefix = path.substr(0, cut) + "." + baseName(path) + ".tavik-";
#ifdef _WIN32
  for (unsigned attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
    temporary_ = prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    // "x": created anew, never an existing file.
    file_ = openFile(temporary_.c_str(), "wbx");
    if (file_ == nullptr && errno != EEXIST) break;
  }
  if (file_ == nullptr) {
    *error = errno;
    temporary_.clear();
    return false;
  }
#else
  temporary_ = prefix + "XXXXXX";
  const int descriptor = mkstemp(&temporary_[0]);
  if (descriptor < 0) {
    *error = errno;
    temporary_.clear();
    return false;
  }
#ifndef __EMSCRIPTEN__
  // The output takes the usual mode of a new file, as the umask leaves it, not mkstemp's 0600.
  // (The page's memory file system keeps no umask.)
  const mode_t mask = umask(0);
  umask(mask);
  static_cast<void>(fchmod(descriptor, 0666 & ~mask));
#endif
  file_ = fdopen(descriptor, "w+b");
  if (file_ == nullptr) {
    *error = errno;
    static_cast<void>(close(descriptor));
    discard();
    return false;
  }
#endif
  return true;
}

bool ReplacingFile::write(const std::uint8_t* data, std::size_t size, int* error) {
  if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
    *error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool ReplacingFile::writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t size,
                            int* error) {
  if (file_ == nullptr || !seekFile(file_, offset)) {
    *error = errno != 0 ? errno : EIO;
    return false;
  }
  return write(data, size, error);
}

bool ReplacingFile::commit(int* error, bool* renameFailed) {
  *renameFailed = false;
  if (file_ == nullptr) {
    *error = EBADF;
    return false;
  }
  bool written = std::fflush(file_) == 0;
#ifndef _WIN32
  // On the disk before the rename makes it the output: a crash then leaves the old file or the
  // whole new one.
  written = written && fsync(fileno(file_)) == 0;
#endif
  if (!written) *error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (written && !closed) {
    *error = errno;
    written = false;
  }
  if (!written) {
    discard();
    return false;
  }
#ifdef _WIN32
  const bool renamed =
      MoveFileExW(toWide(temporary_.c_str()).c_str(), toWide(path_.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!renamed) *error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
  const bool renamed = std::rename(temporary_.c_str(), path_.c_str()) == 0;
  if (!renamed) *error = errno;
#endif
  if (!renamed) {
    *renameFailed = true;
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}
