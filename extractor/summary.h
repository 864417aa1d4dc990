#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "extractor.h"

// The closing word that tavik gives a person at a terminal, in the language of its other
// messages: which disks were found, how many of the 70 files were written whole, the system's
// reason once for files that could not be created or written, and the tavik-info command that
// tells why anything is missing or short. Pipes and files never get it.

// After a run over the D88 files at paths.
void writeSummary(std::FILE* stream, const SetOutcome& outcome,
                  const std::vector<std::string>& paths);

// When the D88 file at path could not be opened, errno error saying why.
void writeOpenFailure(std::FILE* stream, const std::string& path, int error);
