#pragma once

#include <string>
#include <vector>

#include "language.h"
#include "put_files.h"

// A copy takes its output's place only when it is written whole and its input is still the file
// that was read: the one way --put and --repair put their copies in place.

// Flushes the copies written and waiting to the disk together, where the system can, before any
// is committed.
void flushWaiting(const std::vector<ReplacingFile*>& copies);

// Puts copy, written whole, in output's place, when input (null when it was checked already) is
// still the file that was read, unchanged. False with *line saying why when it is not put there;
// copy is then discarded and output as it was.
[[nodiscard]] bool placeCopy(ReplacingFile& copy, const InputFile* input, const std::string& output,
                             Language language, std::string* line);
