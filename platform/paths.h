#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Inside the programs a path is UTF-8 text on Windows and the bytes the shell passed on POSIX;
// these two functions are where it meets the system.

// The command line with every argument as UTF-8. On Windows it is taken afresh from the system's
// UTF-16 command line, so that names outside the ANSI code page survive; elsewhere it is argv.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int count() const { return static_cast<int>(pointers_.size()) - 1; }
  // argv-style: count() arguments followed by a null pointer.
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

#ifdef _WIN32
// UTF-8 text as the UTF-16 the Windows API takes, and back; empty where it does not convert.
std::wstring toWide(const char* text);
std::string toUtf8(const wchar_t* wide);
#endif

// std::fopen for a path given as above (through _wfopen on Windows).
std::FILE* openFile(const char* path, const char* mode);

// A D88 file opened for binary reading: "-" is the standard input, any other path a file. On
// failure errno says why, EISDIR for a folder on every system.
std::FILE* openInput(const char* path);

// What writeOutputFile managed.
enum class OutputWrite {
  kWritten,
  kCannotCreate,
  // Created, but writing or closing it failed.
  kCannotWrite,
};

// Writes size bytes to a regular file named name in the current folder, created or emptied. What
// stands under that name is never followed or waited on: a symbolic link (on Windows, a reparse
// point) is removed and a file made in its place, so its target is never touched; a file with
// other hard links is replaced, so the other names keep their bytes; a folder (EISDIR), a FIFO, a
// socket or a device (EEXIST) is left alone and refused. On failure *error is the system's errno.
OutputWrite writeOutputFile(const char* name, const std::uint8_t* data, std::size_t size,
                            int* error);

// fseek to offset from the start, with a 64-bit offset on every system: an image offset plus a
// track entry plus the sectors walked can exceed what a long holds on Windows.
bool seekFile(std::FILE* file, std::int64_t offset);

// An unnamed temporary file for reading and writing, gone when the program ends however it
// ends. On failure errno says why.
std::FILE* openTemporaryFile();

// What a path names, links followed.
enum class PathType { kNone, kFolder, kRegularFile, kOther };
PathType pathType(const char* path);

// What follows a path's last separator ('/', and on Windows '\\' or a drive's ':').
std::string fileNameOf(const std::string& path);

// The regular files of a folder (links followed), each as the folder's path joined to its name,
// in no particular order; none where the folder cannot be read.
std::vector<std::string> regularFilesIn(const std::string& folder);

// name in the current folder, as a full path (UTF-8 on Windows); name alone if the folder cannot
// be told.
std::string pathInCurrentFolder(const char* name);
