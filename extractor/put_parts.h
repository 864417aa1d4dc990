#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "commit.h"
#include "d88_file.h"
#include "language.h"
#include "messages.h"
#include "put_back.h"
#include "put_files.h"
#include "repair.h"
#include "sector_writes.h"
#include "set_assembly.h"
#include "set_plan.h"

// The parts of --put: where the planned sectors of a target image stand (put_sectors.cpp), the
// verdict on each file of the folder (put_judge.cpp), the tracks laid anew for sectors missing
// or short (put_laying.cpp), and the copy written (put_copy.cpp).

using Patch = PutPatch;

// One sector of a planned run as tavik's read meets it in the image: which of the file's sectors
// it is, where it stands and how many of the bytes the run needs it holds.
struct PlannedSector {
  int index = 0;
  RunPosition at;
  bool found = false;
  SectorHeader header;
  int bytes = 0;
  int needed = 0;
};

// A file of the set as the current folder holds it, read once for every input.
struct LocalFile {
  LocalRead read = LocalRead::kAbsent;
  std::vector<std::uint8_t> bytes;
  std::int64_t size = 0;
  NodeKind kind = NodeKind::kOther;
  int error = 0;
};

enum class Verdict { kAbsent, kUnchanged, kPut, kRefused };

// Bytes a file writes over a sector that the image holds whole: its data, or the deleted mark and
// FDC status of its header, cleared, so that the bytes written are no flagged copy.
struct FileWrite {
  Patch patch;
  const PlannedSector* sector = nullptr;
  bool flags = false;
};

// One file of a target disk on its way back: its verdict, the line said of it, and the sectors
// and bytes it would write.
struct FilePut {
  FileCut cut = {};
  Verdict verdict = Verdict::kAbsent;
  bool shortened = false;
  std::string line;
  // What the cut is to give once it is put back: the folder's bytes, and past a shorter file's
  // end what the cut gives now.
  std::vector<std::uint8_t> bytes;
  std::vector<FileWrite> writes;
  // Sectors missing or short in the image, which the file's track laid anew takes, with their
  // bytes; and the refusal said when the track cannot be laid.
  std::vector<std::pair<const PlannedSector*, std::vector<std::uint8_t>>> laid;
  std::string refusal;
  std::vector<std::string> laidLines;
  // The file's sectors written, as indices among its planned sectors: all but those past a
  // shorter file's end that no copy holds.
  std::vector<int> sectorsWritten;
};

// A copy's bytes that differ from its input, where they stand in the input: the image and track
// of each patch, so that it moves with its track when an image is laid anew.
struct PlacedPatches {
  std::vector<Patch> patches;
  std::vector<int> images;
  std::vector<int> tracks;
};

// A target image whose tracks are laid anew: the tracks, how far its end moves, and how far
// the bytes of each track that is not laid move within it.
struct LaidImage {
  ImageRepair repair;
  std::int64_t grown = 0;
  std::int64_t moved[kTrackCount] = {};
};

inline std::string number(std::int64_t value) {
  return std::to_string(value);
}

// How --put words what it does: as done or as it would be done (--dry-run), and whether it puts
// files back in place only (the page), which refuses a file whose track would be laid anew.
struct PutWords {
  bool conditional = false;
  bool inPlace = false;
  Language language = Language::kEnglish;

  Say tense(Say done, Say wouldBe) const { return conditional ? wouldBe : done; }
};

// The planned sectors of the target images of one input, by disk id and file of the plan: only
// the disks whose target is this input are filled.
class SectorMap {
 public:
  void clear() {
    for (auto& disk : runs_) {
      for (std::vector<PlannedSector>& sectors : disk) sectors.clear();
    }
  }
  const std::vector<PlannedSector>& sectors(int diskId, int file) const {
    return runs_[diskId][file];
  }
  // Where every planned sector of a target image stands, walked once as tavik's read walks it.
  // A file is then put back only into bytes that no other planned sector reads: in a crafted
  // image a track can start inside another's sector, and two runs share bytes. False when the
  // image no longer reads as the disk.
  [[nodiscard]] bool map(D88File& file, int diskId, int image);
  // True when another planned sector of the input's target images reads bytes of this one.
  bool shared(const PlannedSector& sector) const;

 private:
  std::vector<PlannedSector> runs_[kDiskCount][kMaxPlanFiles];
  std::uint8_t idSector_[kIdSectorSize];
};

// The verdict on one file, as far as its own sectors tell: the check of every byte against the
// rest of the file comes after. local: the file as the folder holds it; sectors: the file's planned
// sectors, as map found them.
FilePut judgeFile(const PutWords& words, const SectorMap& map, const SetAssembly& assembly,
                  const LocalFile& local, const FileCut& cut, int setIndex,
                  const std::vector<PlannedSector>& sectors);

// The line that refuses a file one of whose writes would meet other bytes.
std::string meetsLine(const PutWords& words, const FileCut& cut, const PlannedSector& sector,
                      const SectorWrite& write, const WriteCheck& check);

// Lays anew, in the target image, the tracks of the sectors missing or short there that files
// put back need: each such sector takes the file's bytes (after a shorter file's end those the
// cut gives), status 0x00 and no deleted mark; a missing one is added with the plan's C, H, R,
// N. The files' other writes in those tracks go into the laid sectors. The laid image, with the
// file's other bytes in it, must cut back to every file put back into it, each sector written
// whole and unflagged; otherwise, when the track cannot be laid, or when the copy, of *copySize
// bytes so far, would pass what a D88 file can hold, the files that need it are refused.
void layTracks(D88File& file, int id, ImagePlace target, std::vector<FilePut>& puts,
               std::vector<LaidImage>& laidImages, std::int64_t* copySize);

// The input's bytes, then the patches over them, into a file made in folder that takes the
// output's place at commit; null when it cannot be written, with *failure saying why. With images
// laid anew, file is the input read as D88 and laid their tracks, sorted by image.
std::unique_ptr<ReplacingFile> writeCopy(const CopyFolder& folder, const InputFile& source,
                                         D88File* file, int input,
                                         const std::vector<LaidImage>& laid,
                                         const std::string& output, const PlacedPatches& patches,
                                         Language language, std::string* failure);
