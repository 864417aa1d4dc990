#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "d88_file.h"
#include "extractor.h"
#include "language.h"

// The closing word that tavik gives a person at a terminal, in the user's language: which disks
// were found; how many of the 70 files were written whole, and how many of those the copies of
// more than one image made up; apart, which were written but hold sectors flagged when imaged, as
// tavik-info counts them; each reason the system gave for files that could not be created or
// written, once, with those files; and the tavik-info command when a disk is missing or a file is
// not whole or flagged. Pipes and files never get it.

// After a run over the D88 files at paths.
void writeSummary(std::FILE* stream, const SetOutcome& outcome,
                  const std::vector<std::string>& paths, Language language);

// When the file at path, open in file, holds no disk of the set: what it is, as tavik-info says
// it. Said at a terminal and in a pipe alike, and whatever else was given.
void writeNoDisk(std::FILE* stream, D88File& file, const std::string& path, Language language);

// When the D88 file at path could not be opened, errno error saying why.
void writeOpenFailure(std::FILE* stream, const std::string& path, int error, Language language);
