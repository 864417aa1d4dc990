#pragma once

#include <string>
#include <vector>

#include "language.h"
#include "put_files.h"

// A copy takes its output's place only when it is written whole and its input is still the file
// that was read: the one way --put and --repair put their copies in place.

// The folder of the copies, outputs[i] being the path of the copy of input i, all in one folder:
// opened once, before any input is read, and every copy made in it and put in place through it.
class CopyFolder {
 public:
  explicit CopyFolder(const std::vector<std::string>& outputs);
  // A new copy that is to take output's place; false with *error set when it cannot be made.
  [[nodiscard]] bool make(ReplacingFile& copy, const std::string& output, int* error) const;

 private:
  OutputFolder folder_;
  bool open_ = false;
};

// Flushes the copies written and waiting to the disk together, where the system can, before any
// is committed.
void flushWaiting(const std::vector<ReplacingFile*>& copies);

// Puts copy, written whole, in output's place, when input (null when it was checked already) is
// still the file that was read, unchanged. False with *line saying why when it is not put there;
// copy is then discarded and output as it was.
[[nodiscard]] bool placeCopy(ReplacingFile& copy, const InputFile* input, const std::string& output,
                             Language language, std::string* line);
