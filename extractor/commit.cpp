#include "commit.h"

#include "catalogue.h"
#include "paths.h"
#include "text.h"

CopyFolder::CopyFolder(const std::vector<std::string>& outputs) {
  int error = 0;
  // A folder that cannot be opened is said for each copy, as the copy cannot be made.
  open_ = !outputs.empty() && folder_.open(folderPart(outputs.front()), &error);
}

bool CopyFolder::make(ReplacingFile& copy, const std::string& output, int* error) const {
  if (open_ && folderPart(output) == folder_.path()) {
    return copy.open(folder_, baseName(output), error);
  }
  return copy.open(output, error);
}

void flushWaiting(const std::vector<ReplacingFile*>& copies) {
  ReplacingFile::flushTogether(copies);
}

bool placeCopy(ReplacingFile& copy, const InputFile* input, const std::string& output,
               Language language, std::string* line) {
  const std::string shown = printableForMessage(output);
  int error = 0;
  if (input != nullptr && !input->unchanged(&error)) {
    *line = fill(Say::kPutInputChanged, language, {printableForMessage(input->path()), shown});
    return false;
  }
  bool renameFailed = false;
  if (!copy.commit(&error, &renameFailed)) {
    *line = fill(renameFailed ? Say::kPutCannotRename : Say::kClosingCannotWrite, language,
                 {shown, systemReason(error, language)});
    return false;
  }
  return true;
}
