#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "language.h"

// tavik --put: the way back. The files of the set that stand in the current folder, DRIVER and
// the MUS files by their names, are put into copies of the D88 files, each into the planned
// sectors of the image whose files tavik would leave behind (the last image of its disk id),
// walked as tavik walks it. Every planned sector of a file put back is written whole, with no
// deleted mark and FDC status 0x00, so that cutting the copies gives the file back whatever the
// other dumps of its disk hold: the folder's bytes, and past a shorter file's end the bytes the
// cut gives now (a sector there that no copy holds stays missing). Nothing else of a copy
// changes: it has the input's size and bytes but for those sectors. Where a changed file's
// planned sector is missing or short in that image, its track is laid anew with the whole sector,
// as --repair lays tracks, and what follows in the copy moves; the page, which changes bytes in
// place, refuses such a file.

// The option that asks for it, as its refusals name it.
inline constexpr char kPutOption[] = "--put";

// What became of the files, and of the copies.
struct PutOutcome {
  // Files changed and put back; files that are what tavik would cut; files refused (longer
  // than planned, a planned sector shared or meeting other bytes, missing or short where its
  // track cannot be laid anew, no regular file, or unreadable); files of the plan that are not in
  // the folder.
  int putBack = 0;
  int unchanged = 0;
  int refused = 0;
  int absent = 0;
  // The names of the files put back, of those among them shorter than planned, of the files
  // refused and of the files absent, in the order of the set.
  std::vector<std::string> putNames;
  std::vector<std::string> shortenedNames;
  std::vector<std::string> refusedNames;
  std::vector<std::string> absentNames;
  // An input could not be opened, or is no regular file, or too large: nothing was written.
  bool openFailed = false;
  // The folder holds none of the set's files: nothing was written.
  bool noneInFolder = false;
  // A copy could not be created, written or put in place, or its input changed.
  bool outputFailed = false;
  // The copies written, in the order of the inputs.
  std::vector<std::string> written;
};

// Bytes of a copy that differ from its input: the data area of a sector put back, or the deleted
// mark and FDC status of its header, cleared.
struct PutPatch {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// Puts the files back into a copy of each input, outputs[i] being the copy of inputs[i]; with
// dryRun, writes nothing. Says each disk that takes files, and each file that is refused or
// shortened, to messages in language, naming an input by shownNames[i] when the caller names its
// files otherwise (the page), by its file name when not. With patches, no copy is written either:
// (*patches)[i] receives what the copy of inputs[i] changes, and written names the copies that
// could be made, for a caller that makes them itself (the page). With conditional, it speaks of
// what would be done (tavik --dry-run); without, of what is done, also when a dry run words a put
// the caller makes itself. Every input is opened, and must be a regular file, and the folder
// read, before anything is written.
PutOutcome putBack(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                   bool dryRun, std::FILE* messages, Language language,
                   const std::vector<std::string>& shownNames = {},
                   std::vector<std::vector<PutPatch>>* patches = nullptr, bool conditional = false);
