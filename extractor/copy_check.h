#pragma once

#include <cstdint>
#include <vector>

#include "d88_file.h"
#include "set_assembly.h"

// A copy checked by cutting it again: before a copy takes its output's place, the images laid
// into it are read back and cut on their own, and must give the files they were laid for.

// What cutting a copy again is to give of one file of the set.
struct ExpectedFile {
  // The file's index in the set, and the bytes the cut is to give (as many as it plans).
  int index = 0;
  const std::uint8_t* bytes = nullptr;
  // The cut must find the file at all; must find it whole.
  bool written = false;
  bool whole = false;
  // Sectors, among the file's planned ones, that must be found whole: null for none.
  const std::vector<int>* wholeSectors = nullptr;
};

// True when image of file, which must read as disk diskId, cut again on its own, gives every
// expected file.
[[nodiscard]] bool imageCutsAs(D88File& file, int image, int diskId,
                               const std::vector<ExpectedFile>& expected);

// The files of disk diskId as the assembly chose them: the same bytes and, where the assembly
// made a file whole, whole.
std::vector<ExpectedFile> chosenFiles(const SetAssembly& assembly, int diskId);

// True when the given image of file, the laid target image of disk diskId read again, cuts the
// disk's files on its own as the assembly chose them.
[[nodiscard]] bool laidImageCutsAsChosen(const SetAssembly& assembly, int diskId, D88File& file,
                                         int image);

// True when the copies, files[i] being the repaired copy of input i (the inputs that nothing was
// laid into may be their inputs), make up the set that the assembly chose: every file found
// where the assembly found it, the same bytes and, where the assembly made it whole, whole.
[[nodiscard]] bool cutsAsChosen(const SetAssembly& assembly, const std::vector<D88File*>& files);
