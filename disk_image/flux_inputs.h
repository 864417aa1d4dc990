#pragma once

#include <string>
#include <vector>

#include "flux_image.h"

// The paths of a run as the images they hold: a D88 file (or anything that is not a dump: it
// goes to the D88 reader, which says what it is), a dump straight from the drive or a sector
// image a flux tool wrote, known by its content, or a KryoFlux stream folder. The stream files
// of one dump given one after another ("trackCC.H.raw") are one image.
struct DumpInput {
  std::vector<std::string> paths;
  bool flux = false;
};
std::vector<DumpInput> groupDumpInputs(const std::vector<std::string>& paths);

// Opens a dump that groupDumpInputs found; false when it holds nothing tavik reads.
[[nodiscard]] bool openDump(FluxImage& image, const DumpInput& input);
