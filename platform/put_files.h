#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What putting files back into D88 images needs of the system: which paths name one file, the
// files of the current folder read without waiting, and an output that appears whole or not at
// all. Paths are UTF-8 on Windows, as in paths.h.

// True when both paths name one existing file, through any link.
bool sameFile(const std::string& a, const std::string& b);
// True when path names an existing folder.
bool isFolder(const std::string& path);
// The last part of a path: "b.d88" of "a/b.d88" (and of "a\b.d88" on Windows).
std::string baseName(const std::string& path);
// name inside folder.
std::string pathInFolder(const std::string& folder, const std::string& name);

enum class LocalRead {
  kRead,
  kAbsent,
  // It exists but cannot be read, or it is no regular file (a folder, a FIFO): *error says why.
  kFailed,
};

// Reads the file name of the current folder: its size into *size and at most limit of its bytes
// into *bytes. A FIFO or a device is never waited on or read.
LocalRead readLocalFile(const char* name, std::size_t limit, std::vector<std::uint8_t>* bytes,
                        std::int64_t* size, int* error);

// A file that takes the place of path only when it is whole: written as a temporary file in
// path's folder and renamed over path by commit. Until then, and when anything fails, path is
// as it was; the temporary file is removed again.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False with *error set when the temporary file cannot be made.
  bool open(const std::string& path, int* error);
  // Writes at the end, or at offset; false with *error set on failure.
  bool write(const std::uint8_t* data, std::size_t size, int* error);
  bool writeAt(std::int64_t offset, const std::uint8_t* data, std::size_t size, int* error);
  // Closes the temporary file, flushed to the disk, and renames it over path;
  // *renameFailed tells whether a failure came at the rename.
  bool commit(int* error, bool* renameFailed);

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};
