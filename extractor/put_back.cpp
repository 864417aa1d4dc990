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

// Bytes of the copy that change: the data area of one sector, or its first part.
struct Patch {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// The bytes of one planned sector that a run reads, in the input, and which planned sector it is
// (see sectorPlace).
struct SectorSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  int place = 0;
};

// A planned sector by its disk, its file in the plan and its place in the file's run.
int sectorPlace(int diskId, int file, int sector) {
  return (diskId * kMaxPlanFiles + file) * (kBufferSize / 128) + sector;
}

// The copy is made in pieces of this size, so that its memory does not grow with the input.
constexpr std::size_t kCopyPiece = 1 << 20;

std::string number(std::int64_t value) {
  return std::to_string(value);
}

std::string printable(const std::string& path) {
  return printableText(path, Charset::kUtf8, Backslash::kAsItIs);
}

class PutRun {
 public:
  PutRun(bool dryRun, std::FILE* messages, Language language,
         const std::vector<std::string>& shownNames)
      : dryRun_(dryRun),
        messages_(messages),
        language_(language),
        shownNames_(shownNames),
        buffer_(new std::uint8_t[kBufferSize]) {}

  void run(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    Target targets[kDiskCount];
    if (!findTargets(inputs, targets)) return;
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      std::vector<Patch> patches;
      D88File file;
      if (!file.open(inputs[input].c_str())) {
        // Gone or changed since it was read: its copy is not written.
        sayOpenFailure(inputs[input], file.openError());
        outcome_.outputFailed = true;
        continue;
      }
      spans_.clear();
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
      if (!dryRun_) writeCopy(inputs[input], outputs[input], patches);
    }
  }

  const PutOutcome& outcome() const { return outcome_; }

 private:
  void sayOpenFailure(const std::string& path, int error) {
    sayLine(messages_, fill(Say::kClosingOpenFailed, language_,
                            {printable(path), systemReason(error, language_)}));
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

  // Where every planned sector of a target image stands, so that a file is put back only into
  // bytes that no other planned sector reads: in a crafted image a track can start inside
  // another's sector, and two runs then share bytes.
  void mapSectors(D88File& file, int diskId, int image) {
    readDiskId(file, image, buffer_.get());
    int index = 0;
    for (const FileCut& cut : planFor(diskId)) {
      const int sectorSize = 128 << cut.n;
      RunPosition at{cut.track, cut.c, cut.h, cut.r};
      int sector = 0;
      for (int done = 0; done < cut.size; done += sectorSize) {
        SectorHeader header;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &header)) {
          const int bytes = std::min({sectorSize, cut.size - done, header.dataSize});
          spans_.push_back(
              {header.dataOffset, header.dataOffset + bytes, sectorPlace(diskId, index, sector)});
        }
        ++sector;
        at = file.nextInRun(at);
      }
      ++index;
    }
  }

  // True when bytes [start, end) of the planned sector place are read for another one too.
  bool shared(std::int64_t start, std::int64_t end, int place) const {
    for (const SectorSpan& span : spans_) {
      if (span.place != place && span.start < end && start < span.end) return true;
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
      const int place = sectorPlace(diskId, index++, 0);
      switch (putFile(file, cut, place, patches, lines)) {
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
    sayLine(messages_,
            fill(Say::kPutDisk, language_,
                 {diskTitle(diskId, language_),
                  fill(Say::kImageOfFile, language_, {number(image), printable(shownName)})}));
    for (const std::string& line : lines) sayLine(messages_, line);
  }

  enum class Verdict { kAbsent, kUnchanged, kPut, kRefused };

  // firstPlace: the place of the run's first sector (see sectorPlace).
  Verdict putFile(D88File& file, const FileCut& cut, int firstPlace, std::vector<Patch>& patches,
                  std::vector<std::string>& lines) {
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
    // Every planned sector must stand whole in the image, as tavik's read would meet it.
    std::vector<Patch> mine;
    const int sectorSize = 128 << cut.n;
    RunPosition at{cut.track, cut.c, cut.h, cut.r};
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(sectorSize));
    for (int done = 0; done < cut.size; done += sectorSize) {
      const int chunk = std::min(sectorSize, cut.size - done);
      SectorHeader sector;
      const std::vector<std::string> id = {number(at.track), number(at.c), number(at.h),
                                           number(at.r), number(cut.n)};
      if (!file.findSector(at.track, at.c, at.h, at.r, cut.n, &sector)) {
        lines.push_back(
            fill(Say::kPutSectorMissing, language_, {cut.name, id[0], id[1], id[2], id[3], id[4]}));
        return Verdict::kRefused;
      }
      const int bytes = file.readSectorData(sector, scratch.data(), chunk);
      if (bytes < chunk) {
        lines.push_back(
            fill(Say::kPutSectorShort, language_,
                 {cut.name, id[0], id[1], id[2], id[3], id[4], number(bytes), number(chunk)}));
        return Verdict::kRefused;
      }
      const int sectorIndex = done / sectorSize;
      if (shared(sector.dataOffset, sector.dataOffset + chunk, firstPlace + sectorIndex)) {
        lines.push_back(
            fill(Say::kPutSectorShared, language_, {cut.name, id[0], id[1], id[2], id[3], id[4]}));
        return Verdict::kRefused;
      }
      if (done < size) {
        const auto from = local.begin() + done;
        const auto to = local.begin() + std::min<std::int64_t>(done + chunk, size);
        mine.push_back({sector.dataOffset, std::vector<std::uint8_t>(from, to)});
      }
      at = file.nextInRun(at);
    }
    if (size < cut.size)
      lines.push_back(fill(Say::kPutShorter, language_, {cut.name, has, planned}));
    for (Patch& patch : mine) patches.push_back(std::move(patch));
    return Verdict::kPut;
  }

  // The input's bytes, then the patches over them, into a file that takes the output's place
  // only when it is whole.
  void writeCopy(const std::string& input, const std::string& output,
                 const std::vector<Patch>& patches) {
    const std::string shown = printable(output);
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
  std::FILE* messages_;
  Language language_;
  const std::vector<std::string>& shownNames_;
  // The planned sectors of the target images of the input being put back.
  std::vector<SectorSpan> spans_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  PutOutcome outcome_;
};

}  // namespace

PutOutcome putBack(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   bool dryRun, std::FILE* messages, Language language,
                   const std::vector<std::string>& shownNames) {
  PutRun run(dryRun, messages, language, shownNames);
  run.run(inputs, outputs);
  return run.outcome();
}
