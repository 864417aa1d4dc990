#include "put_back.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "catalogue.h"
#include "commit.h"
#include "copy_check.h"
#include "d88_file.h"
#include "d88_sector_source.h"
#include "image_laying.h"
#include "input_set.h"
#include "messages.h"
#include "paths.h"
#include "put_files.h"
#include "put_parts.h"
#include "repair.h"
#include "sector_writes.h"
#include "set_assembly.h"
#include "set_plan.h"
#include "text.h"

namespace {

// The input and image whose files tavik leaves behind for one disk id.
struct Target {
  int input = -1;
  int image = -1;
};

// Whole copies that wait unnamed for one flush to the disk at most; with their inputs they hold
// two descriptors each.
constexpr std::size_t kFlushedTogether = 32;

// The current folder as a person reads it, without the separator at its end.
std::string currentFolder() {
  std::string folder = pathInCurrentFolder("");
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Bytes of an input between two patches that are taken into one patch with them.
constexpr std::int64_t kJoinedGap = 4096;

// The patches sorted, each joined to the one before it, with the input's bytes between them,
// when they stand at most kJoinedGap bytes apart: the page pays for each part of a changed copy
// (about 0.3 ms a part in the put into a 2,000 MiB image), and the sectors of a file stand a
// header apart.
std::vector<Patch> joined(D88File& file, std::vector<Patch> patches) {
  std::sort(patches.begin(), patches.end(),
            [](const Patch& a, const Patch& b) { return a.offset < b.offset; });
  std::vector<Patch> out;
  for (Patch& patch : patches) {
    if (!out.empty()) {
      Patch& before = out.back();
      const std::int64_t end = before.offset + static_cast<std::int64_t>(before.bytes.size());
      const std::int64_t gap = patch.offset - end;
      if (gap >= 0 && gap <= kJoinedGap) {
        std::vector<std::uint8_t> between(static_cast<std::size_t>(gap));
        if (file.readBytes(end, between.data(), static_cast<int>(gap)) == gap) {
          before.bytes.insert(before.bytes.end(), between.begin(), between.end());
          before.bytes.insert(before.bytes.end(), patch.bytes.begin(), patch.bytes.end());
          continue;
        }
      }
    }
    out.push_back(std::move(patch));
  }
  return out;
}

class PutRun {
 public:
  PutRun(bool dryRun, bool conditional, std::FILE* messages, Language language,
         const std::vector<std::string>& shownNames, std::vector<std::vector<Patch>>* patches)
      : dryRun_(dryRun),
        patches_(patches),
        messages_(messages),
        language_(language),
        shownNames_(shownNames),
        words_{conditional, patches != nullptr, language},
        assembly_(new SetAssembly()) {}

  void run(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    Target targets[kDiskCount];
    CopyFolder folder(outputs);
    folder_ = &folder;
    InputSet held(inputs, InputSet::Use::kCopy, kPutOption, messages_, language_);
    inputs_ = &held;
    if (!findTargets(targets)) return;
    if (!readFolder()) return;
    if (patches_ != nullptr) patches_->assign(inputs.size(), {});
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      putOne(input, outputs[input], targets);
      // Whole copies wait unnamed, so that one flush to the disk serves many of them.
      const ReplacingFile* last = pending_.empty() ? nullptr : pending_.back().file.get();
      if (last == nullptr || !last->waitsUnseen() || pending_.size() >= kFlushedTogether) {
        placePending();
      }
    }
    placePending();
    for (const std::string& line : commit_.outcome()) sayLine(messages_, line);
  }

  // Puts the files into the copy of one input, which then waits among pending_ to take its
  // output's place; a changed input is said at once, after what waits before it.
  void putOne(std::size_t input, const std::string& output, const Target* targets) {
    D88File* file = inputs_->reopen(input);
    if (file == nullptr) {
      placePending();
      sayChanged(inputs_->path(input), output);
      return;
    }
    Pending copy;
    copy.input = input;
    copy.output = output;
    PlacedPatches patches;
    std::vector<LaidImage> laid;
    bool anyTarget = false;
    for (int id = 0; id < kDiskCount; ++id) {
      anyTarget |= targets[id].input == static_cast<int>(input);
    }
    if (anyTarget) {
      bool changed = false;
      copy.anyRefused = putInput(*file, input, inputs_->path(input), targets, patches, laid,
                                 copy.lines, &changed);
      if (changed) {
        inputs_->close(input);
        placePending();
        sayChanged(inputs_->path(input), output);
        return;
      }
    }
    if (patches_ != nullptr) {
      (*patches_)[input] = joined(*file, std::move(patches.patches));
      outcome_.written.push_back(output);
    } else if (!dryRun_) {
      std::string failure;
      copy.file = writeCopy(*folder_, inputs_->source(input), laid.empty() ? nullptr : file,
                            static_cast<int>(input), laid, output, patches, language_, &failure);
      if (copy.file == nullptr) {
        copy.lines.push_back(failure);
        outcome_.outputFailed = true;
      }
    }
    inputs_->closeReader(input);
    pending_.push_back(std::move(copy));
  }

  const PutOutcome& outcome() const { return outcome_; }

 private:
  Say tense(Say done, Say wouldBe) const { return words_.tense(done, wouldBe); }

  void sayChanged(const std::string& input, const std::string& output) {
    sayLine(messages_, fill(Say::kPutInputChanged, language_,
                            {printableForMessage(input), printableForMessage(output)}));
    outcome_.outputFailed = true;
  }

  // Every input is opened, and must be a regular file no larger than the walk reaches, before
  // anything is written; the last image of each id wins, as it does for tavik. Every image goes
  // into the assembly, which keeps the bytes it chose: a file is put back when it differs from
  // what tavik cuts from all the inputs, into the last image of its disk.
  bool findTargets(Target* targets) {
    const auto seen = [this](D88File& file, int image, int id) {
      D88SectorSource sectors(file);
      assembly_->addImage(sectors, {static_cast<int>(seenInput_), image}, id);
    };
    for (seenInput_ = 0; seenInput_ < inputs_->size(); ++seenInput_) {
      if (!inputs_->openFirst(seenInput_, seen)) {
        outcome_.openFailed = true;
        return false;
      }
    }
    assembly_->settleAll();
    for (int id = 0; id < kDiskCount; ++id) {
      if (assembly_->imagesOf(id) == 0) continue;
      targets[id] = {assembly_->lastImageOf(id).input, assembly_->lastImageOf(id).image};
    }
    return true;
  }

  // Reads each file of the set in the folder once. False when there is none of them: nothing
  // is then put back or written.
  bool readFolder() {
    bool any = false;
    // A name the folder does not list is not looked for: on the page each look for a missing
    // file costs about 25 us, 1.8 ms of its put into a 2,000 MiB image.
    std::vector<std::string> names;
    const bool listed = localNames(&names);
    for (int id = 0; id < kDiskCount; ++id) {
      int index = firstFileOfDisk(id);
      for (const FileCut& cut : planFor(id)) {
        LocalFile& local = local_[index++];
        if (listed && std::none_of(names.begin(), names.end(), [&cut](const std::string& name) {
              return sameFileName(name, cut.name);
            })) {
          continue;
        }
        local.read = readLocalFile(cut.name, static_cast<std::size_t>(cut.size), &local.bytes,
                                   &local.size, &local.kind, &local.error);
        any |= local.read != LocalRead::kAbsent;
      }
    }
    if (!any) {
      sayLine(messages_, fill(tense(Say::kPutNoneInFolder, Say::kPutDryNoneInFolder), language_,
                              {printableForMessage(currentFolder())}));
      outcome_.noneInFolder = true;
    }
    return any;
  }

  // The files of every disk whose target image is in this input: each file's verdict, its
  // patches, and the lines said of it. True when a file was refused. *changed when a target
  // image no longer reads as its disk: the input is not the file that was read.
  bool putInput(D88File& file, std::size_t input, const std::string& path, const Target* targets,
                PlacedPatches& patches, std::vector<LaidImage>& laid,
                std::vector<std::string>& lines, bool* changed) {
    const std::string shown = input < shownNames_.size() ? shownNames_[input] : baseName(path);
    laid.clear();
    map_.clear();
    std::vector<FilePut> files[kDiskCount];
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      if (!map_.map(file, id, targets[id].image)) {
        *changed = true;
        return false;
      }
    }
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input == static_cast<int>(input)) judgeDisk(id, files[id]);
    }
    refuseClashes(file, targets, files);
    std::int64_t copySize = inputs_->source(input).identity().size;
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      layTracks(file, id, {static_cast<int>(input), targets[id].image}, files[id], laid, &copySize);
    }
    std::sort(laid.begin(), laid.end(), [](const LaidImage& a, const LaidImage& b) {
      return a.repair.target.image < b.repair.target.image;
    });
    bool anyRefused = false;
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      std::vector<std::string> diskLines;
      const bool takesFiles =
          countDisk(files[id], targets[id].image, patches, &diskLines, &anyRefused);
      if (!takesFiles && diskLines.empty()) continue;
      lines.push_back(fill(tense(Say::kPutDisk, Say::kPutDryDisk), language_,
                           {diskTitle(id, language_),
                            fill(Say::kImageOfFile, language_,
                                 {number(targets[id].image), printableForMessage(shown)})}));
      lines.insert(lines.end(), diskLines.begin(), diskLines.end());
    }
    return anyRefused;
  }

  // The verdict on each file of disk id, into files.
  void judgeDisk(int id, std::vector<FilePut>& files) {
    int index = 0;
    for (const FileCut& cut : planFor(id)) {
      const int setIndex = firstFileOfDisk(id) + index;
      files.push_back(judgeFile(words_, map_, *assembly_, local_[setIndex], cut, setIndex,
                                map_.sectors(id, index)));
      ++index;
    }
  }

  // Every byte that would be written, checked against every header and sector of the file
  // before any is: a file whose bytes would land elsewhere is refused whole.
  void refuseClashes(D88File& file, const Target* targets, std::vector<FilePut>* files) {
    std::vector<SectorWrite> writes;
    // Of each write: the disk id, the file among the disk's, and the planned sector.
    struct Writer {
      int id;
      std::size_t file;
      const PlannedSector* sector;
    };
    std::vector<Writer> writer;
    for (int id = 0; id < kDiskCount; ++id) {
      for (std::size_t f = 0; f < files[id].size(); ++f) {
        if (files[id][f].verdict != Verdict::kPut) continue;
        for (const FileWrite& write : files[id][f].writes) {
          const SectorHeader& header = write.sector->header;
          writes.push_back({targets[id].image, header,
                            static_cast<std::int64_t>(write.patch.bytes.size()),
                            write.patch.offset - header.dataOffset});
          writer.push_back({id, f, write.sector});
        }
      }
    }
    const std::vector<WriteCheck> checks = checkSectorWrites(file, writes);
    for (std::size_t w = 0; w < writes.size(); ++w) {
      if (checks[w].clash == WriteClash::kNone) continue;
      FilePut& put = files[writer[w].id][writer[w].file];
      if (put.verdict != Verdict::kPut) continue;
      put.verdict = Verdict::kRefused;
      put.line = meetsLine(words_, put.cut, *writer[w].sector, writes[w], checks[w]);
    }
  }

  // Each file of a disk counted in the outcome, the writes of those put back moved into patches
  // (image image), and the lines said of them into *lines. True when the disk takes files.
  bool countDisk(std::vector<FilePut>& files, int image, PlacedPatches& patches,
                 std::vector<std::string>* lines, bool* anyRefused) {
    bool takesFiles = false;
    for (FilePut& put : files) {
      const std::string name = put.cut.name;
      switch (put.verdict) {
        case Verdict::kAbsent:
          ++outcome_.absent;
          outcome_.absentNames.push_back(name);
          break;
        case Verdict::kUnchanged:
          ++outcome_.unchanged;
          break;
        case Verdict::kPut:
          ++outcome_.putBack;
          outcome_.putNames.push_back(name);
          if (put.shortened) outcome_.shortenedNames.push_back(name);
          takesFiles = true;
          lines->insert(lines->end(), put.laidLines.begin(), put.laidLines.end());
          for (FileWrite& write : put.writes) {
            patches.patches.push_back(std::move(write.patch));
            patches.images.push_back(image);
            patches.tracks.push_back(write.sector->at.track);
          }
          break;
        case Verdict::kRefused:
          ++outcome_.refused;
          outcome_.refusedNames.push_back(name);
          *anyRefused = true;
          break;
      }
      if (!put.line.empty()) lines->push_back(put.line);
    }
    return takesFiles;
  }

  // Each waiting copy takes its output's place, in the order of the inputs, when its input is
  // still the file that was read, unchanged; then what was said of it is said.
  void placePending() {
    std::vector<ReplacingFile*> files;
    for (Pending& copy : pending_) {
      if (copy.file != nullptr) files.push_back(copy.file.get());
    }
    flushWaiting(files);
    for (Pending& copy : pending_) {
      bool placed = dryRun_ || patches_ != nullptr;
      std::string why;
      if (copy.file == nullptr) {
        // Said among its lines.
      } else if (commit_.place(*copy.file, &inputs_->source(copy.input), copy.output, &why)) {
        outcome_.written.push_back(copy.output);
        placed = true;
      } else {
        if (!why.empty()) copy.lines.push_back(why);
        outcome_.outputFailed = true;
      }
      copy.file.reset();
      inputs_->close(copy.input);
      for (const std::string& line : copy.lines) sayLine(messages_, line);
      // The page says beside its download what became of the refused files, and offers no copy
      // when nothing was put back.
      if (placed && copy.anyRefused && patches_ == nullptr) {
        sayLine(messages_,
                fill(tense(Say::kPutCopyWithRefused, Say::kPutDryCopyWithRefused), language_));
      }
    }
    pending_.clear();
  }

  bool dryRun_;
  std::vector<std::vector<Patch>>* patches_;
  std::FILE* messages_;
  Language language_;
  const std::vector<std::string>& shownNames_;
  // The files of the set in the folder, in the order of the set.
  LocalFile local_[kSetFileCount];
  PutWords words_;
  SectorMap map_;
  const CopyFolder* folder_ = nullptr;
  InputSet* inputs_ = nullptr;
  std::size_t seenInput_ = 0;
  // Every image of every input, and the files that tavik cuts from them.
  std::unique_ptr<SetAssembly> assembly_;
  // Copies written whole and waiting to take their outputs' places, with what is said of them.
  struct Pending {
    std::size_t input = 0;
    std::string output;
    std::unique_ptr<ReplacingFile> file;
    std::vector<std::string> lines;
    bool anyRefused = false;
  };
  std::vector<Pending> pending_;
  PutOutcome outcome_;
  CopyCommit commit_{language_};
};

}  // namespace

PutOutcome putBack(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   bool dryRun, std::FILE* messages, Language language,
                   const std::vector<std::string>& shownNames,
                   std::vector<std::vector<PutPatch>>* patches, bool conditional) {
  PutRun run(dryRun, conditional, messages, language, shownNames, patches);
  run.run(inputs, outputs);
  return run.outcome();
}
