#pragma once

#include <cstdint>
#include <cstdio>

#include "d88_file.h"
#include "paths.h"
#include "set_assembly.h"
#include "set_plan.h"

// What a run leaves behind: the outcome of each of the 70 files, as the copies of all the images
// given make them up, and the system's reason for each failure.
struct SetOutcome {
  bool diskFound[kDiskCount] = {};
  // What each file is as the copies make it (kAbsent: not written), and how writing it went.
  FileState files[kSetFileCount] = {};
  OutputWrite writes[kSetFileCount] = {};
  // errno of a write that failed.
  int errors[kSetFileCount] = {};
  // True once any file was written short or not at all.
  bool anyFailed = false;
  // Files written whole, and unflagged, with sectors of more than one image.
  int wholeFromSeveral = 0;

  // The file was written, and is in this state.
  bool is(int fileIndex, FileState state) const {
    return files[fileIndex] == state && writes[fileIndex] == OutputWrite::kWritten;
  }
  int count(FileState state) const;
};

// Where the cut files go: writeOutputFile puts each into the current folder; the page keeps them
// in memory.
using FileWriter = OutputWrite (*)(const char* name, const std::uint8_t* bytes, std::size_t size,
                                   int* error);

// Cuts the files of the set out of D88 files into the current folder. Every image of a disk is
// taken into one assembly of the set first, and each file is written once, from the copies the
// assembly chose, when the last image of its disk is in.
class Extractor {
 public:
  // Messages about single files go to errors; null leaves them unsaid. Each file is written
  // through write.
  explicit Extractor(std::FILE* errors, FileWriter write = writeOutputFile);

  // Reads the disk id of image index of file; -1 when the image is no disk of the set.
  int diskIdOf(D88File& file, int index);
  // Says that image place will be added as a copy of disk diskId, before any image is added.
  void expectImage(ImagePlace place, int diskId) { assembly_.expectImage(place, diskId); }
  // Reads the last image of disk diskId from file ahead of the disk's other images, quietly: its
  // message comes when it is added. False when file's image is not that disk's.
  [[nodiscard]] bool readLastAhead(D88File& file, int diskId);
  // The same for the last image of the disk read through source (a flux dump's).
  void readLastAhead(SectorSource& source, int diskId);
  // Takes image place.image of file, input place.input, as a copy of disk diskId (its id, from
  // diskIdOf): writes the disk's message to announcements (unless null; held there, see
  // sayHeldLine, until the next work) and reads its sectors.
  void addImage(D88File& file, ImagePlace place, int diskId, std::FILE* announcements);
  // The same for an image read through source (a flux dump's).
  void addImage(SectorSource& source, ImagePlace place, int diskId, std::FILE* announcements);
  // Every image of disk diskId is in: says each of its files that is not whole and writes its
  // files. Nothing for a disk already finished or never found.
  void finishDisk(int diskId);
  // Finishes every disk not finished yet.
  void finishAll();
  // Writes the files of every disk of settled, an assembly of the same images made elsewhere (the
  // report's), as finishAll would have written them had the images been added here.
  void writeSettled(const SetAssembly& settled);

  const SetOutcome& outcome() const { return outcome_; }
  const SetAssembly& assembly() const { return assembly_; }

 private:
  void writeDisk(const SetAssembly& assembly, int diskId);

  std::FILE* errors_;
  FileWriter write_;
  std::uint8_t idSector_[kIdSectorSize] = {};
  SetAssembly assembly_;
  SetOutcome outcome_;
};
