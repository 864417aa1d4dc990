#include "repair_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "catalogue.h"
#include "commit.h"
#include "console.h"
#include "copy_check.h"
#include "d88_file.h"
#include "d88_sector_source.h"
#include "exit_status.h"
#include "input_set.h"
#include "messages.h"
#include "paths.h"
#include "put_files.h"
#include "repair.h"
#include "set_assembly.h"
#include "text.h"

namespace {

std::string imageName(const std::vector<std::string>& inputs, ImagePlace place, Language language) {
  return fill(Say::kImageOfFile, language,
              {std::to_string(place.image),
               printableForMessage(baseName(inputs[static_cast<std::size_t>(place.input)]))});
}

std::string sectorLine(Say sentence, const AssembledFile& file, const RunPosition& at,
                       const std::string& from, Language language) {
  return fill(sentence, language,
              {file.cut.name, std::to_string(at.track), std::to_string(at.c), std::to_string(at.h),
               std::to_string(at.r), from});
}

Say kindSentence(RepairKind kind) {
  switch (kind) {
    case RepairKind::kAdd:
      return Say::kRepairAdded;
    case RepairKind::kResize:
      return Say::kRepairResized;
    case RepairKind::kTake:
      break;
  }
  return Say::kRepairTaken;
}

// One run of --repair: the inputs, their assembly, and the plan of what each target takes.
struct RepairRun {
  RepairRun(const std::vector<std::string>& in, const std::vector<std::string>& out, Language lang,
            std::vector<std::vector<RepairPart>>* laidParts)
      : inputs(in),
        outputs(out),
        language(lang),
        parts(laidParts),
        folder(out),
        held(in, InputSet::Use::kCopy, kRepairOption, stderr, lang) {}
  const std::vector<std::string>& inputs;
  const std::vector<std::string>& outputs;
  Language language;
  // Given, each copy is written as its laid images and told as parts.
  std::vector<std::vector<RepairPart>>* parts;
  // Opened before any input is read.
  CopyFolder folder;
  InputSet held;
  SetAssembly assembly;
  RepairPlan plan;
  // Inputs gone or changed since the assembly read them: said once, their copies not written.
  std::vector<bool> gone;

  bool laysImages(std::size_t input) const {
    return std::any_of(plan.images.begin(), plan.images.end(), [input](const ImageRepair& repair) {
      return repair.target.input == static_cast<int>(input);
    });
  }
  void sayChanged(std::size_t input) const {
    sayLine(stderr,
            fill(Say::kPutInputChanged, language,
                 {printableForMessage(inputs[input]), printableForMessage(outputs[input])}));
  }
  void sayCannotLay(ImagePlace target, Laying laying) const {
    sayLine(stderr, cannotLayLine(imageName(inputs, target, language), laying, language));
  }
};

// Every input opened and every image assembled; false when an input cannot be opened.
bool assembleAll(RepairRun& run) {
  std::size_t input = 0;
  const auto seen = [&run, &input](D88File& file, int image, int id) {
    D88SectorSource sectors(file);
    run.assembly.addImage(sectors, {static_cast<int>(input), image}, id);
  };
  for (; input < run.inputs.size(); ++input) {
    if (!run.held.openFirst(input, seen)) return false;
  }
  run.assembly.settleAll();
  run.gone.assign(run.inputs.size(), false);
  return true;
}

// An input opened again at its turn; null when it is gone or changed, which is said once.
D88File* reopened(RepairRun& run, std::size_t input) {
  if (run.gone[input]) return nullptr;
  D88File* file = run.held.reopen(input);
  if (file == nullptr) {
    run.sayChanged(input);
    run.gone[input] = true;
  }
  return file;
}

// Every repair planned, and every copy's size known, before anything is written: a target that
// cannot be laid, or a copy past what a D88 file can hold, leaves OUT as it was. False, said,
// when one cannot.
bool planAll(RepairRun& run) {
  for (std::size_t input = 0; input < run.inputs.size(); ++input) {
    D88File* file = reopened(run, input);
    if (file == nullptr) return false;
    const Laying planned = planRepair(run.assembly, static_cast<int>(input), *file, &run.plan);
    run.held.release(input);
    if (planned != Laying::kLaid) {
      run.sayCannotLay(run.plan.failed, planned);
      return false;
    }
    const std::int64_t size =
        repairedSize(run.plan, static_cast<int>(input), run.held.source(input).identity().size);
    if (size > kMaxWalkedBytes) {
      sayLine(stderr, fill(Say::kRepairPastD88Size, run.language,
                           {printableForMessage(run.inputs[input]), std::to_string(size),
                            std::to_string(kMaxWalkedBytes)}));
      return false;
    }
  }
  return true;
}

// What each target takes, disk by disk; then what stays missing or short in every copy. True
// when the repaired images are whole.
bool sayPlan(const RepairRun& run, bool dryRun) {
  const Language language = run.language;
  for (const ImageRepair& repair : run.plan.images) {
    const int diskId = run.assembly.file(repair.sectors.front().fileIndex).diskId;
    sayLine(stderr,
            fill(dryRun ? Say::kRepairDryDisk : Say::kRepairDisk, language,
                 {diskTitle(diskId, language), imageName(run.inputs, repair.target, language)}));
    for (const RepairedSector& sector : repair.sectors) {
      sayLine(stderr,
              sectorLine(kindSentence(sector.kind), run.assembly.file(sector.fileIndex), sector.at,
                         imageName(run.inputs, sector.from, language), language));
    }
  }
  const std::vector<std::string> lines = stillMissingLines(run.assembly, language);
  for (const std::string& line : lines) sayLine(stderr, line);
  return lines.empty();
}

// Adds a part, joined to the one before when it goes on from it.
void addPart(std::vector<RepairPart>& parts, bool fromInput, std::int64_t offset,
             std::int64_t size) {
  if (size <= 0) return;
  if (!parts.empty() && parts.back().fromInput == fromInput &&
      parts.back().offset + parts.back().size == offset) {
    parts.back().size += size;
    return;
  }
  parts.push_back({fromInput, offset, size});
}

// Writes the bytes of input's copy into out: the input as it stands when none of its images is
// laid, as --put copies, else with its laid images. *cannotLay when an image cannot be laid.
RepairWrite writeBytes(RepairRun& run, std::size_t input, D88File& file, ReplacingFile& out,
                       int* error, bool* cannotLay) {
  if (!run.laysImages(input)) {
    return out.copyFrom(run.held.source(input), error) ? RepairWrite::kWritten
                                                       : RepairWrite::kCannotWrite;
  }
  Laying laying = Laying::kLaid;
  RepairWrite written = RepairWrite::kWritten;
  if (run.parts == nullptr) {
    written = writeRepaired(
        file, static_cast<int>(input), run.plan,
        [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
          return out.writeAt(offset, bytes, size, error);
        },
        &laying);
  } else {
    std::vector<RepairPart>& parts = (*run.parts)[input];
    std::int64_t end = 0;
    const RepairUnchanged unchanged = [&parts](std::int64_t, std::int64_t from, std::int64_t size) {
      addPart(parts, true, from, size);
      return true;
    };
    written = writeRepaired(
        file, static_cast<int>(input), run.plan,
        [&](std::int64_t, const std::uint8_t* bytes, std::size_t size) {
          if (!out.writeAt(end, bytes, size, error)) return false;
          addPart(parts, false, end, static_cast<std::int64_t>(size));
          end += static_cast<std::int64_t>(size);
          return true;
        },
        &laying, &unchanged);
  }
  if (written == RepairWrite::kCannotLay) {
    *cannotLay = true;
    for (const ImageRepair& repair : run.plan.images) {
      if (repair.target.input != static_cast<int>(input)) continue;
      run.sayCannotLay(repair.target, laying);
      break;
    }
  }
  if (written == RepairWrite::kCannotRead) *error = EIO;
  return written;
}

// Writes the copy of input into a new ReplacingFile; null, what went wrong said, when it cannot
// be written whole or its input changed meanwhile.
std::unique_ptr<ReplacingFile> writeCopy(RepairRun& run, std::size_t input, bool* cannotLay) {
  const std::string shown = printableForMessage(run.outputs[input]);
  D88File* file = reopened(run, input);
  if (file == nullptr) return nullptr;
  auto out = std::make_unique<ReplacingFile>();
  int error = 0;
  if (!run.folder.make(*out, run.outputs[input], &error)) {
    sayLine(stderr, fill(Say::kClosingCannotCreate, run.language,
                         {shown, systemReason(error, run.language)}));
    run.held.release(input);
    return nullptr;
  }
  const RepairWrite written = writeBytes(run, input, *file, *out, &error, cannotLay);
  if (written == RepairWrite::kCannotLay) {
    run.held.release(input);
    return nullptr;
  }
  const bool unchanged =
      written != RepairWrite::kWritten || run.held.source(input).unchanged(&error);
  run.held.release(input);
  if (!unchanged) {
    run.sayChanged(input);
    return nullptr;
  }
  if (written != RepairWrite::kWritten) {
    sayLine(stderr, fill(Say::kClosingCannotWrite, run.language,
                         {shown, systemReason(error, run.language)}));
    return nullptr;
  }
  return out;
}

// A copy written whole set aside, closed, to wait for the others; false, said, when it cannot.
bool setAside(const RepairRun& run, std::size_t input, ReplacingFile& copy) {
  int error = 0;
  if (copy.setAside(&error)) return true;
  sayLine(stderr,
          fill(Say::kClosingCannotWrite, run.language,
               {printableForMessage(run.outputs[input]), systemReason(error, run.language)}));
  return false;
}

// Where the laid image target stands in its copy: its own index, or its rank among the laid
// images of its input where the copy holds those alone.
int imageInCopy(const RepairRun& run, ImagePlace target) {
  if (run.parts == nullptr) return target.image;
  return static_cast<int>(
      std::count_if(run.plan.images.begin(), run.plan.images.end(), [&](const ImageRepair& other) {
        return other.target.input == target.input && other.target.image < target.image;
      }));
}

// The copies that hold laid images (one input at most for each disk) are written first, and
// each laid image is read again from the copy itself and cut on its own: it must cut its disk's
// files as the assembly chose them. Each image is so laid once, and read back from the page
// cache. False, said, when one cannot be written or cuts otherwise.
bool writeLaidCopies(RepairRun& run, std::vector<std::unique_ptr<ReplacingFile>>& copies) {
  for (std::size_t input = 0; input < run.inputs.size(); ++input) {
    if (!run.laysImages(input)) continue;
    bool cannotLay = false;
    std::unique_ptr<ReplacingFile> out = writeCopy(run, input, &cannotLay);
    if (out == nullptr) return false;
    int error = 0;
    D88File check;
    if (!check.adopt(out->readBack(&error))) {
      sayLine(stderr, fill(Say::kClosingCannotWrite, run.language,
                           {printableForMessage(run.outputs[input]),
                            systemReason(check.openError(), run.language)}));
      return false;
    }
    for (const ImageRepair& repair : run.plan.images) {
      if (repair.target.input != static_cast<int>(input)) continue;
      const int diskId = run.assembly.file(repair.sectors.front().fileIndex).diskId;
      if (!laidImageCutsAsChosen(run.assembly, diskId, check, imageInCopy(run, repair.target))) {
        sayLine(stderr, fill(Say::kRepairCheckFailed, run.language));
        return false;
      }
    }
    if (!setAside(run, input, *out)) return false;
    copies[input] = std::move(out);
  }
  return true;
}

// The other copies (with kEvery), written whole and set aside. False, said, when one cannot be.
bool writeOtherCopies(RepairRun& run, std::vector<std::unique_ptr<ReplacingFile>>& copies) {
  for (std::size_t input = 0; input < run.inputs.size(); ++input) {
    if (copies[input] != nullptr || run.laysImages(input)) continue;
    bool cannotLay = false;
    copies[input] = writeCopy(run, input, &cannotLay);
    if (copies[input] == nullptr || !setAside(run, input, *copies[input])) return false;
  }
  return true;
}

// Every copy, written and set aside, flushed to the disk together and put in its output's place
// in the order of the inputs. True when all went well.
bool placeCopies(RepairRun& run, std::vector<std::unique_ptr<ReplacingFile>>& copies) {
  std::vector<ReplacingFile*> written;
  for (const auto& copy : copies) {
    if (copy != nullptr) written.push_back(copy.get());
  }
  flushWaiting(written);
  CopyCommit commit(run.language);
  bool failed = false;
  for (std::size_t input = 0; input < run.inputs.size(); ++input) {
    if (copies[input] == nullptr) continue;
    std::string why;
    if (!commit.place(*copies[input], nullptr, run.outputs[input], &why)) {
      if (!why.empty()) sayLine(stderr, why);
      failed = true;
    }
    copies[input].reset();
  }
  for (const std::string& line : commit.outcome()) sayLine(stderr, line);
  if (isTerminal(stderr) && !commit.placed().empty()) {
    sayLine(stderr,
            fill(Say::kPutWritten, run.language, {commaList(commit.placed(), run.language)}));
  }
  return !failed;
}

}  // namespace

int repairCopies(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                 bool dryRun, Language language, RepairCopies which,
                 std::vector<std::vector<RepairPart>>* parts) {
  RepairRun run(inputs, outputs, language, parts);
  if (parts != nullptr) parts->assign(inputs.size(), {});
  if (!assembleAll(run)) return kExitUsageOrOpen;
  if (!planAll(run)) return kExitIncomplete;
  const bool whole = sayPlan(run, dryRun);
  if (dryRun) {
    if (isTerminal(stderr)) sayLine(stderr, fill(Say::kPutDryRun, language));
    return whole ? kExitOk : kExitIncomplete;
  }
  std::vector<std::unique_ptr<ReplacingFile>> copies(inputs.size());
  if (!writeLaidCopies(run, copies) ||
      (which == RepairCopies::kEvery && !writeOtherCopies(run, copies))) {
    sayLine(stderr, fill(Say::kRepairWroteNothing, language));
    return kExitIncomplete;
  }
  const bool placed = placeCopies(run, copies);
  return whole && placed ? kExitOk : kExitIncomplete;
}
