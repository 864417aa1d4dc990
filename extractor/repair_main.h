#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language.h"

// Which copies are written: one of every input, so that OUT holds a whole set (tavik --repair), or
// only those of the inputs that an image is laid into (the page, which hands back what changed).
enum class RepairCopies { kEvery, kChanged };

// tavik --repair -o OUT FILE.d88...: copies of the D88 files in which the last image of each disk
// holds, in every planned sector, the copy that the assembly of all the images chose (see
// repair.h). outputs[i] is the copy of inputs[i], checked by the caller under --put's rules for
// OUT. Every input is opened, and must be a regular file, before anything is written; the copies
// are read again and must cut the files chosen before any takes its place. With dryRun it says
// what it would add, resize or take, and from where, and writes nothing. Returns the exit status:
// 0 when the repaired images are whole, 2 when a sector is missing in every copy (the copies are
// still written, and that is said) or a copy cannot be written, 1 when an input cannot be opened.
// A part of a repaired copy: bytes of its input, or of the file written for it.
struct RepairPart {
  bool fromInput = false;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// The option that asks for it, as its refusals name it.
inline constexpr char kRepairOption[] = "--repair";

// A target that cannot be read or laid, or a copy larger than a D88 file can be, is said and
// ends the run with 2 before any copy takes its output's place.
// With parts (and kChanged), the file written for a copy holds its laid images alone, one after
// the other, itself a D88 file of those images; (*parts)[i] then tells, in order, how the copy of
// inputs[i] is made of its input's bytes and that file's. Its memory is then the laid images,
// never the input.
[[nodiscard]] int repairCopies(const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs, bool dryRun,
                               Language language, RepairCopies which = RepairCopies::kEvery,
                               std::vector<std::vector<RepairPart>>* parts = nullptr);
