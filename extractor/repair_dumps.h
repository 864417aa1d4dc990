#pragma once

#include <string>
#include <vector>

#include "flux_inputs.h"
#include "language.h"

// tavik --repair -o OUT DUMP...: with only dumps straight from the drive (or sector images a flux
// tool wrote) among the inputs, one D88 file of the set. Each disk found is one image of it,
// written from the disk's last dump: in every sector the copy that the assembly of all the dumps
// chose (voted bytes among them), a whole copy with status 0, a flagged one with the status it
// was read with, deleted marks kept, and sectors missing in every copy left out. A sector that
// the last dump lacks and another holds is laid into its track as repair.h lays one. The file is
// read again, and each image must cut its disk's files as chosen, before it takes OUT's place,
// which the caller checked under --put's rules for OUT. With dryRun it says what it would write,
// and writes nothing. Returns 0 when every disk's files are whole, 2 when a sector is missing in
// every copy (OUT is still written) or OUT cannot be written, 1 when a dump cannot be opened.
[[nodiscard]] int repairDumps(const std::vector<DumpInput>& dumps, const std::string& output,
                              bool dryRun, Language language);
