#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What putting files back into D88 images needs of the system: what stands at a path, inputs
// that are regular files held open and checked before their copies take their places, the files
// of the current folder read without following a link or waiting, and an output that appears
// whole or not at all. Paths are UTF-8 on Windows, as in paths.h.

// What stands at a path, a link there not followed.
enum class NodeKind {
  kAbsent,
  kRegular,
  kLink,
  kFolder,
  kFifo,
  kSocket,
  kDevice,
  // Anything else the system has, or what could not be told: *error of nodeKind says why.
  kOther,
};

// What stands at path; a link is kLink whatever its target.
NodeKind nodeKind(const std::string& path, int* error);

// True when path names an existing folder, through a link too.
bool isFolder(const std::string& path);
// The last part of a path: "b.d88" of "a/b.d88" (and of "a\b.d88" on Windows).
std::string baseName(const std::string& path);
// The folder part of a path, "" for a name alone: "a/" of "a/b.d88".
std::string folderPart(const std::string& path);
// name inside folder.
std::string pathInFolder(const std::string& folder, const std::string& name);
// True when two file names name one file of a folder: alike bytes, and on the systems whose
// folders ignore case, alike but for the case of ASCII letters.
bool sameFileName(const std::string& a, const std::string& b);

// Which file a path named when it was opened, and what it held: a file whose identity, size or
// modification time differs later is not the file that was read.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool sameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileIdentity& other) const {
    return sameFile(other) && size == other.size && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// The identity of the file at path, through links; false with *error set when there is none.
bool identityOf(const std::string& path, FileIdentity* identity, int* error);

// An input of --put: a regular file, opened without waiting on what the path names, and held
// open until the copy is written.
class InputFile {
 public:
  enum class Opened {
    kOpen,
    // error() says why.
    kFailed,
    // kind() says what it is: a FIFO, a socket, a device, a folder.
    kNotRegular,
    // Larger than the bound given: identity().size says how large.
    kTooLarge,
  };

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path for reading; a file of more than maxBytes is refused.
  Opened open(const std::string& path, std::int64_t maxBytes);
  // Opens the path of the last open again; kFailed with EEXIST when it names another file, or
  // the same file changed, than the first open found.
  Opened reopen();
  void close();

  int error() const { return error_; }
  NodeKind kind() const { return kind_; }
  const FileIdentity& identity() const { return identity_; }
  const std::string& path() const { return path_; }

  // A stream of its own on the open file, for a reader that reads where it seeks; null with
  // errno set.
  std::FILE* stream() const;
  // True when the path still names the file opened, and the file holds what it held: same
  // identity, size and modification time. *error is set on false.
  bool unchanged(int* error) const;

  // The open file itself, for ReplacingFile.
#ifdef _WIN32
  std::FILE* file() const {
    return file_;
  }
#else
  int descriptor() const {
    return descriptor_;
  }
#endif

 private:
  Opened openPath(std::int64_t maxBytes, const FileIdentity* expected);
  // The file found open taken, or refused as another file or too large.
  Opened settle(const FileIdentity& found, std::int64_t maxBytes, const FileIdentity* expected);

  std::string path_;
  std::int64_t maxBytes_ = 0;
  int error_ = 0;
  NodeKind kind_ = NodeKind::kOther;
  FileIdentity identity_;
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

enum class LocalRead {
  kRead,
  kAbsent,
  // It exists but is no regular file: *kind says what it is, a link among them, whose target is
  // never read.
  kNotRegular,
  // It cannot be read: *error says why.
  kFailed,
};

// Reads the file name of the current folder: its size into *size and at most limit of its bytes
// into *bytes. A link of that name is not followed; a FIFO or a device is never waited on or
// read.
LocalRead readLocalFile(const char* name, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        std::int64_t* size, NodeKind* kind, int* error);

// The names in the current folder, into *names; false when they cannot be listed (and on Windows,
// which is not asked). A name not among them need not be looked for.
[[nodiscard]] bool localNames(std::vector<std::string>* names);

// The folder that copies go into, opened once: every copy is made and put in place through it,
// so that a folder swapped for another, or for a link, after it was opened takes nothing. (On
// Windows, which has no such calls, it is its path.)
class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Opens folder, "" being the current one; false with *error set when it cannot be.
  [[nodiscard]] bool open(const std::string& folder, int* error);
  const std::string& path() const { return path_; }
#ifndef _WIN32
  int descriptor() const {
    return descriptor_;
  }
#endif

 private:
  std::string path_;
#ifndef _WIN32
  int descriptor_ = -1;
#endif
};

struct AsideName;

// A file that takes the place of path only when it is whole. Where the system has unnamed files
// (Linux), it is written without a name in path's folder and named at commit; elsewhere it is a
// hidden temporary file beside path, removed again when the program is stopped by a signal that
// can be caught. Until commit, and when anything fails, path is as it was. An existing regular
// file at path hands its mode, and its owner where the user may give it, to the copy; a link at
// path is replaced, its target never opened.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  // named: a temporary file with a name even where unnamed files are to be had, as on the
  // systems that have none.
  explicit ReplacingFile(bool named) : named_(named) {}
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False with *error set when the file cannot be made.
  bool open(const std::string& path, int* error);
  // The same for the file name in folder, which stays open until commit; path names it in what
  // is said.
  bool open(const OutputFolder& folder, const std::string& name, int* error);
  // Copies the whole input from its start, its holes left as holes where the system tells them.
  bool copyFrom(const InputFile& input, int* error);
  // Writes at offset; false with *error set on failure.
  bool writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t size, int* error);
  // A stream that reads the file as written so far, from its start, for checking it before it
  // is committed; null with *error set when there is none. The caller closes it.
  std::FILE* readBack(int* error);
  // Lets the file, written whole, wait for its commit closed, under a hidden temporary name in
  // its folder (removed by the signals that can be caught), so that many copies can wait on few
  // descriptors. Nothing more is written or read back. False with *error set, the file
  // discarded, when it cannot.
  [[nodiscard]] bool setAside(int* error);
  // Puts the file in path's place, flushed to the disk first; *renameFailed tells whether a
  // failure came as it took the place.
  bool commit(int* error, bool* renameFailed);

  // True when the file, whole, may wait for its commit while others are written: it has no name
  // until then, so nothing of it is left if the program is stopped.
  bool waitsUnseen() const;
  // Flushes the files to the disk with one call for each file system, where the system has one;
  // those files then skip their own flush at commit. Once all are written, before any commit.
  static void flushTogether(const std::vector<ReplacingFile*>& files);

 private:
  void discard();
  // The list node of a file set aside taken out.
  void dropAside();
  // The temporary name done with, whether it was renamed or removed: no signal removes it, and
  // the file set aside is dropped.
  void forgetTemporary();
#ifdef _WIN32
  bool closeWritten(int* error);
#else
  bool flush(int* error);
#endif
  bool makeNamed(int* error);
  bool openIn(int* error);
  // The flushed file named: linked in from its descriptor, or renamed from its temporary name.
  bool nameUnnamed(int* error, bool* renameFailed);
  // The unnamed file linked into its folder under a new temporary name, set in *name; the
  // signals that remove temporary files held back by the caller.
  bool linkUnderTemporaryName(std::string* name, int* error);
  bool renameNamed(int* error, bool* renameFailed);

  std::string path_;
  // Without a folder part: in folder_ (Windows: beside path_).
  std::string name_;
  std::string temporary_;
  bool named_ = false;
  bool replaces_ = false;
  bool flushed_ = false;
  // Set when the file waits closed, under its temporary name.
  AsideName* aside_ = nullptr;
#ifdef _WIN32
  std::FILE* file_ = nullptr;
#else
  int descriptor_ = -1;
  // Written as an unnamed file, named at commit.
  bool unnamed_ = false;
  // The folder it is made in, and whether it was opened for this file alone.
  int folder_ = -1;
  bool ownsFolder_ = false;
#endif
};

// The name beside path that a temporary copy of it takes: hidden, not named as a D88 file, and
// within the limit of nameMax bytes for a file name.
std::string temporaryName(const std::string& path, std::size_t nameMax, const std::string& tag);
