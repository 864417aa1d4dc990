#include "commit.h"

#include "catalogue.h"
#include "paths.h"
#include "text.h"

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
