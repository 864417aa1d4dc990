#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "d88_file.h"
#include "set_plan.h"

// The set as all the images given make it up: every copy of every planned sector, and the copy
// that each file takes. tavik cuts from it, and tavik-info and the page report it, so which copy
// wins is decided here alone.
//
// Of the copies of a planned sector the file takes the last one (in the order the images are
// added) that is whole and not flagged; where there is none, the last whole one, flagged; then the
// last short one. Copies of a disk may be different versions, so a file takes sectors of several
// images only when they agree: where two whole, unflagged copies of any of its sectors differ, the
// file is taken whole from the last image of its disk.

// A sector was imaged with a deleted-data mark or an FDC error.
bool isFlagged(const SectorHeader& sector);

enum class CopyState : std::uint8_t {
  kWhole,
  // Whole, but with a deleted-data mark or an FDC error.
  kFlagged,
  // Found with fewer bytes than the file takes from it.
  kShort,
  kMissing,
};

// An image among the inputs: the input's number, in the order given, and the image's index in it.
struct ImagePlace {
  int input = -1;
  int image = -1;

  bool operator==(const ImagePlace& other) const {
    return input == other.input && image == other.image;
  }
  bool operator!=(const ImagePlace& other) const { return !(*this == other); }
};

// One copy of a planned sector, in one image.
struct SectorCopy {
  ImagePlace from;
  CopyState state = CopyState::kMissing;
  // Missing because the image has no such track at all.
  bool trackAbsent = false;
  // FDC status and deleted mark; -1 and false for a missing sector.
  int status = -1;
  bool deleted = false;
  // The data size its header records, the bytes of it that could be read (at most the bytes the
  // file takes), and where its data starts in its input; -1 for a missing sector.
  int dataSize = 0;
  int bytes = 0;
  std::int64_t dataOffset = -1;
};

// What a file of the set ends as.
enum class AssembledState : std::uint8_t {
  // Its disk is in no image.
  kAbsent,
  kWhole,
  // Whole, but a sector it takes is flagged in the copy chosen.
  kFlagged,
  // A sector is missing or short in every copy.
  kIncomplete,
};

// A run of a file's sectors that one image supplied.
struct SourceRun {
  ImagePlace from;
  // Index of the first sector among the file's planned sectors, and how many follow it.
  int first = 0;
  int count = 0;
};

struct AssembledFile {
  FileCut cut = {};
  int diskId = -1;
  AssembledState state = AssembledState::kAbsent;
  // The copy each planned sector takes; a sector missing everywhere is the last image's copy.
  int sectorCount = 0;
  SectorCopy chosen[kMaxFileSectors] = {};
  // Two whole, unflagged copies of sector differingSector differ: the file is taken whole from
  // the last image.
  bool copiesDiffer = false;
  int differingSector = -1;
  // The last image of the file's disk.
  ImagePlace lastImage;
  // The images of the copies that differ.
  ImagePlace differingFirst;
  ImagePlace differingSecond;
  // The runs of sectors each image supplied, in the file's order; missing sectors have none.
  std::vector<SourceRun> sources() const;
  // The sectors come from more than one image.
  bool fromSeveralImages() const;
  bool written() const { return state != AssembledState::kAbsent; }
};

class SetAssembly {
 public:
  // With keepCopies every copy of every sector is kept for copiesOf; tavik needs only the choice,
  // which takes the same memory for any number of images.
  explicit SetAssembly(bool keepCopies = false);
  ~SetAssembly();
  SetAssembly(const SetAssembly&) = delete;
  SetAssembly& operator=(const SetAssembly&) = delete;

  // Reads every planned sector of disk diskId from image place.image of file, the input numbered
  // place.input, as one more copy of the disk. No image of a settled disk is taken any more.
  void addImage(D88File& file, ImagePlace place, int diskId);
  // Chooses the copies of the disk's files from the images added so far; after this the disk takes
  // no more images.
  void settleDisk(int diskId);
  // Settles every disk not yet settled.
  void settleAll();

  bool settled(int diskId) const { return settled_[diskId]; }
  // Images added of the disk, and the last of them.
  int imagesOf(int diskId) const { return images_[diskId]; }
  ImagePlace lastImageOf(int diskId) const { return last_[diskId]; }
  // File fileIndex of the set (0 to 69, as firstFileOfDisk numbers them), once its disk is settled.
  const AssembledFile& file(int fileIndex) const { return files_[fileIndex]; }
  // Its cut.size bytes as the copies chosen give them, once its disk is settled: zeros where a
  // sector is missing, and after the bytes of a short one.
  const std::uint8_t* bytesOf(int fileIndex) const;
  // The copy of the planned sector in the last image added of its disk, and its bytes (zeros
  // past those it holds).
  const SectorCopy& latestCopy(int fileIndex, int sector) const;
  const std::uint8_t* latestBytes(int fileIndex, int sector) const;
  // True when some image added holds the planned sector, whole, flagged or short.
  bool anyCopyHolds(int fileIndex, int sector) const;
  // Every copy of the planned sector, in the order added; empty without keepCopies.
  const std::vector<SectorCopy>& copiesOf(int fileIndex, int sector) const;

 private:
  struct Work;
  bool keepCopies_;
  bool settled_[kDiskCount] = {};
  int images_[kDiskCount] = {};
  ImagePlace last_[kDiskCount];
  AssembledFile files_[kSetFileCount];
  // Where each file's sectors start in work_.
  int firstSector_[kSetFileCount] = {};
  // One for each of the set's planned sectors.
  std::unique_ptr<Work[]> work_;
  // kPlanSectorBytes for each planned sector, in the order of the set, so that a file's stand
  // together: the first whole, unflagged copy until the disk is settled, then the copy chosen.
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint8_t scratch_[kPlanSectorBytes] = {};
};
