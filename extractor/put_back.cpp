#include "put_back.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "catalogue.h"
#include "d88_file.h"
#include "messages.h"
#include "paths.h"
#include "put_files.h"
#include "set_plan.h"
#include "text.h"

namespace {

// The input and image whose files tavik leaves behind for one disk id.
struct Target {
  int input = -1;
  int image = -1;
};

using Patch = PutPatch;

// One sector of a planned run as tavik's read meets it in the image: where it stands and how
// many of the bytes the run needs it holds.
struct PlannedSector {
  RunPosition at;
  bool found = false;
  std::int64_t start = 0;
  int bytes = 0;
  int needed = 0;
};

// The copy is made in pieces of this size, so that its memory does not grow with the input.
constexpr std::size_t kCopyPiece = 1 << 20;

std::string number(std::int64_t value) {
  return std::to_string(value);
}

class PutRun {
 public:
  PutRun(bool dryRun, std::FILE* messages, Language language,
         const std::vector<std::string>& shownNames, std::vector<std::vector<Patch>>* patches)
      : dryRun_(dryRun),
        patches_(patches),
        messages_(messages),
        language_(language),
        shownNames_(shownNames),
        buffer_(new std::uint8_t[kBufferSize]) {}

  void run(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    Target targets[kDiskCount];
    if (!findTargets(inputs, targets)) return;
    if (patches_ != nullptr) patches_->assign(inputs.size(), {});
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      std::vector<Patch> patches;
      D88File file;
      if (!file.open(inputs[input].c_str())) {
        // Gone or changed since it was read: its copy is not written.
        sayOpenFailure(inputs[input], file.openError());
        outcome_.outputFailed = true;
        continue;
      }
      for (auto& disk : runs_) {
        for (std::vector<PlannedSector>& sectors : disk) sectors.clear();
      }
      for (int id = 0; id < kDiskCount; ++id) {
        if (targets[id].input == static_cast<int>(input)) mapSectors(file, id, targets[id].image);
      }
      for (int id = 0; id < kDiskCount; ++id) {
        if (targets[id].input != static_cast<int>(input)) continue;
        const std::string shown =
            input < shownNames_.size() ? shownNames_[input] : baseName(inputs[input]);
        putDisk(file, id, targets[id].image, shown, patches);
      }
      file.reset();
      if (patches_ != nullptr) {
        (*patches_)[input] = std::move(patches);
        outcome_.written.push_back(outputs[input]);
      } else if (!dryRun_) {
        writeCopy(inputs[input], outputs[input], patches);
      }
    }
  }

  const PutOutcome& outcome() const { return outcome_; }

 private:
  void sayOpenFailure(const std::string& path, int error) {
    sayLine(messages_, fill(Say::kClosingOpenFailed, language_,
                            {printableForMessage(path), systemReason(error, language_)}));
  }

  // Every input is opened before anything is written; the last image of each id wins, as it
  // does for tavik.
  bool findTargets(const std::vector<std::string>& inputs, Target* targets) {
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      D88File file;
      if (!file.open(inputs[input].c_str())) {
        sayOpenFailure(inputs[input], file.openError());
        outcome_.openFailed = true;
        return false;
      }
      for (int image = 0; image < file.imageCount(); ++image) {
        const int id = readDiskId(file, image, buffer_.get());
        if (id >= 0 && id < kDiskCount) targets[id] = {static_cast<int>(input), image};
      }
    }
    return true;
  }

  // Where every planned sector of a target image stands, walked once as tavik's read walks it.
  // A file is then put back only into bytes that no other planned sector reads: in a crafted
  // image a track can start inside another's sector, and two runs share bytes.
  void mapSectors(D88File& file, int diskId, int image) {
    readDiskId(file, image, buffer_.get());
    std::vector<std::uint8_t> scratch;
    int index = 0;
    for (const FileCut& cut : planFor(diskId)) {
      std::vector<PlannedSector>& sectors = runs_[diskId][index++];
      const int sectorSize = 128 << cut.n;
      scratch.resize(static_cast<std::size_t>(sectorSize));
      RunPosition at{cut.track, cut.c, cut.h, cut.r};
      for (int done = 0; done < cut.size; done += sectorSize) {
        PlannedSector sector;
        sector.at = at;
        sector.needed = std::min(sectorSize, cut.size - done);
        SectorHeader header;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &header)) {
          sector.found = true;
          sector.start = header.dataOffset;
          sector.bytes = file.readSectorData(header, scratch.data(), sector.needed);
        }
        sectors.push_back(sector);
        at = file.nextInRun(at);
      }
    }
  }

  // True when another planned sector of the input's target images reads bytes of this one.
  bool shared(const PlannedSector& sector) const {
    for (const auto& disk : runs_) {
      for (const std::vector<PlannedSector>& sectors : disk) {
        for (const PlannedSector& other : sectors) {
          if (&other != &sector && other.found && other.start < sector.start + sector.bytes &&
              sector.start < other.start + other.bytes) {
            return true;
          }
        }
      }
    }
    return false;
  }

  void putDisk(D88File& file, int diskId, int image, const std::string& shownName,
               std::vector<Patch>& patches) {
    readDiskId(file, image, buffer_.get());
    std::vector<std::string> lines;
    bool takesFiles = false;
    int index = 0;
    for (const FileCut& cut : planFor(diskId)) {
      switch (putFile(file, cut, runs_[diskId][index++], patches, lines)) {
        case Verdict::kAbsent:
          ++outcome_.absent;
          break;
        case Verdict::kUnchanged:
          ++outcome_.unchanged;
          break;
        case Verdict::kPut:
          ++outcome_.putBack;
          takesFiles = true;
          break;
        case Verdict::kRefused:
          ++outcome_.refused;
          break;
      }
    }
    if (!takesFiles && lines.empty()) return;
    sayLine(messages_, fill(Say::kPutDisk, language_,
                            {diskTitle(diskId, language_),
                             fill(Say::kImageOfFile, language_,
                                  {number(image), printableForMessage(shownName)})}));
    for (const std::string& line : lines) sayLine(messages_, line);
  }

  enum class Verdict { kAbsent, kUnchanged, kPut, kRefused };

  // sectors: the file's planned sectors, as mapSectors found them.
  Verdict putFile(D88File& file, const FileCut& cut, const std::vector<PlannedSector>& sectors,
                  std::vector<Patch>& patches, std::vector<std::string>& lines) {
    std::vector<std::uint8_t> local;
    std::int64_t size = 0;
    int error = 0;
    switch (readLocalFile(cut.name, static_cast<std::size_t>(cut.size), &local, &size, &error)) {
      case LocalRead::kAbsent:
        return Verdict::kAbsent;
      case LocalRead::kFailed:
        lines.push_back(
            fill(Say::kPutCannotRead, language_, {cut.name, systemReason(error, language_)}));
        return Verdict::kRefused;
      case LocalRead::kRead:
        break;
    }
    const std::string planned = counted(cut.size, Say::kByte, Say::kBytes, language_);
    const std::string has = counted(size, Say::kByte, Say::kBytes, language_);
    if (size > cut.size) {
      lines.push_back(fill(Say::kPutLonger, language_, {cut.name, has, planned}));
      return Verdict::kRefused;
    }
    // What tavik would cut: a file that is just that is left as it is.
    std::uint8_t* current = buffer_.get();
    std::fill(current, current + cut.size, std::uint8_t{0});
    file.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, current, cut.size);
    if (size == cut.size && std::equal(local.begin(), local.end(), current)) {
      return Verdict::kUnchanged;
    }
    // Every planned sector must stand whole in the image, and be the file's alone.
    std::vector<Patch> mine;
    std::int64_t done = 0;
    for (const PlannedSector& sector : sectors) {
      const std::string track = number(sector.at.track), c = number(sector.at.c),
                        h = number(sector.at.h), r = number(sector.at.r), n = number(cut.n);
      if (!sector.found) {
        lines.push_back(fill(Say::kPutSectorMissing, language_, {cut.name, track, c, h, r, n}));
        return Verdict::kRefused;
      }
      if (sector.bytes < sector.needed) {
        lines.push_back(
            fill(Say::kPutSectorShort, language_,
                 {cut.name, track, c, h, r, n, number(sector.bytes), number(sector.needed)}));
        return Verdict::kRefused;
      }
      if (shared(sector)) {
        lines.push_back(fill(Say::kPutSectorShared, language_, {cut.name, track, c, h, r, n}));
        return Verdict::kRefused;
      }
      if (done < size) {
        const auto from = local.begin() + done;
        const auto to = local.begin() + std::min<std::int64_t>(done + sector.needed, size);
        mine.push_back({sector.start, std::vector<std::uint8_t>(from, to)});
      }
      done += sector.needed;
    }
    if (size < cut.size) {
      lines.push_back(fill(Say::kPutShorter, language_, {cut.name, has, planned}));
    }
    for (Patch& patch : mine) patches.push_back(std::move(patch));
    return Verdict::kPut;
  }

  // The input's bytes, then the patches over them, into a file that takes the output's place
  // only when it is whole.
  void writeCopy(const std::string& input, const std::string& output,
                 const std::vector<Patch>& patches) {
    const std::string shown = printableForMessage(output);
    std::FILE* in = openInput(input.c_str());
    if (in == nullptr) {
      sayOpenFailure(input, errno);
      outcome_.outputFailed = true;
      return;
    }
    ReplacingFile out;
    int error = 0;
    if (!out.open(output, &error)) {
      std::fclose(in);
      sayLine(messages_,
              fill(Say::kClosingCannotCreate, language_, {shown, systemReason(error, language_)}));
      outcome_.outputFailed = true;
      return;
    }
    std::vector<std::uint8_t> piece(kCopyPiece);
    bool written = true;
    for (;;) {
      const std::size_t got = std::fread(piece.data(), 1, piece.size(), in);
      if (got > 0 && !out.write(piece.data(), got, &error)) {
        written = false;
        break;
      }
      if (got < piece.size()) {
        if (std::ferror(in) != 0) {
          error = EIO;
          written = false;
        }
        break;
      }
    }
    std::fclose(in);
    for (std::size_t i = 0; written && i < patches.size(); ++i) {
      written =
          out.writeAt(patches[i].offset, patches[i].bytes.data(), patches[i].bytes.size(), &error);
    }
    bool renameFailed = false;
    if (written && out.commit(&error, &renameFailed)) {
      outcome_.written.push_back(output);
      return;
    }
    sayLine(messages_, fill(renameFailed ? Say::kPutCannotRename : Say::kClosingCannotWrite,
                            language_, {shown, systemReason(error, language_)}));
    outcome_.outputFailed = true;
  }

  bool dryRun_;
  std::vector<std::vector<Patch>>* patches_;
  std::FILE* messages_;
  Language language_;
  const std::vector<std::string>& shownNames_;
  // The planned sectors of the input's target images, by disk id and file of the plan: only the
  // disks whose target is this input are filled.
  std::vector<PlannedSector> runs_[kDiskCount][kMaxPlanFiles];
  std::unique_ptr<std::uint8_t[]> buffer_;
  PutOutcome outcome_;
};

}  // namespace

PutOutcome putBack(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   bool dryRun, std::FILE* messages, Language language,
                   const std::vector<std::string>& shownNames,
                   std::vector<std::vector<PutPatch>>* patches) {
  PutRun run(dryRun, messages, language, shownNames, patches);
  run.run(inputs, outputs);
  return run.outcome();
}
