#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "d88_file.h"
#include "set_plan.h"

// What became of one file of the set.
enum class FileOutcome : std::uint8_t {
  // Its disk was not found, so it was not written.
  kNotWritten,
  kWhole,
  // Written whole, but a sector of its run was imaged with a deleted-data mark or an FDC error.
  kFlagged,
  // Written at its full size, but not every sector of its run could be read.
  kShort,
  kCannotCreate,
  // Created, but writing or closing it failed.
  kCannotWrite,
};

// What a run leaves behind: the last outcome of each of the 70 files (a later image with the
// same id replaces an earlier one's files), and the system's reason for each failure.
struct SetOutcome {
  bool diskFound[kDiskCount] = {};
  FileOutcome files[kSetFileCount] = {};
  // errno of a kCannotCreate or kCannotWrite outcome.
  int errors[kSetFileCount] = {};
  // True once any file was written short or not at all, even if a later image replaced it.
  bool anyFailed = false;

  int count(FileOutcome outcome) const;
};

// Cuts the files of the set out of D88 files into the current folder. Every run is read into
// one buffer of its own, so an Extractor can be used for any number of files in one process.
class Extractor {
 public:
  // Messages about single files go to errors; null leaves them unsaid.
  explicit Extractor(std::FILE* errors);

  // For each image of file in order: recognises its disk, writes the disk's message to
  // announcements (unless null), and cuts the disk's files, writing those of the last image of
  // each disk.
  void extractFile(D88File& file, std::FILE* announcements);
  // The same for image index of file alone.
  void extractImage(D88File& file, int index, std::FILE* announcements);
  // Cuts every file of disk diskId (0 to 5) from the selected image of file; with write false
  // the runs are read and checked but no file is written, for an image whose files a later one
  // replaces.
  void runPlan(D88File& file, int diskId, bool write);
  // Reads one run into the buffer and, with write, writes its size bytes to the file cut.name;
  // where the run stops short the rest is zeros. On a create or write failure *error is the
  // system's errno.
  FileOutcome cutToFile(D88File& file, const FileCut& cut, bool write, int* error);

  const SetOutcome& outcome() const { return outcome_; }

 private:
  std::FILE* errors_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  SetOutcome outcome_;
};
