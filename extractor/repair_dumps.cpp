/*
 * Makes one D88 file out of flux dumps, with one image for each disk found, in order of disk id.
 * DumpRun first reads every dump into one assembly and settles it. Then, disk by disk, writeDump
 * turns the last dump into an image with the chosen copies in it, and writeDisk lays in those it
 * lacks and appends the result to one buffer in memory. repairDumps creates the output only after
 * every disk has gone through, and lets it take its place only once the written file, read back,
 * cuts as the assembly chose.
 */
#include "repair_dumps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include "catalogue.h"
#include "commit.h"
#include "console.h"
#include "copy_check.h"
#include "d88_file.h"
#include "d88_from_flux.h"
#include "exit_status.h"
#include "flux_image.h"
#include "flux_sector_source.h"
#include "messages.h"
#include "put_files.h"
#include "repair.h"
#include "set_assembly.h"
#include "summary.h"
#include "text.h"

namespace {

// A planned sector of a disk by its track and ID, as the dump's writer meets it.
using SectorKey = std::tuple<int, int, int, int>;
struct PlannedAt {
  int fileIndex = 0;
  int sector = 0;
};

// N is no part of the key: writeDump compares it itself. Should two planned sectors share a key,
// the later one stands.
std::map<SectorKey, PlannedAt> plannedSectorsOf(const SetAssembly& assembly, int diskId) {
  std::map<SectorKey, PlannedAt> planned;
  const int first = firstFileOfDisk(diskId);
  for (int index = first; index < first + planFor(diskId).fileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    for (int k = 0; k < file.sectorCount; ++k) {
      const RunPosition at = plannedSector(file.cut, k).at;
      planned[{at.track, at.c, at.h, at.r}] = {index, k};
    }
  }
  return planned;
}

// dumps is held by reference and must outlive the run. assemble comes first: the methods that
// write need the settled assembly and the images it keeps.
struct DumpRun {
  DumpRun(const std::vector<DumpInput>& given, Language lang) : dumps(given), language(lang) {}
  const std::vector<DumpInput>& dumps;
  Language language;
  std::vector<std::unique_ptr<FluxImage>> images;
  SetAssembly assembly;

  std::string name(int input) const {
    return printableForMessage(baseName(dumps[static_cast<std::size_t>(input)].paths.front()));
  }

  // Every dump opened and assembled; false, said, when one cannot be opened.
  bool assemble() {
    for (std::size_t at = 0; at < dumps.size(); ++at) {
      auto image = std::make_unique<FluxImage>();
      if (!openDump(*image, dumps[at])) {
        writeOpenFailure(stderr, dumps[at].paths.front(), EINVAL, language);
        return false;
      }
      int id = -1;
      {
        std::uint8_t idSector[kIdSectorSize];
        FluxSectorSource source(*image);
        id = source.readDiskId(idSector);
        if (diskKindOf(id) == DiskKind::kNone) id = -1;
        if (id >= 0) assembly.addImage(source, {static_cast<int>(at), 0}, id);
      }
      if (id < 0) {
        sayLine(stderr, fill(Say::kCutNoDisk, language,
                             {printableForMessage(dumps[at].paths.front()),
                              fill(Say::kNoteDumpWithoutId, language)}));
      }
      // Kept also when the dump has no known disk id, so that images[i] stays dump i: writeDump
      // finds it by the target's input number.
      images.push_back(std::move(image));
    }
    // A copy can be chosen only once all dumps are in; the methods below read the chosen copies.
    assembly.settleAll();
    return true;
  }

  // The D88 image of disk diskId from its last dump with the chosen copies of the sectors it
  // holds, into *out.
  D88FromFluxResult writeDump(int diskId, std::vector<std::uint8_t>* out) {
    const ImagePlace target = assembly.lastImageOf(diskId);
    const std::map<SectorKey, PlannedAt> planned = plannedSectorsOf(assembly, diskId);
    D88FromFluxOptions options;
    options.name = baseName(dumps[static_cast<std::size_t>(target.input)].paths.front());
    options.override = [&](const FluxSectorAt& at, D88SectorOut* sector) {
      const auto found = planned.find({at.track, at.id.c, at.id.h, at.id.r});
      // A sector outside the plan stays as the dump gives it.
      if (found == planned.end()) return;
      const AssembledFile& file = assembly.file(found->second.fileIndex);
      const int k = found->second.sector;
      const SectorCopy& chosen = file.chosen[k];
      if (at.id.n != file.cut.n || chosen.state == CopyState::kMissing) return;
      // The dump's own bytes stand when the choice is the target's, but a voted copy is taken from
      // the assembly even when from names the target.
      if (chosen.from == target && !chosen.voted) return;
      const int needed = plannedSector(file.cut, k).needed;
      const auto size = static_cast<std::size_t>(std::max(chosen.dataSize, chosen.bytes));
      sector->present = true;
      // The sector may grow but never shrinks. With 128 bytes in the dump, a dataSize of 256 and
      // 200 bytes chosen and needed, it grows to 256, takes the 200 and ends in 56 zeros; one that
      // had 256 keeps its own last 56.
      if (sector->data.size() < size) sector->data.resize(size, 0);
      const std::uint8_t* bytes = assembly.bytesOf(found->second.fileIndex) + k * kPlanSectorBytes;
      std::copy(bytes, bytes + std::min(chosen.bytes, needed), sector->data.begin());
      // A negative status does not fit the sector's status byte, so kStatusNormal takes its place.
      sector->status = static_cast<std::uint8_t>(chosen.status < 0 ? kStatusNormal : chosen.status);
      sector->deleted = chosen.deleted;
    };
    return writeD88FromFlux(*images[static_cast<std::size_t>(target.input)], options, out);
  }

  // The image of disk diskId appended to *out: its last dump's, written by writeDump, with the
  // chosen copies of the sectors that dump lacks (a track read again alone, an ID not found)
  // laid in as --repair lays them into a D88 image; every sector taken from another dump is said.
  // False, said, when it cannot be.
  bool writeDisk(int diskId, std::vector<std::uint8_t>* out) {
    const ImagePlace target = assembly.lastImageOf(diskId);
    std::vector<std::uint8_t> image;
    if (writeDump(diskId, &image).refusal != D88FromFluxRefusal::kNone) return tooLarge(target);
    RepairPlan plan;
    D88File file;
    std::FILE* held = std::tmpfile();
    // Flushed so that a failed write shows here, and set back to the start for the reader.
    const bool stored = held != nullptr &&
                        std::fwrite(image.data(), 1, image.size(), held) == image.size() &&
                        std::fflush(held) == 0 && std::fseek(held, 0, SEEK_SET) == 0;
    if (!stored) {
      if (held != nullptr) std::fclose(held);
      sayLine(stderr, cannotLayLine(imageOf(target), Laying::kCannotRead, language));
      return false;
    }
    // The dump entered the assembly as image 0 and its image is the only one in this file, so the
    // target's place fits both. placeChosen goes by where a copy comes from, not by what writeDump
    // already put in: those sectors are planned too, get the same bytes again, and so are said
    // below.
    const Laying planned =
        file.adopt(held) ? planRepair(assembly, target.input, file, &plan) : Laying::kCannotRead;
    if (planned != Laying::kLaid) {
      sayLine(stderr, cannotLayLine(imageOf(target), planned, language));
      return false;
    }
    // No sector comes from another dump, so writeDump's image goes in as it is.
    if (plan.images.empty()) {
      out->insert(out->end(), image.begin(), image.end());
      return true;
    }
    const auto start = static_cast<std::int64_t>(out->size());
    // Checked before anything of this disk is appended; start counts in the images of the disks
    // before it.
    if (start + repairedSize(plan, target.input, file.fileSize()) > kMaxWalkedBytes) {
      return tooLarge(target);
    }
    // Each dump is added under one disk id, so the plan has no second image.
    for (const RepairedSector& sector : plan.images.front().sectors) {
      const AssembledFile& assembled = assembly.file(sector.fileIndex);
      const Say said = sector.kind == RepairKind::kAdd      ? Say::kRepairAdded
                       : sector.kind == RepairKind::kResize ? Say::kRepairResized
                                                            : Say::kRepairTaken;
      sayLine(stderr, fill(said, language,
                           {assembled.cut.name, std::to_string(sector.at.track),
                            std::to_string(sector.at.c), std::to_string(sector.at.h),
                            std::to_string(sector.at.r), imageOf(sector.from)}));
    }
    Laying laying = Laying::kLaid;
    const RepairWrite written = writeRepaired(
        file, target.input, plan,
        [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
          // offset counts from this image's start: 50 bytes at offset 200, with start at 1000,
          // need out to reach 1250. resize fills the stretches that writeRepaired leaves out with
          // zeros.
          const auto end = static_cast<std::size_t>(start + offset) + size;
          if (out->size() < end) out->resize(end, 0);
          std::copy(bytes, bytes + size, out->begin() + start + offset);
          return true;
        },
        &laying);
    if (written == RepairWrite::kWritten) return true;
    // Cuts off what was already appended, so that out ends with the disk before.
    out->resize(static_cast<std::size_t>(start));
    sayLine(stderr, cannotLayLine(imageOf(target), laying, language));
    return false;
  }

  std::string imageOf(ImagePlace place) const {
    return fill(Say::kImageOfFile, language, {std::to_string(place.image), name(place.input)});
  }
  bool tooLarge(ImagePlace target) const {
    sayLine(stderr, fill(Say::kRepairDumpTooLarge, language, {name(target.input)}));
    return false;
  }
};

// Says the sectors missing or short in every copy; true when there is none.
bool sayStillMissing(const SetAssembly& assembly, Language language) {
  const std::vector<std::string> lines = stillMissingLines(assembly, language);
  for (const std::string& line : lines) sayLine(stderr, line);
  return lines.empty();
}

}  // namespace

int repairDumps(const std::vector<DumpInput>& dumps, const std::string& output, bool dryRun,
                Language language) {
  const std::string shown = printableForMessage(output);
  // Opened before any input is read.
  const CopyFolder folder({output});
  DumpRun run(dumps, language);
  if (!run.assemble()) return kExitUsageOrOpen;
  // Every image is made, and the sectors it takes from other dumps said, also with dryRun.
  std::vector<int> disks;
  std::vector<std::uint8_t> bytes;
  for (int id = 0; id < kDiskCount; ++id) {
    if (run.assembly.imagesOf(id) == 0) continue;
    disks.push_back(id);
    sayLine(stderr, fill(dryRun ? Say::kRepairDumpDryDisk : Say::kRepairDumpDisk, language,
                         {diskTitle(id, language), run.name(run.assembly.lastImageOf(id).input)}));
    // A disk that fails ends the run here, before any output file is made.
    if (!run.writeDisk(id, &bytes)) return kExitIncomplete;
  }
  // sayStillMissing stands first so that it runs even when no disk was found.
  const bool whole = sayStillMissing(run.assembly, language) && !disks.empty();
  if (dryRun) {
    if (isTerminal(stderr)) sayLine(stderr, fill(Say::kPutDryRun, language));
    return whole ? kExitOk : kExitIncomplete;
  }
  if (disks.empty()) return kExitIncomplete;
  ReplacingFile out;
  int error = 0;
  if (!folder.make(out, output, &error)) {
    sayLine(stderr,
            fill(Say::kClosingCannotCreate, language, {shown, systemReason(error, language)}));
    return kExitIncomplete;
  }
  if (!out.writeAt(0, bytes.data(), bytes.size(), &error)) {
    sayLine(stderr,
            fill(Say::kClosingCannotWrite, language, {shown, systemReason(error, language)}));
    return kExitIncomplete;
  }
  D88File check;
  // The check reads the file and not the buffer, so that a write gone wrong shows before the
  // output's place is taken.
  if (!check.adopt(out.readBack(&error))) {
    sayLine(stderr, fill(Say::kClosingCannotWrite, language,
                         {shown, systemReason(check.openError(), language)}));
    return kExitIncomplete;
  }
  for (std::size_t image = 0; image < disks.size(); ++image) {
    // The images were appended in the order of disks, so disks[i] is image i of the file.
    if (!laidImageCutsAsChosen(run.assembly, disks[image], check, static_cast<int>(image))) {
      sayLine(stderr, fill(Say::kRepairCheckFailed, language));
      sayLine(stderr, fill(Say::kRepairWroteNothing, language));
      return kExitIncomplete;
    }
  }
  flushWaiting({&out});
  std::string why;
  CopyCommit commit(language);
  if (!commit.place(out, nullptr, output, &why)) {
    sayLine(stderr, why);
    return kExitIncomplete;
  }
  if (isTerminal(stderr)) sayLine(stderr, fill(Say::kPutWritten, language, {shown}));
  // The file is in place either way; sectors missing or short in every copy change only the exit
  // status.
  return whole ? kExitOk : kExitIncomplete;
}
