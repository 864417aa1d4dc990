#include "repair_main.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "catalogue.h"
#include "console.h"
#include "d88_file.h"
#include "d88_sector_source.h"
#include "exit_status.h"
#include "messages.h"
#include "paths.h"
#include "put_back.h"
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

Say layingWord(Laying laying) {
  switch (laying) {
    case Laying::kSharedBytes:
      return Say::kRepairSharedBytes;
    case Laying::kTooLarge:
      return Say::kRepairTooLarge;
    case Laying::kCannotRead:
    case Laying::kLaid:
      break;
  }
  return Say::kRepairCannotReadImage;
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

}  // namespace

int repairCopies(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                 bool dryRun, Language language, RepairCopies which) {
  // The assembly reads every input first. The first few stay open until their copies are
  // written; later ones are closed between, and opened again at their turn only when they are
  // still the same file, unchanged, as --put's are.
  std::vector<std::unique_ptr<InputFile>> held;
  std::vector<std::unique_ptr<D88File>> files(inputs.size());
  SetAssembly assembly;
  std::uint8_t idSector[kIdSectorSize];
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    held.push_back(std::make_unique<InputFile>());
    InputFile& source = *held.back();
    if (!openInput(source, inputs[input], kRepairOption, stderr, language)) {
      return kExitUsageOrOpen;
    }
    files[input] = std::make_unique<D88File>();
    if (!files[input]->adopt(source.stream())) {
      sayLine(stderr, fill(Say::kClosingOpenFailed, language,
                           {printableForMessage(inputs[input]),
                            systemReason(files[input]->openError(), language)}));
      return kExitUsageOrOpen;
    }
    for (int image = 0; image < files[input]->imageCount(); ++image) {
      const int id = readDiskId(*files[input], image, idSector);
      D88SectorSource sectors(*files[input]);
      assembly.addImage(sectors, {static_cast<int>(input), image}, id);
    }
    if (input >= kInputsKeptOpen) {
      files[input].reset();
      source.close();
    }
  }
  assembly.settleAll();

  // An input opened again at its turn; null when it is gone or changed, which is said once, and
  // its copy is not written.
  std::vector<bool> gone(inputs.size(), false);
  const auto reopened = [&](std::size_t input) -> D88File* {
    if (gone[input]) return nullptr;
    if (files[input] != nullptr) return files[input].get();
    InputFile& source = *held[input];
    auto file = std::make_unique<D88File>();
    if (source.reopen() != InputFile::Opened::kOpen || !file->adopt(source.stream())) {
      source.close();
      sayLine(stderr,
              fill(Say::kPutInputChanged, language,
                   {printableForMessage(inputs[input]), printableForMessage(outputs[input])}));
      gone[input] = true;
      return nullptr;
    }
    files[input] = std::move(file);
    return files[input].get();
  };
  const auto closeAgain = [&](std::size_t input) {
    if (input < kInputsKeptOpen) return;
    files[input].reset();
    held[input]->close();
  };

  // Every repair is planned, and every copy's size known, before anything is written: a target
  // that cannot be laid, or a copy past what a D88 file can hold, leaves OUT as it was.
  RepairPlan plan;
  bool failed = false;
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    D88File* file = reopened(input);
    if (file == nullptr) return kExitIncomplete;
    const Laying planned = planRepair(assembly, static_cast<int>(input), *file, &plan);
    closeAgain(input);
    if (planned != Laying::kLaid) {
      sayLine(stderr, fill(Say::kRepairCannotImage, language,
                           {imageName(inputs, plan.failed, language),
                            fill(layingWord(planned), language)}));
      return kExitIncomplete;
    }
    const std::int64_t size =
        repairedSize(plan, static_cast<int>(input), held[input]->identity().size);
    if (size > kMaxWalkedBytes) {
      sayLine(stderr, fill(Say::kRepairPastD88Size, language,
                           {printableForMessage(inputs[input]), std::to_string(size),
                            std::to_string(kMaxWalkedBytes)}));
      return kExitIncomplete;
    }
  }
  // What each target takes, and what stays missing, disk by disk.
  for (const ImageRepair& repair : plan.images) {
    const int diskId = assembly.file(repair.sectors.front().fileIndex).diskId;
    sayLine(stderr,
            fill(dryRun ? Say::kRepairDryDisk : Say::kRepairDisk, language,
                 {diskTitle(diskId, language), imageName(inputs, repair.target, language)}));
    for (const RepairedSector& sector : repair.sectors) {
      sayLine(stderr, sectorLine(kindSentence(sector.kind), assembly.file(sector.fileIndex),
                                 sector.at, imageName(inputs, sector.from, language), language));
    }
  }
  // A sector missing or short in every copy stays so: the repaired image is not whole.
  bool notWhole = false;
  for (int index = 0; index < kSetFileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    for (int k = 0; file.written() && k < file.sectorCount; ++k) {
      const CopyState state = file.chosen[k].state;
      if (state != CopyState::kMissing && state != CopyState::kShort) continue;
      notWhole = true;
      sayLine(stderr, sectorLine(state == CopyState::kMissing ? Say::kRepairStillMissing
                                                              : Say::kRepairStillShort,
                                 file, plannedSector(file.cut, k).at, "", language));
    }
  }
  if (dryRun) {
    if (isTerminal(stderr)) sayLine(stderr, fill(Say::kPutDryRun, language));
    return notWhole || failed ? kExitIncomplete : kExitOk;
  }

  // Writes the copy of input into *out; false, what went wrong said, when it cannot be written
  // whole or its input changed meanwhile. *cannotLay when an image of it cannot be laid: nothing
  // more is then written at all.
  const auto writeCopy = [&](std::size_t input, ReplacingFile& out, bool* cannotLay) -> bool {
    const std::string shown = printableForMessage(outputs[input]);
    D88File* file = reopened(input);
    if (file == nullptr) return false;
    int error = 0;
    if (!out.open(outputs[input], &error)) {
      sayLine(stderr,
              fill(Say::kClosingCannotCreate, language, {shown, systemReason(error, language)}));
      closeAgain(input);
      return false;
    }
    // An input none of whose images changes is copied as it stands, as --put copies.
    bool laysImages = false;
    for (const ImageRepair& repair : plan.images) {
      laysImages = laysImages || repair.target.input == static_cast<int>(input);
    }
    Laying laying = Laying::kLaid;
    RepairWrite written = RepairWrite::kWritten;
    if (!laysImages) {
      if (!out.copyFrom(*held[input], &error)) written = RepairWrite::kCannotWrite;
    } else {
      written = writeRepaired(
          *file, static_cast<int>(input), plan,
          [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
            return out.writeAt(offset, bytes, size, &error);
          },
          &laying);
    }
    if (written == RepairWrite::kCannotLay) {
      closeAgain(input);
      for (const ImageRepair& repair : plan.images) {
        if (repair.target.input != static_cast<int>(input)) continue;
        sayLine(stderr, fill(Say::kRepairCannotImage, language,
                             {imageName(inputs, repair.target, language),
                              fill(layingWord(laying), language)}));
        break;
      }
      *cannotLay = true;
      return false;
    }
    if (written == RepairWrite::kCannotRead) error = EIO;
    const bool unchanged = written != RepairWrite::kWritten || held[input]->unchanged(&error);
    closeAgain(input);
    if (!unchanged) {
      sayLine(stderr,
              fill(Say::kPutInputChanged, language, {printableForMessage(inputs[input]), shown}));
      return false;
    }
    if (written != RepairWrite::kWritten) {
      sayLine(stderr,
              fill(Say::kClosingCannotWrite, language, {shown, systemReason(error, language)}));
      return false;
    }
    return true;
  };

  // The copies that hold laid images (one input at most for each disk) are written first, and
  // each laid image is read again from the copy itself and cut on its own before any copy takes
  // its output's place: it must cut its disk's files as the assembly chose them. Each image is
  // so laid once, and read back from the page cache: on bench/run's three damaged dumps
  // --repair takes 1.15 times --put of them.
  std::vector<std::unique_ptr<ReplacingFile>> copies(inputs.size());
  std::vector<bool> done(inputs.size(), false);
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    bool laysImages = false;
    for (const ImageRepair& repair : plan.images) {
      laysImages = laysImages || repair.target.input == static_cast<int>(input);
    }
    if (!laysImages) continue;
    done[input] = true;
    auto out = std::make_unique<ReplacingFile>();
    bool cannotLay = false;
    if (!writeCopy(input, *out, &cannotLay)) return kExitIncomplete;
    int error = 0;
    D88File check;
    if (!check.adopt(out->readBack(&error))) {
      sayLine(stderr, fill(Say::kClosingCannotWrite, language,
                           {printableForMessage(outputs[input]),
                            systemReason(check.openError(), language)}));
      return kExitIncomplete;
    }
    for (const ImageRepair& repair : plan.images) {
      if (repair.target.input != static_cast<int>(input)) continue;
      const int diskId = assembly.file(repair.sectors.front().fileIndex).diskId;
      if (!laidImageCutsAsChosen(assembly, diskId, check, repair.target.image)) {
        sayLine(stderr, fill(Say::kRepairCheckFailed, language));
        return kExitIncomplete;
      }
    }
    copies[input] = std::move(out);
  }
  std::vector<ReplacingFile*> checked;
  for (const auto& copy : copies) {
    if (copy != nullptr) checked.push_back(copy.get());
  }
  ReplacingFile::flushTogether(checked);

  std::vector<std::string> placed;
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    const std::string shown = printableForMessage(outputs[input]);
    if (!done[input] && which == RepairCopies::kEvery) {
      auto out = std::make_unique<ReplacingFile>();
      bool cannotLay = false;
      if (writeCopy(input, *out, &cannotLay)) {
        copies[input] = std::move(out);
      } else {
        failed = true;
      }
    }
    if (copies[input] == nullptr) continue;
    int error = 0;
    bool renameFailed = false;
    if (!copies[input]->commit(&error, &renameFailed)) {
      sayLine(stderr, fill(renameFailed ? Say::kPutCannotRename : Say::kClosingCannotWrite,
                           language, {shown, systemReason(error, language)}));
      failed = true;
      copies[input].reset();
      continue;
    }
    copies[input].reset();
    placed.push_back(shown);
  }
  if (isTerminal(stderr) && !placed.empty()) {
    sayLine(stderr, fill(Say::kPutWritten, language, {commaList(placed, language)}));
  }
  return notWhole || failed ? kExitIncomplete : kExitOk;
}
