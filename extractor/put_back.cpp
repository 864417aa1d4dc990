#include "put_back.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "catalogue.h"
#include "d88_file.h"
#include "d88_sector_source.h"
#include "image_laying.h"
#include "messages.h"
#include "paths.h"
#include "put_files.h"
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

// Whole copies that wait unnamed for one flush to the disk at most; with their inputs they hold
// two descriptors each.
constexpr std::size_t kFlushedTogether = 32;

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

// The index among headers of the one whose data holds offset, or -1.
int holding(const std::vector<SectorHeader>& headers, std::int64_t offset) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].dataOffset >= 0 && headers[i].dataOffset <= offset &&
        offset < headers[i].dataOffset + headers[i].dataSize) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Where a byte of the input stands in the copy, the images of laid sorted by their index.
std::int64_t inCopy(const std::vector<LaidImage>& laid, int image, int track, std::int64_t offset) {
  for (const LaidImage& one : laid) {
    if (one.repair.target.image < image) offset += one.grown;
    if (one.repair.target.image == image) offset += one.moved[track];
  }
  return offset;
}

std::string number(std::int64_t value) {
  return std::to_string(value);
}

// The current folder as a person reads it, without the separator at its end.
std::string currentFolder() {
  std::string folder = pathInCurrentFolder("");
  if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

class PutRun {
 public:
  PutRun(bool dryRun, bool conditional, std::FILE* messages, Language language,
         const std::vector<std::string>& shownNames, std::vector<std::vector<Patch>>* patches)
      : dryRun_(dryRun),
        conditional_(conditional),
        patches_(patches),
        messages_(messages),
        language_(language),
        shownNames_(shownNames),
        buffer_(new std::uint8_t[kBufferSize]),
        assembly_(new SetAssembly()) {}

  void run(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    Target targets[kDiskCount];
    std::vector<std::unique_ptr<InputFile>> held(inputs.size());
    if (!findTargets(inputs, held, targets)) return;
    if (!readFolder()) return;
    if (patches_ != nullptr) patches_->assign(inputs.size(), {});
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      InputFile& source = *held[input];
      if (!source.isOpen() && source.reopen() != InputFile::Opened::kOpen) {
        placePending();
        sayChanged(inputs[input], outputs[input]);
        continue;
      }
      Pending copy;
      copy.input = &source;
      copy.output = outputs[input];
      PlacedPatches patches;
      std::vector<LaidImage> laid;
      bool anyTarget = false;
      for (int id = 0; id < kDiskCount; ++id) {
        anyTarget |= targets[id].input == static_cast<int>(input);
      }
      if (anyTarget) {
        D88File file;
        if (!file.adopt(source.stream())) {
          placePending();
          sayOpenFailure(inputs[input], file.openError());
          outcome_.outputFailed = true;
          continue;
        }
        bool changed = false;
        copy.anyRefused =
            putInput(file, input, inputs[input], targets, patches, laid, copy.lines, &changed);
        if (changed) {
          placePending();
          sayChanged(inputs[input], outputs[input]);
          continue;
        }
        if (patches_ == nullptr && !dryRun_ && !laid.empty()) {
          copy.file = writeCopy(source, &file, static_cast<int>(input), laid, outputs[input],
                                patches, copy.lines);
        }
      }
      if (patches_ != nullptr) {
        (*patches_)[input] = std::move(patches.patches);
        outcome_.written.push_back(outputs[input]);
      } else if (!dryRun_ && laid.empty()) {
        copy.file = writeCopy(source, nullptr, static_cast<int>(input), laid, outputs[input],
                              patches, copy.lines);
      }
      pending_.push_back(std::move(copy));
      // Whole copies wait unnamed, so that one flush to the disk serves many of them.
      const ReplacingFile* last = pending_.back().file.get();
      if (last == nullptr || !last->waitsUnseen() || pending_.size() >= kFlushedTogether) {
        placePending();
      }
    }
    placePending();
  }

  const PutOutcome& outcome() const { return outcome_; }

 private:
  Say tense(Say done, Say wouldBe) const { return conditional_ ? wouldBe : done; }

  void sayOpenFailure(const std::string& path, int error) {
    sayLine(messages_, fill(Say::kClosingOpenFailed, language_,
                            {printableForMessage(path), systemReason(error, language_)}));
  }

  void sayChanged(const std::string& input, const std::string& output) {
    sayLine(messages_, fill(Say::kPutInputChanged, language_,
                            {printableForMessage(input), printableForMessage(output)}));
    outcome_.outputFailed = true;
  }

  // Every input is opened, and must be a regular file no larger than the walk reaches, before
  // anything is written; the last image of each id wins, as it does for tavik.
  bool findTargets(const std::vector<std::string>& inputs,
                   std::vector<std::unique_ptr<InputFile>>& held, Target* targets) {
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      held[input] = std::make_unique<InputFile>();
      InputFile& source = *held[input];
      if (!openInput(source, inputs[input], kPutOption, messages_, language_)) {
        outcome_.openFailed = true;
        return false;
      }
      D88File file;
      if (!file.adopt(source.stream())) {
        sayOpenFailure(inputs[input], file.openError());
        outcome_.openFailed = true;
        return false;
      }
      // Every image goes into the assembly, which keeps the bytes it chose: a file is put back
      // when it differs from what tavik cuts from all the inputs, into the last image of its disk.
      for (int image = 0; image < file.imageCount(); ++image) {
        const int id = readDiskId(file, image, buffer_.get());
        D88SectorSource sectors(file);
        assembly_->addImage(sectors, {static_cast<int>(input), image}, id);
      }
      if (input >= kInputsKeptOpen) source.close();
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
    for (int id = 0; id < kDiskCount; ++id) {
      int index = firstFileOfDisk(id);
      for (const FileCut& cut : planFor(id)) {
        LocalFile& local = local_[index++];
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
    for (auto& disk : runs_) {
      for (std::vector<PlannedSector>& sectors : disk) sectors.clear();
    }
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input == static_cast<int>(input) &&
          !mapSectors(file, id, targets[id].image)) {
        *changed = true;
        return false;
      }
    }
    std::vector<FilePut> files[kDiskCount];
    std::vector<SectorWrite> writes;
    // Of each write: the disk id, the file among the disk's, and the planned sector.
    struct Writer {
      int id;
      std::size_t file;
      const PlannedSector* sector;
    };
    std::vector<Writer> writer;
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      if (readDiskId(file, targets[id].image, buffer_.get()) != id) {
        *changed = true;
        return false;
      }
      int index = 0;
      for (const FileCut& cut : planFor(id)) {
        FilePut put = judgeFile(cut, firstFileOfDisk(id) + index, runs_[id][index]);
        ++index;
        if (put.verdict == Verdict::kPut) {
          for (const FileWrite& write : put.writes) {
            const SectorHeader& header = write.sector->header;
            writes.push_back({targets[id].image, header,
                              static_cast<std::int64_t>(write.patch.bytes.size()),
                              write.patch.offset - header.dataOffset});
            writer.push_back({id, files[id].size(), write.sector});
          }
        }
        files[id].push_back(std::move(put));
      }
    }
    // Every byte that would be written, checked against every header and sector of the file
    // before any is: a file whose bytes would land elsewhere is refused whole.
    const std::vector<WriteCheck> checks = checkSectorWrites(file, writes);
    for (std::size_t w = 0; w < writes.size(); ++w) {
      if (checks[w].clash == WriteClash::kNone) continue;
      FilePut& put = files[writer[w].id][writer[w].file];
      if (put.verdict != Verdict::kPut) continue;
      put.verdict = Verdict::kRefused;
      put.line = meetsLine(put.cut, *writer[w].sector, writes[w], checks[w]);
    }
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      layTracks(file, id, {static_cast<int>(input), targets[id].image}, files[id], laid);
    }
    std::sort(laid.begin(), laid.end(), [](const LaidImage& a, const LaidImage& b) {
      return a.repair.target.image < b.repair.target.image;
    });
    bool anyRefused = false;
    for (int id = 0; id < kDiskCount; ++id) {
      if (targets[id].input != static_cast<int>(input)) continue;
      std::vector<std::string> diskLines;
      bool takesFiles = false;
      for (FilePut& put : files[id]) {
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
            diskLines.insert(diskLines.end(), put.laidLines.begin(), put.laidLines.end());
            for (FileWrite& write : put.writes) {
              patches.patches.push_back(std::move(write.patch));
              patches.images.push_back(targets[id].image);
              patches.tracks.push_back(write.sector->at.track);
            }
            break;
          case Verdict::kRefused:
            ++outcome_.refused;
            outcome_.refusedNames.push_back(name);
            anyRefused = true;
            break;
        }
        if (!put.line.empty()) diskLines.push_back(put.line);
      }
      if (!takesFiles && diskLines.empty()) continue;
      lines.push_back(fill(tense(Say::kPutDisk, Say::kPutDryDisk), language_,
                           {diskTitle(id, language_),
                            fill(Say::kImageOfFile, language_,
                                 {number(targets[id].image), printableForMessage(shown)})}));
      lines.insert(lines.end(), diskLines.begin(), diskLines.end());
    }
    return anyRefused;
  }

  // Lays anew, in the target image, the tracks of the sectors missing or short there that files
  // put back need: each such sector takes the file's bytes (after a shorter file's end those the
  // cut gives), status 0x00 and no deleted mark; a missing one is added with the plan's C, H, R,
  // N. The files' other writes in those tracks go into the laid sectors. The laid image, with the
  // file's other bytes in it, must cut back to every file put back into it, each sector written
  // whole and unflagged; otherwise, or when the track cannot be laid, the files that need it are
  // refused.
  void layTracks(D88File& file, int id, ImagePlace target, std::vector<FilePut>& puts,
                 std::vector<LaidImage>& laidImages) {
    bool any = false;
    for (const FilePut& put : puts) any |= put.verdict == Verdict::kPut && !put.laid.empty();
    if (!any) return;
    const auto refuse = [&puts] {
      for (FilePut& put : puts) {
        if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
        put.verdict = Verdict::kRefused;
        put.shortened = false;
        put.line = put.refusal;
        put.laidLines.clear();
      }
    };
    if (!file.selectImage(target.image)) return refuse();
    std::map<int, std::vector<LaidSector>> tracks;
    std::map<int, std::vector<SectorHeader>> headers;
    const auto trackOf = [&](int track) -> std::vector<LaidSector>* {
      const auto [at, isNew] = tracks.try_emplace(track);
      if (isNew) {
        std::vector<SectorHeader>& found = headers[track];
        found.resize(static_cast<std::size_t>(std::max(0, file.listSectors(track, nullptr, 0))));
        found.resize(static_cast<std::size_t>(std::max(
            0, std::min(file.listSectors(track, found.data(), static_cast<int>(found.size())),
                        static_cast<int>(found.size())))));
        // A count of 0 ends the track, as readTrack takes it.
        found.erase(
            std::find_if(found.begin(), found.end(),
                         [](const SectorHeader& header) { return header.sectorCount == 0; }),
            found.end());
        if (readTrack(file, track, &at->second) != Laying::kLaid ||
            at->second.size() != found.size()) {
          return nullptr;
        }
      }
      return &at->second;
    };
    for (const FilePut& put : puts) {
      if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
      for (const auto& [sector, data] : put.laid) {
        std::vector<LaidSector>* sectors = trackOf(sector->at.track);
        if (sectors == nullptr) return refuse();
        std::vector<SectorHeader>& found = headers[sector->at.track];
        const int index = sector->found ? holding(found, sector->header.dataOffset) : -1;
        if (index >= 0) {
          LaidSector& resized = (*sectors)[static_cast<std::size_t>(index)];
          resized.data = data;
          resized.header[kSectorDeletedOffset] = 0;
          resized.header[kSectorStatusOffset] = 0;
        } else {
          const int density =
              sectors->empty() ? kDoubleDensity : sectors->front().header[kSectorDensityOffset];
          sectors->push_back(
              newSector(sector->at.c, sector->at.h, sector->at.r, put.cut.n, density, 0, 0, data));
          found.push_back({});
          found.back().dataOffset = -1;
        }
      }
    }
    // The other writes of files put back: into the laid sectors where their track is laid.
    std::vector<std::vector<bool>> inLaid(puts.size());
    for (std::size_t f = 0; f < puts.size(); ++f) {
      FilePut& put = puts[f];
      if (put.verdict != Verdict::kPut) continue;
      inLaid[f].assign(put.writes.size(), false);
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        const FileWrite& write = put.writes[i];
        const auto track = tracks.find(write.sector->at.track);
        if (track == tracks.end()) continue;
        const Patch& patch = write.patch;
        const int index = holding(headers[track->first], write.sector->header.dataOffset);
        if (index < 0) return refuse();
        const SectorHeader& header = headers[track->first][static_cast<std::size_t>(index)];
        LaidSector& laidSector = track->second[static_cast<std::size_t>(index)];
        if (write.flags) {
          laidSector.header[kSectorDeletedOffset] = 0;
          laidSector.header[kSectorStatusOffset] = 0;
          inLaid[f][i] = true;
          continue;
        }
        std::vector<std::uint8_t>& data = laidSector.data;
        const std::int64_t at = patch.offset - header.dataOffset;
        if (at + static_cast<std::int64_t>(patch.bytes.size()) >
            static_cast<std::int64_t>(data.size())) {
          return refuse();
        }
        std::copy(patch.bytes.begin(), patch.bytes.end(), data.begin() + at);
        inLaid[f][i] = true;
      }
    }
    LaidImage laid;
    laid.repair.target = target;
    for (auto& [track, sectors] : tracks) laid.repair.tracks.push_back({track, std::move(sectors)});
    std::vector<std::uint8_t> bytes;
    if (layImage(file, target.image, laid.repair.tracks, &bytes) != Laying::kLaid) {
      return refuse();
    }
    const std::int64_t start = file.imageOffset(target.image);
    laid.grown = static_cast<std::int64_t>(bytes.size()) - file.diskSize();
    for (int track = 0; track < kTrackCount; ++track) {
      if (!file.hasTrack(track) || tracks.count(track) != 0) continue;
      laid.moved[track] = readLe32(bytes.data() + kTrackTableOffset + kTrackEntrySize * track) -
                          (file.trackOffset(track) - start);
    }
    for (std::size_t f = 0; f < puts.size(); ++f) {
      const FilePut& put = puts[f];
      if (put.verdict != Verdict::kPut) continue;
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        if (inLaid[f][i]) continue;
        const Patch& patch = put.writes[i].patch;
        const std::int64_t at = patch.offset - start + laid.moved[put.writes[i].sector->at.track];
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + at);
      }
    }
    if (!cutsBack(id, puts, bytes)) return refuse();
    for (std::size_t f = 0; f < puts.size(); ++f) {
      FilePut& put = puts[f];
      if (put.verdict != Verdict::kPut) continue;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        if (inLaid[f][i]) continue;
        if (kept != i) put.writes[kept] = std::move(put.writes[i]);
        ++kept;
      }
      put.writes.resize(kept);
    }
    laidImages.push_back(std::move(laid));
  }

  // True when the laid bytes of a target image, read again on their own from a temporary file,
  // give every file put back into it, each sector it wrote whole and unflagged.
  bool cutsBack(int id, const std::vector<FilePut>& puts, const std::vector<std::uint8_t>& bytes) {
    std::FILE* temporary = std::tmpfile();
    if (temporary == nullptr) return false;
    D88File check;
    if (std::fwrite(bytes.data(), 1, bytes.size(), temporary) != bytes.size() ||
        std::fflush(temporary) != 0) {
      std::fclose(temporary);
      return false;
    }
    if (!check.adopt(temporary) || check.imageCount() != 1 ||
        readDiskId(check, 0, buffer_.get()) != id) {
      return false;
    }
    auto again = std::make_unique<SetAssembly>();
    D88SectorSource source(check);
    again->addImage(source, {0, 0}, id);
    again->settleAll();
    const int first = firstFileOfDisk(id);
    for (std::size_t f = 0; f < puts.size(); ++f) {
      if (puts[f].verdict != Verdict::kPut) continue;
      const int index = first + static_cast<int>(f);
      const AssembledFile& cut = again->file(index);
      const std::vector<std::uint8_t>& wanted = puts[f].bytes;
      if (!cut.written() || !std::equal(wanted.begin(), wanted.end(), again->bytesOf(index))) {
        return false;
      }
      for (const int k : puts[f].sectorsWritten) {
        if (cut.chosen[k].state != CopyState::kWhole) return false;
      }
    }
    return true;
  }

  std::string meetsLine(const FileCut& cut, const PlannedSector& sector, const SectorWrite& write,
                        const WriteCheck& check) {
    std::string what;
    const SectorHeader& met = check.met;
    switch (check.clash) {
      case WriteClash::kNone:
        break;
      case WriteClash::kPastSectorData:
        what = fill(Say::kMeetsPastSectorData, language_,
                    {counted(write.sector.dataSize, Say::kByte, Say::kBytes, language_)});
        break;
      case WriteClash::kPastDiskSize:
        what = fill(Say::kMeetsPastDiskSize, language_, {number(check.image)});
        break;
      case WriteClash::kPastFileEnd:
        what = fill(Say::kMeetsPastFileEnd, language_);
        break;
      case WriteClash::kImageHeader:
        what = fill(Say::kMeetsImageHeader, language_, {number(check.image)});
        break;
      case WriteClash::kSectorHeader:
      case WriteClash::kSectorData:
        what = fill(check.clash == WriteClash::kSectorHeader ? Say::kMeetsSectorHeader
                                                             : Say::kMeetsSectorData,
                    language_,
                    {number(check.track), number(met.c), number(met.h), number(met.r),
                     number(met.n), number(check.image)});
        break;
    }
    const RunPosition& at = sector.at;
    return fill(tense(Say::kPutSectorMeets, Say::kPutDrySectorMeets), language_,
                {cut.name, number(at.track), number(at.c), number(at.h), number(at.r),
                 number(cut.n), what});
  }

  // Where every planned sector of a target image stands, walked once as tavik's read walks it.
  // A file is then put back only into bytes that no other planned sector reads: in a crafted
  // image a track can start inside another's sector, and two runs share bytes. False when the
  // image no longer reads as the disk.
  bool mapSectors(D88File& file, int diskId, int image) {
    if (readDiskId(file, image, buffer_.get()) != diskId) return false;
    std::vector<std::uint8_t> scratch;
    int index = 0;
    for (const FileCut& cut : planFor(diskId)) {
      std::vector<PlannedSector>& sectors = runs_[diskId][index++];
      const int sectorSize = 128 << cut.n;
      scratch.resize(static_cast<std::size_t>(sectorSize));
      for (int k = 0; k < plannedSectorCount(cut); ++k) {
        const SectorInPlan planned = plannedSector(cut, k);
        const RunPosition& at = planned.at;
        PlannedSector sector;
        sector.index = k;
        sector.at = at;
        sector.needed = planned.needed;
        if (file.findSector(at.track, at.c, at.h, at.r, cut.n, &sector.header)) {
          sector.found = true;
          sector.bytes = file.readSectorData(sector.header, scratch.data(), sector.needed);
        }
        sectors.push_back(sector);
      }
    }
    return true;
  }

  // True when another planned sector of the input's target images reads bytes of this one.
  bool shared(const PlannedSector& sector) const {
    const std::int64_t start = sector.header.dataOffset;
    for (const auto& disk : runs_) {
      for (const std::vector<PlannedSector>& sectors : disk) {
        for (const PlannedSector& other : sectors) {
          if (&other != &sector && other.found && other.header.dataOffset < start + sector.bytes &&
              start < other.header.dataOffset + other.bytes) {
            return true;
          }
        }
      }
    }
    return false;
  }

  // The verdict on one file, as far as its own sectors tell: the check of every byte against the
  // rest of the file comes after. sectors: the file's planned sectors, as mapSectors found them.
  FilePut judgeFile(const FileCut& cut, int setIndex, const std::vector<PlannedSector>& sectors) {
    FilePut put;
    put.cut = cut;
    const LocalFile& local = local_[setIndex];
    switch (local.read) {
      case LocalRead::kAbsent:
        put.verdict = Verdict::kAbsent;
        return put;
      case LocalRead::kNotRegular:
        put.verdict = Verdict::kRefused;
        put.line = fill(tense(Say::kPutNotRegular, Say::kPutDryNotRegular), language_,
                        {cut.name, nodeKindWords(local.kind, language_)});
        return put;
      case LocalRead::kFailed:
        put.verdict = Verdict::kRefused;
        put.line =
            fill(Say::kPutCannotRead, language_, {cut.name, systemReason(local.error, language_)});
        return put;
      case LocalRead::kRead:
        break;
    }
    put.verdict = Verdict::kRefused;
    const std::int64_t size = local.size;
    const std::string planned = counted(cut.size, Say::kByte, Say::kBytes, language_);
    const std::string has = counted(size, Say::kByte, Say::kBytes, language_);
    if (size > cut.size) {
      put.line =
          fill(tense(Say::kPutLonger, Say::kPutDryLonger), language_, {cut.name, has, planned});
      return put;
    }
    // What tavik would cut from all the inputs: a file that is just that is left as it is.
    const std::uint8_t* current = assembly_->bytesOf(setIndex);
    if (size == cut.size && std::equal(local.bytes.begin(), local.bytes.end(), current)) {
      put.verdict = Verdict::kUnchanged;
      return put;
    }
    // Every planned sector is written: the folder's bytes, past a shorter file's end what the cut
    // gives now, unflagged, so that the image the set takes last gives the file whatever the
    // other copies hold. Each must stand whole in the image, and be the file's alone.
    put.bytes.assign(current, current + cut.size);
    std::copy(local.bytes.begin(), local.bytes.end(), put.bytes.begin());
    std::int64_t done = 0;
    for (const PlannedSector& sector : sectors) {
      const std::int64_t start = done;
      done += sector.needed;
      // Past a shorter file's end a sector that no copy holds stays missing, as the cut gives it.
      if (!sector.found && start >= size && !assembly_->anyCopyHolds(setIndex, sector.index)) {
        continue;
      }
      std::vector<std::uint8_t> data(put.bytes.begin() + start,
                                     put.bytes.begin() + start + sector.needed);
      put.sectorsWritten.push_back(sector.index);
      const std::string track = number(sector.at.track), c = number(sector.at.c),
                        h = number(sector.at.h), r = number(sector.at.r), n = number(cut.n);
      std::string refusal;
      if (!sector.found) {
        refusal = fill(tense(Say::kPutSectorMissing, Say::kPutDrySectorMissing), language_,
                       {cut.name, track, c, h, r, n});
      } else if (sector.bytes < sector.needed) {
        refusal = fill(tense(Say::kPutSectorShort, Say::kPutDrySectorShort), language_,
                       {cut.name, track, c, h, r, n, number(sector.bytes), number(sector.needed)});
      }
      if (sector.found && shared(sector)) {
        put.line = fill(tense(Say::kPutSectorShared, Say::kPutDrySectorShared), language_,
                        {cut.name, track, c, h, r, n});
        return put;
      }
      if (!refusal.empty()) {
        // The page changes bytes in place only: a sector that is not there whole is refused,
        // with the way to put it back all the same.
        if (patches_ != nullptr) {
          put.line = fill(Say::kPagePutLaidByTavik, language_, {refusal});
          return put;
        }
        // The track is laid anew with the whole sector, once every check has passed.
        if (put.refusal.empty()) put.refusal = refusal;
        put.laid.push_back({&sector, std::move(data)});
        put.laidLines.push_back(fill(tense(Say::kPutSectorLaid, Say::kPutDrySectorLaid), language_,
                                     {cut.name, track, c, h, r, n}));
        continue;
      }
      put.writes.push_back({{sector.header.dataOffset, std::move(data)}, &sector, false});
      if (isFlagged(sector.header)) {
        static_assert(kSectorStatusOffset == kSectorDeletedOffset + 1, "mark and status adjoin");
        put.writes.push_back({{sector.header.dataOffset - kSectorHeaderSize + kSectorDeletedOffset,
                               std::vector<std::uint8_t>(2, 0)},
                              &sector,
                              true});
      }
    }
    put.verdict = Verdict::kPut;
    if (size < cut.size) {
      put.shortened = true;
      put.line =
          fill(tense(Say::kPutShorter, Say::kPutDryShorter), language_, {cut.name, has, planned});
    }
    return put;
  }

  // The input's bytes, then the patches over them, into a file that takes the output's place
  // at placePending; null when it cannot be written, the reason among lines.
  // With images laid anew, file is the input read as D88 and laid their tracks, sorted by image.
  std::unique_ptr<ReplacingFile> writeCopy(const InputFile& source, D88File* file, int input,
                                           const std::vector<LaidImage>& laid,
                                           const std::string& output, const PlacedPatches& patches,
                                           std::vector<std::string>& lines) {
    const std::string shown = printableForMessage(output);
    auto out = std::make_unique<ReplacingFile>();
    int error = 0;
    if (!out->open(output, &error)) {
      lines.push_back(
          fill(Say::kClosingCannotCreate, language_, {shown, systemReason(error, language_)}));
      outcome_.outputFailed = true;
      return nullptr;
    }
    bool written = false;
    if (laid.empty()) {
      written = out->copyFrom(source, &error);
    } else {
      RepairPlan plan;
      for (const LaidImage& image : laid) plan.images.push_back(image.repair);
      Laying laying = Laying::kLaid;
      const RepairWrite copied = writeRepaired(
          *file, input, plan,
          [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
            return out->writeAt(offset, bytes, size, &error);
          },
          &laying);
      if (copied == RepairWrite::kCannotRead || copied == RepairWrite::kCannotLay) error = EIO;
      written = copied == RepairWrite::kWritten;
    }
    for (std::size_t i = 0; written && i < patches.patches.size(); ++i) {
      const Patch& patch = patches.patches[i];
      written = out->writeAt(inCopy(laid, patches.images[i], patches.tracks[i], patch.offset),
                             patch.bytes.data(), patch.bytes.size(), &error);
    }
    if (!written) {
      lines.push_back(
          fill(Say::kClosingCannotWrite, language_, {shown, systemReason(error, language_)}));
      outcome_.outputFailed = true;
      return nullptr;
    }
    return out;
  }

  // Each waiting copy takes its output's place, in the order of the inputs, when its input is
  // still the file that was read, unchanged; then what was said of it is said.
  void placePending() {
    std::vector<ReplacingFile*> files;
    for (Pending& copy : pending_) {
      if (copy.file != nullptr) files.push_back(copy.file.get());
    }
    ReplacingFile::flushTogether(files);
    for (Pending& copy : pending_) {
      const std::string shown = printableForMessage(copy.output);
      bool placed = dryRun_ || patches_ != nullptr;
      int error = 0;
      bool renameFailed = false;
      if (copy.file == nullptr) {
        // Said among its lines.
      } else if (!copy.input->unchanged(&error)) {
        copy.lines.push_back(fill(Say::kPutInputChanged, language_,
                                  {printableForMessage(copy.input->path()), shown}));
        outcome_.outputFailed = true;
      } else if (copy.file->commit(&error, &renameFailed)) {
        outcome_.written.push_back(copy.output);
        placed = true;
      } else {
        copy.lines.push_back(fill(renameFailed ? Say::kPutCannotRename : Say::kClosingCannotWrite,
                                  language_, {shown, systemReason(error, language_)}));
        outcome_.outputFailed = true;
      }
      copy.file.reset();
      copy.input->close();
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
  bool conditional_;
  std::vector<std::vector<Patch>>* patches_;
  std::FILE* messages_;
  Language language_;
  const std::vector<std::string>& shownNames_;
  // The files of the set in the folder, in the order of the set.
  LocalFile local_[kSetFileCount];
  // The planned sectors of the input's target images, by disk id and file of the plan: only the
  // disks whose target is this input are filled.
  std::vector<PlannedSector> runs_[kDiskCount][kMaxPlanFiles];
  std::unique_ptr<std::uint8_t[]> buffer_;
  // Every image of every input, and the files that tavik cuts from them.
  std::unique_ptr<SetAssembly> assembly_;
  // Copies written whole and waiting to take their outputs' places, with what is said of them.
  struct Pending {
    InputFile* input = nullptr;
    std::string output;
    std::unique_ptr<ReplacingFile> file;
    std::vector<std::string> lines;
    bool anyRefused = false;
  };
  std::vector<Pending> pending_;
  PutOutcome outcome_;
};

}  // namespace

bool openInput(InputFile& source, const std::string& path, const char* mode, std::FILE* messages,
               Language language) {
  const std::string shown = printableForMessage(path);
  switch (source.open(path, kMaxWalkedBytes)) {
    case InputFile::Opened::kOpen:
      return true;
    case InputFile::Opened::kFailed:
      sayLine(messages, fill(Say::kClosingOpenFailed, language,
                             {shown, systemReason(source.error(), language)}));
      return false;
    case InputFile::Opened::kNotRegular:
      sayLine(messages, fill(Say::kPutInputNotRegular, language,
                             {shown, nodeKindWords(source.kind(), language), mode}));
      return false;
    case InputFile::Opened::kTooLarge:
      sayLine(messages,
              fill(Say::kPutInputTooLarge, language,
                   {shown, counted(source.identity().size, Say::kByte, Say::kBytes, language),
                    counted(kMaxWalkedBytes, Say::kByte, Say::kBytes, language)}));
      return false;
  }
  return false;
}

std::string nodeKindWords(NodeKind kind, Language language) {
  switch (kind) {
    case NodeKind::kLink:
      return fill(Say::kKindLink, language);
    case NodeKind::kFifo:
      return fill(Say::kKindFifo, language);
    case NodeKind::kSocket:
      return fill(Say::kKindSocket, language);
    case NodeKind::kDevice:
      return fill(Say::kKindDevice, language);
    case NodeKind::kFolder:
      return fill(Say::kKindFolder, language);
    default:
      return fill(Say::kKindOther, language);
  }
}

PutOutcome putBack(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   bool dryRun, std::FILE* messages, Language language,
                   const std::vector<std::string>& shownNames,
                   std::vector<std::vector<PutPatch>>* patches, bool conditional) {
  PutRun run(dryRun, conditional, messages, language, shownNames, patches);
  run.run(inputs, outputs);
  return run.outcome();
}
