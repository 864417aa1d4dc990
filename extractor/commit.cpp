/*
 * Puts written copies in their outputs' places one at a time, and stops for good at the first
 * commit that fails. place() sorts outputs into placed_ and left_, which outcome() turns into
 * lines once stopped_ is set. An input that fails the unchanged check holds back its own copy
 * alone: later ones still go ahead.
 */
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
  // The folders are compared as text, so the same folder spelled otherwise takes the path below.
  if (open_ && folderPart(output) == folder_.path()) {
    return copy.open(folder_, baseName(output), error);
  }
  return copy.open(output, error);
}

void flushWaiting(const std::vector<ReplacingFile*>& copies) {
  ReplacingFile::flushTogether(copies);
}

bool CopyCommit::place(ReplacingFile& copy, const InputFile* input, const std::string& output,
                       std::string* line) {
  const std::string shown = printableForMessage(output);
  line->clear();
  if (stopped_) {
    left_.push_back(shown);
    return false;
  }
  int error = 0;
  if (input != nullptr && !input->unchanged(&error)) {
    *line = fill(Say::kPutInputChanged, language_, {printableForMessage(input->path()), shown});
    return false;
  }
  bool renameFailed = false;
  if (!copy.commit(&error, &renameFailed)) {
    *line = fill(renameFailed ? Say::kPutCannotRename : Say::kClosingCannotWrite, language_,
                 {shown, systemReason(error, language_)});
    // From here each call only adds to left_: if the second of three commits fails, placed_ holds
    // the first and left_ the other two.
    stopped_ = true;
    left_.push_back(shown);
    return false;
  }
  placed_.push_back(shown);
  return true;
}

std::vector<std::string> CopyCommit::outcome() const {
  std::vector<std::string> lines;
  if (!stopped_) return lines;
  if (!placed_.empty()) {
    lines.push_back(fill(Say::kCommitPlaced, language_, {commaList(placed_, language_)}));
  }
  lines.push_back(fill(Say::kCommitLeft, language_, {commaList(left_, language_)}));
  return lines;
}
