#include "put_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Unnamed files and in-kernel copies: Linux itself, not the page's file system.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define TAVIK_UNNAMED_FILES 1
#endif

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The copy is made in pieces of this size, so that its memory does not grow with the input.
constexpr std::size_t kCopyPiece = 1 << 20;

// A file name's length limit where the system does not tell it.
constexpr std::size_t kDefaultNameMax = 255;

// The named temporary file that a caught signal removes before the program ends: a plain array,
// as the handler may read only what stands still.
#ifdef _WIN32
wchar_t g_pendingRemoval[32768];
// While the file is open, the name cannot be deleted: the open handle is marked for deletion
// instead, and the system removes the file as the handle closes at the program's end.
HANDLE volatile g_pendingHandle = INVALID_HANDLE_VALUE;
#else
// A name in the folder g_pendingFolder.
char g_pendingRemoval[PATH_MAX + 1];
volatile int g_pendingFolder = AT_FDCWD;
#endif
volatile std::sig_atomic_t g_removalArmed = 0;

}  // namespace

// The temporary name of a copy set aside, closed, to wait for its commit: a node of the list that
// the same signals remove. A node stands still while linked, and the list changes only with those
// signals held back.
struct AsideName {
#ifdef _WIN32
  std::wstring name;
#else
  int folder = AT_FDCWD;
  std::string name;
#endif
  AsideName* next = nullptr;
  AsideName* previous = nullptr;
};

namespace {

AsideName* volatile g_aside = nullptr;

extern "C" void removeAndStop(int signal) {
  for (AsideName* aside = g_aside; aside != nullptr; aside = aside->next) {
#ifdef _WIN32
    DeleteFileW(aside->name.c_str());
#else
    static_cast<void>(unlinkat(aside->folder, aside->name.c_str(), 0));
#endif
  }
  if (g_removalArmed != 0) {
#ifdef _WIN32
    if (g_pendingHandle != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition = {TRUE};
      SetFileInformationByHandle(g_pendingHandle, FileDispositionInfo, &disposition,
                                 sizeof disposition);
    } else {
      DeleteFileW(g_pendingRemoval);
    }
#else
    static_cast<void>(unlinkat(g_pendingFolder, g_pendingRemoval, 0));
#endif
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kCaughtSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGBREAK
    SIGBREAK,
#endif
};

void installRemoval() {
  static const bool installed = [] {
    for (int signal : kCaughtSignals) std::signal(signal, removeAndStop);
    return true;
  }();
  static_cast<void>(installed);
}

// The signals that remove temporary files held back while one is named or its list changes.
class HeldSignals {
 public:
#ifdef _WIN32
  // No signals to hold: the handlers run apart from the program's thread.
  HeldSignals() {}
  ~HeldSignals() {}
#else
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kCaughtSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() {
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t before_;
#endif
};

void linkAside(AsideName* aside) {
  const HeldSignals held;
  installRemoval();
  aside->next = g_aside;
  if (aside->next != nullptr) aside->next->previous = aside;
  g_aside = aside;
}

void unlinkAside(AsideName* aside) {
  const HeldSignals held;
  if (aside->previous != nullptr) {
    aside->previous->next = aside->next;
  } else {
    g_aside = aside->next;
  }
  if (aside->next != nullptr) aside->next->previous = aside->previous;
}

// path: on Windows the whole path, elsewhere a name in the folder open as folder.
void armRemoval(const std::string& path, int folder) {
#ifdef _WIN32
  static_cast<void>(folder);
  const std::wstring wide = toWide(path.c_str());
  if (wide.size() >= sizeof g_pendingRemoval / sizeof g_pendingRemoval[0]) return;
  std::wmemcpy(g_pendingRemoval, wide.c_str(), wide.size() + 1);
#else
  if (path.size() >= sizeof g_pendingRemoval) return;
  std::memcpy(g_pendingRemoval, path.c_str(), path.size() + 1);
  g_pendingFolder = folder;
#endif
  installRemoval();
  g_removalArmed = 1;
}

void disarmRemoval() {
  g_removalArmed = 0;
#ifdef _WIN32
  g_pendingHandle = INVALID_HANDLE_VALUE;
#endif
}

#ifndef _WIN32
NodeKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::kRegular;
  if (S_ISLNK(mode)) return NodeKind::kLink;
  if (S_ISDIR(mode)) return NodeKind::kFolder;
  if (S_ISFIFO(mode)) return NodeKind::kFifo;
  if (S_ISSOCK(mode)) return NodeKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return NodeKind::kDevice;
  return NodeKind::kOther;
}

FileIdentity identityFrom(const struct stat& status) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.inode = static_cast<std::uint64_t>(status.st_ino);
  identity.size = static_cast<std::int64_t>(status.st_size);
#ifdef __APPLE__
  identity.modifiedSeconds = status.st_mtimespec.tv_sec;
  identity.modifiedNanoseconds = status.st_mtimespec.tv_nsec;
#else
  identity.modifiedSeconds = status.st_mtim.tv_sec;
  identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
#endif
  return identity;
}

// The longest file name the open folder takes.
std::size_t nameMaxOf(int folder) {
  const long limit = fpathconf(folder, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// Writes all of size bytes at offset; false with errno set.
bool writeAllAt(int descriptor, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    const ssize_t wrote = pwrite(descriptor, data, size, static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
    offset += wrote;
  }
  return true;
}

// Copies [from, to) of in to the same offsets of out; false with errno set.
bool copyRange(int in, int out, std::int64_t from, std::int64_t to,
               std::vector<std::uint8_t>& piece, bool inKernel = true) {
#ifndef TAVIK_UNNAMED_FILES
  static_cast<void>(inKernel);
#else
  // In the kernel, and shared blocks where the file system can.
  while (inKernel && from < to) {
    loff_t inAt = from, outAt = from;
    const ssize_t copied =
        copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(to - from), 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                       errno == EOPNOTSUPP || errno == EPERM)) {
      inKernel = false;
    } else if (copied < 0) {
      return false;
    } else if (copied == 0) {
      // The input ended before its size: it changed while copied.
      errno = EIO;
      return false;
    } else {
      from += copied;
    }
  }
#endif
  if (piece.empty()) {
    piece.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kCopyPiece), to - from)));
  }
  while (from < to) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), to - from));
    const ssize_t got = pread(in, piece.data(), want, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    if (!writeAllAt(out, piece.data(), static_cast<std::size_t>(got), from)) return false;
    from += got;
  }
  return true;
}
#endif

}  // namespace

NodeKind nodeKind(const std::string& path, int* error) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(toWide(path.c_str()).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND)
      return NodeKind::kAbsent;
    *error = failure == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return NodeKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NodeKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NodeKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return NodeKind::kDevice;
  // A name such as NUL or CON is a device in every folder.
  const HANDLE handle = CreateFileW(
      toWide(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return NodeKind::kRegular;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (type == FILE_TYPE_CHAR) return NodeKind::kDevice;
  if (type == FILE_TYPE_PIPE) return NodeKind::kFifo;
  return NodeKind::kRegular;
#else
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return NodeKind::kAbsent;
    *error = errno;
    return NodeKind::kOther;
  }
  return kindOf(status.st_mode);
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

std::string folderPart(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return isSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

bool sameFileName(const std::string& a, const std::string& b) {
#if defined(_WIN32) || defined(__APPLE__)
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
#else
  return a == b;
#endif
}

bool identityOf(const std::string& path, FileIdentity* identity, int* error) {
#ifdef _WIN32
  const HANDLE handle = CreateFileW(toWide(path.c_str()).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) {
    *error = EIO;
    return false;
  }
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  identity->size = static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  identity->modifiedSeconds = info.ftLastWriteTime.dwHighDateTime;
  identity->modifiedNanoseconds = info.ftLastWriteTime.dwLowDateTime;
  return true;
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = errno;
    return false;
  }
  *identity = identityFrom(status);
  return true;
#endif
}

InputFile::~InputFile() {
  close();
}

void InputFile::close() {
#ifdef _WIN32
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  file_ = nullptr;
#else
  // Only read: a failed close loses nothing.
  if (descriptor_ >= 0) static_cast<void>(::close(descriptor_));
  descriptor_ = -1;
#endif
}

InputFile::Opened InputFile::open(const std::string& path, std::int64_t maxBytes) {
  close();
  path_ = path;
  maxBytes_ = maxBytes;
  return openPath(maxBytes, nullptr);
}

InputFile::Opened InputFile::reopen() {
  close();
  const FileIdentity expected = identity_;
  return openPath(maxBytes_, &expected);
}

#ifdef _WIN32
InputFile::Opened InputFile::openPath(std::int64_t maxBytes, const FileIdentity* expected) {
  error_ = 0;
  kind_ = NodeKind::kOther;
  // Named pipes, consoles and devices are told apart before a byte is read.
  kind_ = nodeKind(path_, &error_);
  if (kind_ == NodeKind::kAbsent) {
    error_ = ENOENT;
    return Opened::kFailed;
  }
  if (kind_ == NodeKind::kOther) return Opened::kFailed;
  if (kind_ == NodeKind::kLink) kind_ = NodeKind::kRegular;
  if (kind_ != NodeKind::kRegular) return Opened::kNotRegular;
  file_ = openFile(path_.c_str(), "rb");
  if (file_ == nullptr) {
    error_ = errno;
    return Opened::kFailed;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind_ = NodeKind::kDevice;
    close();
    return Opened::kNotRegular;
  }
  FileIdentity found;
  found.device = info.dwVolumeSerialNumber;
  found.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  found.size = static_cast<std::int64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  found.modifiedSeconds = info.ftLastWriteTime.dwHighDateTime;
  found.modifiedNanoseconds = info.ftLastWriteTime.dwLowDateTime;
  return settle(found, maxBytes, expected);
}
#else
InputFile::Opened InputFile::openPath(std::int64_t maxBytes, const FileIdentity* expected) {
  error_ = 0;
  kind_ = NodeKind::kOther;
  // Without blocking, so that a FIFO is never waited on; checked before a byte is read.
  descriptor_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) {
    error_ = errno;
    // A socket cannot be opened at all: it is told by what stands there.
    struct stat status;
    if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      kind_ = kindOf(status.st_mode);
      return Opened::kNotRegular;
    }
    return Opened::kFailed;
  }
  struct stat status;
  if (fstat(descriptor_, &status) != 0) {
    error_ = errno;
    close();
    return Opened::kFailed;
  }
  kind_ = kindOf(status.st_mode);
  if (kind_ != NodeKind::kRegular) {
    close();
    return Opened::kNotRegular;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  const FileIdentity found = identityFrom(status);
  return settle(found, maxBytes, expected);
}
#endif

InputFile::Opened InputFile::settle(const FileIdentity& found, std::int64_t maxBytes,
                                    const FileIdentity* expected) {
  if (expected != nullptr && !(found == *expected)) {
    error_ = EEXIST;
    close();
    return Opened::kFailed;
  }
  identity_ = found;
  if (found.size > maxBytes) {
    close();
    return Opened::kTooLarge;
  }
  return Opened::kOpen;
}

std::FILE* InputFile::stream() const {
#ifdef _WIN32
  if (file_ == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  const int copy = _dup(_fileno(file_));
  if (copy < 0) return nullptr;
  std::FILE* stream = _fdopen(copy, "rb");
  if (stream == nullptr) _close(copy);
  return stream;
#else
  const int copy = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* stream = fdopen(copy, "rb");
  if (stream == nullptr) {
    const int failure = errno;
    static_cast<void>(::close(copy));
    errno = failure;
  }
  return stream;
#endif
}

bool InputFile::unchanged(int* error) const {
  FileIdentity now;
  if (!identityOf(path_, &now, error)) return false;
#ifndef _WIN32
  // The open file too, in case the path was turned to another file and back.
  struct stat status;
  if (descriptor_ < 0 || fstat(descriptor_, &status) != 0) {
    *error = descriptor_ < 0 ? EBADF : errno;
    return false;
  }
  if (!(identityFrom(status) == identity_)) {
    *error = EEXIST;
    return false;
  }
#endif
  if (!(now == identity_)) {
    *error = EEXIST;
    return false;
  }
  return true;
}

#ifdef _WIN32
LocalRead readLocalFile(const char* name, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        std::int64_t* size, NodeKind* kind, int* error) {
  bytes->clear();
  *kind = nodeKind(name, error);
  if (*kind == NodeKind::kAbsent) return LocalRead::kAbsent;
  if (*kind == NodeKind::kOther) return LocalRead::kFailed;
  if (*kind != NodeKind::kRegular) return LocalRead::kNotRegular;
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
}
#else
LocalRead readLocalFile(const char* name, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        std::int64_t* size, NodeKind* kind, int* error) {
  bytes->clear();
  // Without following a link, and without blocking, so that a FIFO of that name is never waited
  // on; checked before a byte is read.
  const int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    const int failure = errno;
    if (failure == ENOENT) return LocalRead::kAbsent;
    // A link refused by O_NOFOLLOW: ELOOP on Linux, EMLINK or EFTYPE elsewhere.
    struct stat status;
    if (lstat(name, &status) == 0 && !S_ISREG(status.st_mode)) {
      *kind = kindOf(status.st_mode);
      return LocalRead::kNotRegular;
    }
    *error = failure;
    return LocalRead::kFailed;
  }
  struct stat status;
  int failure = 0;
  bool regular = true;
  if (fstat(descriptor, &status) != 0) {
    failure = errno;
  } else if (!S_ISREG(status.st_mode)) {
    *kind = kindOf(status.st_mode);
    regular = false;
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
  if (!regular) return LocalRead::kNotRegular;
  if (failure != 0) {
    bytes->clear();
    *error = failure;
    return LocalRead::kFailed;
  }
  return LocalRead::kRead;
}
#endif

bool localNames(std::vector<std::string>* names) {
#ifdef _WIN32
  static_cast<void>(names);
  return false;
#else
  DIR* folder = opendir(".");
  if (folder == nullptr) return false;
  errno = 0;
  for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    names->emplace_back(entry->d_name);
  }
  const bool listed = errno == 0;
  return closedir(folder) == 0 && listed;
#endif
}

std::string temporaryName(const std::string& path, std::size_t nameMax, const std::string& tag) {
  const std::string folder = folderPart(path);
  std::string base = baseName(path);
  const std::string suffix = ".tavik-" + tag;
  // "." + base + suffix within nameMax; the base is cut at a character's start, so that a
  // UTF-8 name stays UTF-8.
  const std::size_t room = nameMax > suffix.size() + 1 ? nameMax - suffix.size() - 1 : 0;
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return folder + "." + base + suffix;
}

ReplacingFile::~ReplacingFile() {
  discard();
#ifndef _WIN32
  if (ownsFolder_) static_cast<void>(close(folder_));
#endif
}

OutputFolder::~OutputFolder() {
#ifndef _WIN32
  if (descriptor_ >= 0) static_cast<void>(close(descriptor_));
#endif
}

bool OutputFolder::open(const std::string& folder, int* error) {
  path_ = folder;
#ifdef _WIN32
  static_cast<void>(error);
  return true;
#else
  if (descriptor_ >= 0) static_cast<void>(close(descriptor_));
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) *error = errno;
  return descriptor_ >= 0;
#endif
}

void ReplacingFile::dropAside() {
  if (aside_ == nullptr) return;
  unlinkAside(aside_);
  delete aside_;
  aside_ = nullptr;
}

void ReplacingFile::forgetTemporary() {
  if (aside_ == nullptr) disarmRemoval();
  dropAside();
  temporary_.clear();
}

void ReplacingFile::discard() {
#ifdef _WIN32
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  file_ = nullptr;
  if (!temporary_.empty()) DeleteFileW(toWide(temporary_.c_str()).c_str());
#else
  if (descriptor_ >= 0) static_cast<void>(close(descriptor_));
  descriptor_ = -1;
  if (!temporary_.empty()) static_cast<void>(unlinkat(folder_, temporary_.c_str(), 0));
  unnamed_ = false;
#endif
  forgetTemporary();
}

#ifdef _WIN32
bool ReplacingFile::makeNamed(int* error) {
  for (unsigned attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
    temporary_ =
        temporaryName(path_, kDefaultNameMax,
                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    armRemoval(temporary_, 0);
    // Created anew, never an existing file; with the right to mark it for deletion.
    const HANDLE handle =
        CreateFileW(toWide(temporary_.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      disarmRemoval();
      temporary_.clear();
      if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
        *error = failure == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return false;
      }
      continue;
    }
    g_pendingHandle = handle;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDWR);
    file_ = descriptor < 0 ? nullptr : _fdopen(descriptor, "w+b");
    if (file_ == nullptr) {
      *error = errno;
      if (descriptor < 0) {
        CloseHandle(handle);
      } else {
        _close(descriptor);
      }
      disarmRemoval();
      DeleteFileW(toWide(temporary_.c_str()).c_str());
      temporary_.clear();
      return false;
    }
  }
  if (file_ == nullptr) {
    *error = EEXIST;
    return false;
  }
  return true;
}
#else
bool ReplacingFile::makeNamed(int* error) {
  const std::size_t nameMax = nameMaxOf(folder_);
  int failure = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && descriptor_ < 0 && failure == EEXIST; ++attempt) {
    temporary_ =
        temporaryName(name_, nameMax, std::to_string(getpid()) + "-" + std::to_string(attempt));
    // The signals that remove it wait until it is known by name.
    const HeldSignals held;
    descriptor_ = openat(folder_, temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    failure = errno;
    if (descriptor_ >= 0) armRemoval(temporary_, folder_);
  }
  if (descriptor_ < 0) {
    *error = failure;
    temporary_.clear();
    return false;
  }
  return true;
}
#endif

bool ReplacingFile::open(const std::string& path, int* error) {
  discard();
  path_ = path;
  name_ = baseName(path);
#ifndef _WIN32
  if (ownsFolder_) static_cast<void>(close(folder_));
  const std::string folder = folderPart(path);
  folder_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ownsFolder_ = folder_ >= 0;
  if (folder_ < 0) {
    *error = errno;
    return false;
  }
#endif
  return openIn(error);
}

bool ReplacingFile::open(const OutputFolder& folder, const std::string& name, int* error) {
  discard();
  path_ = pathInFolder(folder.path(), name);
  name_ = name;
#ifndef _WIN32
  if (ownsFolder_) static_cast<void>(close(folder_));
  folder_ = folder.descriptor();
  ownsFolder_ = false;
#endif
  return openIn(error);
}

bool ReplacingFile::openIn(int* error) {
  flushed_ = false;
#ifdef _WIN32
  static_cast<void>(named_);
  replaces_ = nodeKind(path_, error) != NodeKind::kAbsent;
  return makeNamed(error);
#else
  struct stat existing;
  const bool exists = fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  replaces_ = exists;
#ifdef TAVIK_UNNAMED_FILES
  // Named at commit through /proc, which must be there to be had.
  static const bool procThere = access("/proc/self/fd", X_OK) == 0;
  if (procThere && !named_) {
    descriptor_ = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    unnamed_ = descriptor_ >= 0;
  }
#else
  static_cast<void>(named_);
#endif
  if (descriptor_ < 0) {
    if (!makeNamed(error)) return false;
#ifndef __EMSCRIPTEN__
    // The copy takes the usual mode of a new file, as the umask leaves it, not mkstemp's 0600.
    // (The page's memory file system keeps no umask.)
    const mode_t mask = umask(0);
    umask(mask);
    static_cast<void>(fchmod(descriptor_, 0666 & ~mask));
#endif
  }
#ifndef __EMSCRIPTEN__
  struct stat made;
  if (exists && S_ISREG(existing.st_mode) && fstat(descriptor_, &made) == 0) {
    // The owner first: a change of owner clears the set-user-ID bits that the mode then gives.
    // Only where the user may: another owner, or a group the user is not in, is not given.
    const bool owned = made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
    if (!owned && fchown(descriptor_, existing.st_uid, existing.st_gid) != 0) {
      static_cast<void>(fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid));
    }
    if (!owned || (made.st_mode & 07777) != (existing.st_mode & 07777)) {
      static_cast<void>(fchmod(descriptor_, existing.st_mode & 07777));
    }
  }
#endif
  return true;
#endif
}

#ifdef _WIN32
bool ReplacingFile::copyFrom(const InputFile& input, int* error) {
  std::FILE* in = input.file();
  if (file_ == nullptr || in == nullptr || !seekFile(in, 0) || !seekFile(file_, 0)) {
    *error = EBADF;
    return false;
  }
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), in);
    if (got > 0 && std::fwrite(piece.data(), 1, got, file_) != got) {
      *error = errno;
      return false;
    }
    if (got < piece.size()) {
      if (std::ferror(in) != 0) {
        *error = EIO;
        return false;
      }
      return true;
    }
  }
}
#else
bool ReplacingFile::copyFrom(const InputFile& input, int* error) {
  const int in = input.descriptor();
  const std::int64_t size = input.identity().size;
  std::vector<std::uint8_t> piece;
  std::int64_t at = 0;
  if (size <= static_cast<std::int64_t>(kCopyPiece)) {
    // A small file in one read and one write: the hole search would cost more than it saves.
    if (!copyRange(in, descriptor_, 0, size, piece, false)) {
      *error = errno;
      return false;
    }
    return true;
  }
#ifdef SEEK_DATA
  // Only the runs of data the input holds; its holes stay holes in the copy.
  bool holesKnown = true;
  while (holesKnown && at < size) {
    const off_t data = lseek(in, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
      at = size;
      break;
    }
    if (data < 0) {
      holesKnown = false;
      break;
    }
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      holesKnown = false;
      break;
    }
    hole = std::min<off_t>(hole, static_cast<off_t>(size));
    if (!copyRange(in, descriptor_, data, hole, piece)) {
      *error = errno;
      return false;
    }
    at = hole;
  }
  if (holesKnown) at = size;
#endif
  if (at < size && !copyRange(in, descriptor_, at, size, piece)) {
    *error = errno;
    return false;
  }
  if (ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
    *error = errno;
    return false;
  }
  return true;
}
#endif

bool ReplacingFile::waitsUnseen() const {
#ifdef TAVIK_UNNAMED_FILES
  return unnamed_;
#else
  return false;
#endif
}

void ReplacingFile::flushTogether(const std::vector<ReplacingFile*>& files) {
#ifdef TAVIK_UNNAMED_FILES
  // One flush of each file system holding the copies, in place of one for each copy; a single
  // copy is flushed alone, not with all else the file system holds.
  if (files.size() < 2) return;
  std::vector<dev_t> flushed;
  for (ReplacingFile* file : files) {
    // A copy set aside is on its folder's file system.
    const int on = file->descriptor_ >= 0 ? file->descriptor_ : file->folder_;
    if (on < 0 || (file->descriptor_ < 0 && file->aside_ == nullptr)) continue;
    struct stat status;
    if (fstat(on, &status) != 0) continue;
    bool done = std::find(flushed.begin(), flushed.end(), status.st_dev) != flushed.end();
    if (!done && syncfs(on) == 0) {
      flushed.push_back(status.st_dev);
      done = true;
    }
    file->flushed_ = done;
  }
#else
  static_cast<void>(files);
#endif
}

bool ReplacingFile::writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t size,
                            int* error) {
#ifdef _WIN32
  if (file_ == nullptr || !seekFile(file_, offset)) {
    *error = file_ == nullptr ? EBADF : errno;
    return false;
  }
  if (std::fwrite(data, 1, size, file_) != size) {
    *error = errno;
    return false;
  }
  return true;
#else
  if (descriptor_ < 0) {
    *error = EBADF;
    return false;
  }
  if (!writeAllAt(descriptor_, data, size, offset)) {
    *error = errno;
    return false;
  }
  return true;
#endif
}

std::FILE* ReplacingFile::readBack(int* error) {
#ifdef _WIN32
  if (file_ == nullptr || std::fflush(file_) != 0) {
    *error = file_ == nullptr ? EBADF : errno;
    return nullptr;
  }
  const int descriptor = _dup(_fileno(file_));
  std::FILE* stream = descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
  if (stream == nullptr) *error = errno;
  if (stream == nullptr && descriptor >= 0) _close(descriptor);
#else
  if (descriptor_ < 0) {
    *error = EBADF;
    return nullptr;
  }
  const int descriptor = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
  std::FILE* stream = descriptor < 0 ? nullptr : fdopen(descriptor, "rb");
  if (stream == nullptr) *error = errno;
  if (stream == nullptr && descriptor >= 0) ::close(descriptor);
#endif
  return stream;
}

#ifdef _WIN32
bool ReplacingFile::setAside(int* error) {
  if (file_ == nullptr) {
    *error = EBADF;
    return false;
  }
  if (!closeWritten(error)) {
    discard();
    return false;
  }
  aside_ = new AsideName;
  aside_->name = toWide(temporary_.c_str());
  linkAside(aside_);
  disarmRemoval();
  return true;
}

bool ReplacingFile::closeWritten(int* error) {
  bool written = std::fflush(file_) == 0;
  if (!written) *error = errno;
  // Closed, its name alone can be removed by a signal.
  g_pendingHandle = INVALID_HANDLE_VALUE;
  const bool closed = std::fclose(file_) == 0;
  if (written && !closed) {
    *error = errno;
    written = false;
  }
  file_ = nullptr;
  return written;
}

bool ReplacingFile::commit(int* error, bool* renameFailed) {
  *renameFailed = false;
  if (file_ == nullptr && aside_ == nullptr) {
    *error = EBADF;
    return false;
  }
  if (file_ != nullptr && !closeWritten(error)) {
    discard();
    return false;
  }
  const bool renamed =
      MoveFileExW(toWide(temporary_.c_str()).c_str(), toWide(path_.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!renamed) {
    *error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    *renameFailed = true;
    discard();
    return false;
  }
  forgetTemporary();
  return true;
}
#else
bool ReplacingFile::setAside(int* error) {
  if (descriptor_ < 0) {
    *error = EBADF;
    return false;
  }
  std::unique_ptr<AsideName> aside(new AsideName);
  aside->folder = folder_;
  {
    const HeldSignals held;
#ifdef TAVIK_UNNAMED_FILES
    if (unnamed_) {
      if (!linkUnderTemporaryName(&temporary_, error)) {
        discard();
        return false;
      }
      unnamed_ = false;
    }
#endif
    aside->name = temporary_;
    aside_ = aside.release();
    linkAside(aside_);
    disarmRemoval();
  }
  const bool closed = close(descriptor_) == 0;
  descriptor_ = -1;
  if (!closed) {
    *error = errno;
    discard();
    return false;
  }
  return true;
}

bool ReplacingFile::commit(int* error, bool* renameFailed) {
  *renameFailed = false;
  if (descriptor_ < 0 && aside_ == nullptr) {
    *error = EBADF;
    return false;
  }
  // On the disk before it takes its name: a crash then leaves the old file, or none, or the
  // whole new one.
  if (!flushed_ && !flush(error)) {
    discard();
    return false;
  }
#ifdef TAVIK_UNNAMED_FILES
  if (unnamed_) return nameUnnamed(error, renameFailed);
#endif
  return renameNamed(error, renameFailed);
}
#endif

#ifdef TAVIK_UNNAMED_FILES
bool ReplacingFile::nameUnnamed(int* error, bool* renameFailed) {
  const std::string fdPath = "/proc/self/fd/" + std::to_string(descriptor_);
  // Under its own name at once when that is new; otherwise under a temporary name renamed over
  // the old file, with the signals that can be caught held back in between, so that only
  // SIGKILL there can leave the temporary name.
  bool named = false;
  {
    const HeldSignals held;
    std::string name;
    if (!replaces_) {
      named = linkat(AT_FDCWD, fdPath.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!named) *error = errno;
    } else if (linkUnderTemporaryName(&name, error)) {
      named = renameat(folder_, name.c_str(), folder_, name_.c_str()) == 0;
      if (!named) {
        *error = errno;
        static_cast<void>(unlinkat(folder_, name.c_str(), 0));
      }
    }
  }
  if (!named) {
    *renameFailed = true;
    discard();
    return false;
  }
  // Flushed and named: a close that fails now loses nothing.
  static_cast<void>(close(descriptor_));
  descriptor_ = -1;
  unnamed_ = false;
  return true;
}

bool ReplacingFile::linkUnderTemporaryName(std::string* name, int* error) {
  const std::string fdPath = "/proc/self/fd/" + std::to_string(descriptor_);
  const std::size_t nameMax = nameMaxOf(folder_);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *name = temporaryName(name_, nameMax, std::to_string(getpid()) + "-" + std::to_string(attempt));
    if (linkat(AT_FDCWD, fdPath.c_str(), folder_, name->c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    *error = errno;
    if (errno != EEXIST) break;
  }
  name->clear();
  return false;
}
#endif

#ifndef _WIN32
bool ReplacingFile::flush(int* error) {
  if (descriptor_ >= 0) {
    if (fsync(descriptor_) == 0) return true;
    *error = errno;
    return false;
  }
  // Set aside, closed: flushed through a descriptor of its own for that.
  const int descriptor = openat(folder_, temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  bool flushed = descriptor >= 0 && fsync(descriptor) == 0;
  if (!flushed) *error = errno;
  if (descriptor >= 0 && close(descriptor) != 0 && flushed) {
    *error = errno;
    flushed = false;
  }
  return flushed;
}

bool ReplacingFile::renameNamed(int* error, bool* renameFailed) {
  if (descriptor_ >= 0) {
    const bool closed = close(descriptor_) == 0;
    descriptor_ = -1;
    if (!closed) {
      *error = errno;
      discard();
      return false;
    }
  }
  if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
    *error = errno;
    *renameFailed = true;
    discard();
    return false;
  }
  forgetTemporary();
  return true;
}
#endif
