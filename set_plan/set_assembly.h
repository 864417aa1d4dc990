#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "file_state.h"
#include "sector_source.h"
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
//
// Where no copy of a planned sector has a good CRC and the copy chosen so is a flux dump's, the
// sector takes its bytes by a vote over every bad copy read with a CRC, of every dump, ties going
// to the last: voted bytes that pass the CRC make the sector whole, and said to be voted; else it
// stays flagged, holding the voted bytes. A D88 image keeps no CRC, so its copies take no part.
//
// So where the last image of a disk holds a file whole and unflagged, both branches take that
// image's copy and no earlier image can change the file. The cut reads the last image of a disk
// first (readLastAhead) and then reads of the earlier images only the files that are not so.

// An image among the inputs: the input's number, in the order given, and the image's index in it.
struct ImagePlace {
  int input = -1;
  int image = -1;

  bool operator==(const ImagePlace& other) const {
    return input == other.input && image == other.image;
  }
  bool operator!=(const ImagePlace& other) const { return !(*this == other); }
};

// The most bad copies of one sector that are kept for its vote: the last ones read.
inline constexpr int kMaxVoteCopies = 15;

// One copy of a planned sector, in one image.
struct SectorCopy : SectorRead {
  ImagePlace from;
  // Its bytes are the vote over the bad copies of every dump (from: the last dump that voted).
  bool voted = false;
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
  FileState state = FileState::kAbsent;
  // The copy each planned sector takes; a sector missing everywhere is the last image's copy.
  // One for each of the file's sectorCount: room for kMaxFileSectors in every file would be about
  // seven times the pages to touch for each assembly and each copy of its files.
  int sectorCount = 0;
  std::vector<SectorCopy> chosen;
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
  bool written() const { return state != FileState::kAbsent; }
};

class SetAssembly {
 public:
  // Keeps the choice of each sector, which takes the same memory for any number of images.
  SetAssembly();
  ~SetAssembly();
  SetAssembly(const SetAssembly&) = delete;
  SetAssembly& operator=(const SetAssembly&) = delete;

  // Says, before any image of the disk is added, that image place will be one of disk diskId, so
  // that lastImageOf knows the disk's last image while the images are read. The places are
  // given in the order the images are added.
  void expectImage(ImagePlace place, int diskId);
  // Reads every planned sector of disk diskId from source, image place.image of the input
  // numbered place.input, as one more copy of the disk. No image of a settled disk is taken any
  // more.
  void addImage(SectorSource& source, ImagePlace place, int diskId);
  // Reads every planned sector of the disk's last image (as expectImage gave it) from source
  // before the earlier images, and before any image of the disk is added (after one, it reads
  // nothing): from then on addImage reads of an earlier image only the files that the last one
  // does not hold whole and unflagged, and the last one's own addImage takes what was read here.
  // For the cut, which wants the choice only: latestCopy then misses the copies not read.
  void readLastAhead(SectorSource& source, int diskId);
  // False when addImage would read nothing of image place: its disk's last image was read ahead
  // and holds every file whole and unflagged.
  bool readsImage(ImagePlace place, int diskId) const;
  // Chooses the copies of the disk's files from the images added so far; after this the disk takes
  // no more images.
  void settleDisk(int diskId);
  // Settles every disk not yet settled.
  void settleAll();

  bool settled(int diskId) const { return settled_[diskId]; }
  // Images added of the disk, and the last of them or of those expected: the image whose copies
  // a file takes whole when its copies differ, and after which the disk can be settled.
  int imagesOf(int diskId) const { return images_[diskId]; }
  ImagePlace lastImageOf(int diskId) const { return last_[diskId]; }
  bool isLastImage(ImagePlace place, int diskId) const {
    return diskId >= 0 && diskId < kDiskCount && last_[diskId] == place;
  }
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

 private:
  struct Work;
  struct Rare;
  struct Ahead;
  void takeCopy(int sector, const SectorCopy& copy, const std::uint8_t* bytes);
  void takeVotes(int sector, ImagePlace place, bool proved, std::vector<FluxSectorCopy>& votes);
  bool votesOn(int sector, const SectorCopy& chosen, std::uint8_t* slot, SectorCopy* voted) const;
  void noteLast(ImagePlace place, int diskId);
  void takeAhead(int diskId);
  // The kPlanSectorBytes of the set's planned sector in bytes_.
  std::uint8_t* slot(int sector) const {
    return bytes_.get() + static_cast<std::size_t>(sector) * kPlanSectorBytes;
  }
  bool settled_[kDiskCount] = {};
  int images_[kDiskCount] = {};
  ImagePlace last_[kDiskCount];
  std::unique_ptr<Ahead> ahead_[kDiskCount];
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
