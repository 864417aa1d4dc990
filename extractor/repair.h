#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "d88_file.h"
#include "image_laying.h"
#include "set_assembly.h"

// Repair: the image that tavik takes as each disk's target (its last image) made to hold, in every
// planned sector, the copy that the assembly of all the images chose. A sector missing in the
// target is added to its track with the plan's C, H, R, N and the chosen copy's data, status and
// mark; a short one takes its full size; one whose chosen copy is another image's takes that
// copy's bytes, status and mark. The tracks so changed are laid anew; nothing else changes.

enum class RepairKind {
  // The sector is missing in the target and added.
  kAdd,
  // The target's copy is short and takes the chosen copy's size.
  kResize,
  // The target's copy is whole but flagged, and takes another image's.
  kTake,
};

struct RepairedSector {
  int fileIndex = 0;
  int sector = 0;
  RunPosition at;
  RepairKind kind = RepairKind::kAdd;
  ImagePlace from;
};

// What one target image takes.
struct ImageRepair {
  ImagePlace target;
  std::vector<RepairedSector> sectors;
  std::vector<LaidTrack> tracks;
  // How many bytes the image grows by when its tracks are laid.
  std::int64_t grown = 0;
};

struct RepairPlan {
  std::vector<ImageRepair> images;
  // A planned sector of a disk found is missing in every copy: it stays missing.
  bool stillMissing = false;
  // The target image whose repair could not be planned, when planRepair fails.
  ImagePlace failed;
};

// Adds to *plan the repair of the targets in input inputIndex, open as file, from the settled
// assembly; reads the tracks that change, and works out how each target would be laid. Anything
// but kLaid says why a target cannot be repaired, and plan->failed which one.
[[nodiscard]] Laying planRepair(const SetAssembly& assembly, int inputIndex, D88File& file,
                                RepairPlan* plan);
// The same for every input, files[i] being input i.
[[nodiscard]] Laying planRepair(const SetAssembly& assembly, const std::vector<D88File*>& files,
                                RepairPlan* plan);

// The size of the repaired copy of input inputIndex, of inputSize bytes.
[[nodiscard]] std::int64_t repairedSize(const RepairPlan& plan, int inputIndex,
                                        std::int64_t inputSize);

// Takes the bytes of the copy, in order from its start: size bytes at offset. Blocks of zeros may
// be left out, to stay holes: the copy reads as zeros wherever nothing was written, and its last
// byte is always written. False when they could not be written.
using RepairSink =
    std::function<bool(std::int64_t offset, const std::uint8_t* bytes, std::size_t size)>;

// Takes the bytes of the copy that are the input's own, unchanged: size bytes of the input from
// from, at offset of the copy. False when they could not be taken.
using RepairUnchanged =
    std::function<bool(std::int64_t offset, std::int64_t from, std::int64_t size)>;

// Writes the input numbered inputIndex with the repairs of its images laid in, through write.
// With unchanged, the input's bytes that the copy holds unchanged go there, unread, and write
// takes the laid images alone. kCannotLay with *laying saying why when an image cannot be laid;
// nothing is then written of what follows it.
enum class RepairWrite { kWritten, kCannotLay, kCannotRead, kCannotWrite };
[[nodiscard]] RepairWrite writeRepaired(D88File& input, int inputIndex, const RepairPlan& plan,
                                        const RepairSink& write, Laying* laying,
                                        const RepairUnchanged* unchanged = nullptr);

// The line that says the image (as the message names it) cannot be laid anew, and why.
std::string cannotLayLine(const std::string& image, Laying laying, Language language);
// The lines that say each planned sector missing or short in every copy, in the set's order.
std::vector<std::string> stillMissingLines(const SetAssembly& assembly, Language language);
