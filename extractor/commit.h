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

// The copies of one run put in their places, by one rule for --put and --repair: each takes its
// output's place in the order of the inputs, once it is written whole and flushed; once one cannot
// take its place, none after it does, each discarded with its output as it was, and it is said
// which outputs took their places and which did not.
class CopyCommit {
 public:
  explicit CopyCommit(Language language) : language_(language) {}

  // Puts copy in output's place, when input (null when it was checked already) is still the file
  // that was read, unchanged. False when it is not put there, with *line saying why, or empty
  // when an earlier copy could not take its place: copy is then discarded and output as it was.
  [[nodiscard]] bool place(ReplacingFile& copy, const InputFile* input, const std::string& output,
                           std::string* line);
  // Once a copy could not take its place: the lines saying which outputs took their places and
  // which stay as they were. None when every place was taken.
  std::vector<std::string> outcome() const;
  // The outputs that took their places, as they are shown.
  const std::vector<std::string>& placed() const { return placed_; }

 private:
  Language language_;
  bool stopped_ = false;
  std::vector<std::string> placed_;
  std::vector<std::string> left_;
};
