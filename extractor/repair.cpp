/*
 * Works in two steps: planRepair goes through the settled assembly and puts into each target's
 * tracks the chosen copies that come from other images, and writeRepaired later lays those tracks
 * while it writes the copy. The entries of RepairPlan carry the tracks and the growth from one
 * step to the other, so the input must stay the same between them. The copy is made front to back.
 * The last two functions turn failures and sectors still missing into message lines.
 */
#include "repair.h"

#include <algorithm>
#include <map>

#include "laying.h"

namespace {

// Bytes copied from the input at once.
constexpr int kCopyPiece = 64 * 1024;

bool sameId(const LaidSector& sector, const RunPosition& at, int n) {
  const SectorHeader header = SectorHeader::decode(sector.header, 0);
  return header.c == at.c && header.h == at.h && header.r == at.r && header.n == n;
}

// Bytes of the input looked at at once for a run of zeros that the copy leaves as a hole.
constexpr int kHoleBlock = 4096;

bool allZero(const std::uint8_t* bytes, int count) {
  return std::all_of(bytes, bytes + count, [](std::uint8_t byte) { return byte == 0; });
}

// Copies the input's bytes [from, to) to the copy's offset *at on. Blocks of zeros are not
// written: they stay holes in the copy, as the input's holes read as zeros. *written is where
// the bytes written end.
RepairWrite copyBytes(D88File& input, std::int64_t from, std::int64_t to, const RepairSink& write,
                      std::int64_t* at, std::int64_t* written) {
  std::vector<std::uint8_t> piece(kCopyPiece);
  while (from < to) {
    const int count = static_cast<int>(std::min<std::int64_t>(kCopyPiece, to - from));
    if (input.readBytes(from, piece.data(), count) != count) return RepairWrite::kCannotRead;
    for (int block = 0; block < count;) {
      // The run grows until a block of zeros or the end of the piece; the last block may be
      // shorter than kHoleBlock. With 4096 bytes of data and then zeros, end stops at 4096 and one
      // write covers bytes 0 to 4095.
      int end = block;
      while (end < count && !allZero(piece.data() + end, std::min(kHoleBlock, count - end))) {
        end += std::min(kHoleBlock, count - end);
      }
      if (end > block) {
        if (!write(*at + block, piece.data() + block, static_cast<std::size_t>(end - block))) {
          return RepairWrite::kCannotWrite;
        }
        *written = *at + end;
      }
      // The block that ended the run is known to be zeros, so it is stepped over without a second
      // look; min holds block at count when the run reached the end.
      block = std::min(count, end + kHoleBlock);
    }
    from += count;
    *at += count;
  }
  return RepairWrite::kWritten;
}

// Places in the target's tracks the chosen copy of every sector of file index that the target
// does not hold as chosen: the sector's bytes, status and mark, resized or added where the
// target's own copy is short or missing.
Laying placeChosen(const SetAssembly& assembly, int index, TrackLaying& laying, ImageRepair* repair,
                   RepairPlan* plan) {
  const AssembledFile& assembled = assembly.file(index);
  for (int k = 0; k < assembled.sectorCount; ++k) {
    const SectorCopy& chosen = assembled.chosen[k];
    if (chosen.state == CopyState::kMissing) {
      plan->stillMissing = true;
      continue;
    }
    if (chosen.from == repair->target) continue;
    const SectorCopy& own = assembly.latestCopy(index, k);
    const SectorInPlan planned = plannedSector(assembled.cut, k);
    Laying read = Laying::kLaid;
    std::vector<LaidSector>* sectors = laying.sectors(planned.at.track, &read);
    if (sectors == nullptr) return read;
    // Each sector has a slot of kPlanSectorBytes, so sector 3 starts at 3 * kPlanSectorBytes
    // however short the ones before it are. A copy that holds more than the run needs is cut to
    // what it needs.
    const std::uint8_t* bytes = assembly.bytesOf(index) + k * kPlanSectorBytes;
    const std::vector<std::uint8_t> data(bytes, bytes + std::min(chosen.bytes, planned.needed));
    const int deleted = chosen.deleted ? kDeletedDataMark : 0;
    const auto found = std::find_if(sectors->begin(), sectors->end(), [&](const LaidSector& s) {
      return sameId(s, planned.at, assembled.cut.n);
    });
    RepairedSector done;
    done.fileIndex = index;
    done.sector = k;
    done.at = planned.at;
    done.from = chosen.from;
    // The track's list has the last word: a sector whose ID is not in it is added whatever the
    // state of the target's copy, since setSector needs an entry to change.
    if (own.state == CopyState::kMissing || found == sectors->end()) {
      done.kind = RepairKind::kAdd;
      addSector(*sectors, planned.at, assembled.cut.n, data, deleted, chosen.status);
    } else {
      done.kind = own.state == CopyState::kShort ? RepairKind::kResize : RepairKind::kTake;
      setSector(*found, data, deleted, chosen.status);
    }
    repair->sectors.push_back(done);
  }
  return Laying::kLaid;
}

}  // namespace

Laying planRepair(const SetAssembly& assembly, const std::vector<D88File*>& files,
                  RepairPlan* plan) {
  for (std::size_t input = 0; input < files.size(); ++input) {
    const Laying planned = planRepair(assembly, static_cast<int>(input), *files[input], plan);
    if (planned != Laying::kLaid) return planned;
  }
  return Laying::kLaid;
}

Laying planRepair(const SetAssembly& assembly, int inputIndex, D88File& file, RepairPlan* plan) {
  for (int id = 0; id < kDiskCount; ++id) {
    // A disk found in inputs 0 and 2 is repaired only in the call for input 2, which holds its
    // last image.
    if (assembly.imagesOf(id) == 0 || assembly.lastImageOf(id).input != inputIndex) continue;
    const ImagePlace target = assembly.lastImageOf(id);
    // Set before the first step that can fail, so that every early return leaves the target named;
    // cleared once all disks are through.
    plan->failed = target;
    if (!file.selectImage(target.image)) return Laying::kCannotRead;
    ImageRepair repair;
    repair.target = target;
    TrackLaying laying(file);
    const int first = firstFileOfDisk(id);
    for (int index = first; index < first + planFor(id).fileCount; ++index) {
      const Laying placed = placeChosen(assembly, index, laying, &repair, plan);
      if (placed != Laying::kLaid) return placed;
    }
    repair.tracks = laying.take();
    // An image that takes no sector stays out of the plan, and writeRepaired copies it like any
    // other unchanged bytes.
    if (repair.sectors.empty()) continue;
    const Laying measured = measureLaying(file, target.image, repair.tracks, &repair.grown);
    if (measured != Laying::kLaid) return measured;
    plan->images.push_back(std::move(repair));
  }
  plan->failed = {};
  return Laying::kLaid;
}

std::int64_t repairedSize(const RepairPlan& plan, int inputIndex, std::int64_t inputSize) {
  std::int64_t size = inputSize;
  for (const ImageRepair& repair : plan.images) {
    if (repair.target.input == inputIndex) size += repair.grown;
  }
  return size;
}

RepairWrite writeRepaired(D88File& input, int inputIndex, const RepairPlan& plan,
                          const RepairSink& write, Laying* laying,
                          const RepairUnchanged* unchanged) {
  std::vector<const ImageRepair*> mine;
  for (const ImageRepair& repair : plan.images) {
    if (repair.target.input == inputIndex) mine.push_back(&repair);
  }
  // The plan follows the disk ids, but the copy is made front to back, so the images must come in
  // file order.
  std::sort(mine.begin(), mine.end(), [](const ImageRepair* a, const ImageRepair* b) {
    return a->target.image < b->target.image;
  });
  *laying = Laying::kLaid;
  std::int64_t from = 0;
  std::int64_t at = 0;
  std::int64_t written = 0;
  std::vector<std::uint8_t> laid;
  // The input's bytes [begin, end) as they are, at the copy's offset at on.
  const auto keep = [&](std::int64_t begin, std::int64_t end) {
    if (unchanged == nullptr) return copyBytes(input, begin, end, write, &at, &written);
    if (end > begin && !(*unchanged)(at, begin, end - begin)) return RepairWrite::kCannotWrite;
    at += std::max<std::int64_t>(0, end - begin);
    // The callback is told of zeros too, so no hole is left for the end of the copy to close.
    written = at;
    return RepairWrite::kWritten;
  };
  for (const ImageRepair* repair : mine) {
    *laying = layImage(input, repair->target.image, repair->tracks, &laid);
    // The image is laid before the bytes in front of it are copied, so when it cannot be laid,
    // neither is written.
    if (*laying != Laying::kLaid) return RepairWrite::kCannotLay;
    const std::int64_t start = input.imageOffset(repair->target.image);
    const RepairWrite before = keep(from, start);
    if (before != RepairWrite::kWritten) return before;
    if (!write(at, laid.data(), laid.size())) return RepairWrite::kCannotWrite;
    at += static_cast<std::int64_t>(laid.size());
    written = at;
    // Steps over the image's old bytes: a first image of 500 bytes at 1000, laid as 600, leaves
    // from at 1500 and at at 1600.
    from = start + input.diskSize();
  }
  const RepairWrite rest = keep(from, input.fileSize());
  if (rest != RepairWrite::kWritten) return rest;
  // The copy's last byte, a zero that a hole left out, makes its size.
  const std::uint8_t zero = 0;
  // A copy of 8192 bytes whose second half is zeros has written at 4096 and gets its byte at 8191;
  // an empty copy has both at 0 and gets none.
  if (written < at && !write(at - 1, &zero, 1)) return RepairWrite::kCannotWrite;
  return RepairWrite::kWritten;
}

std::string cannotLayLine(const std::string& image, Laying laying, Language language) {
  Say why = Say::kRepairCannotReadImage;
  switch (laying) {
    case Laying::kSharedBytes:
      why = Say::kRepairSharedBytes;
      break;
    case Laying::kTooLarge:
      why = Say::kRepairTooLarge;
      break;
    // kLaid comes here when writeRepaired fails to read or write, which can leave *laying at
    // kLaid; the line then says that the image cannot be read.
    case Laying::kCannotRead:
    case Laying::kLaid:
      break;
  }
  return fill(Say::kRepairCannotImage, language, {image, fill(why, language)});
}

std::vector<std::string> stillMissingLines(const SetAssembly& assembly, Language language) {
  std::vector<std::string> lines;
  for (int index = 0; index < kSetFileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    // Goes by the chosen copies alone, so it needs no plan; a file whose written() is false adds
    // no line.
    for (int k = 0; file.written() && k < file.sectorCount; ++k) {
      const CopyState state = file.chosen[k].state;
      if (state != CopyState::kMissing && state != CopyState::kShort) continue;
      const RunPosition at = plannedSector(file.cut, k).at;
      lines.push_back(
          fill(state == CopyState::kMissing ? Say::kRepairStillMissing : Say::kRepairStillShort,
               language,
               {file.cut.name, std::to_string(at.track), std::to_string(at.c), std::to_string(at.h),
                std::to_string(at.r), ""}));
    }
  }
  return lines;
}
