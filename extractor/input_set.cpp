/*
 * Opens the inputs of a run, reads their disk ids and limits how many stay open. openFirst must
 * come first for each input: it stores the ids and closes the input again unless keptOpen holds
 * it. reopen then yields the reader at the input's turn, and release or close lets it go. A cut
 * reads through a D88File opened by path, while a copy opens an InputFile whose stream the D88File
 * adopts.
 */
#include "input_set.h"

#include <cerrno>

#include "catalogue.h"
#include "messages.h"
#include "paths.h"
#include "set_plan.h"
#include "text.h"

// mode and messages are kept as plain pointers, so what they point to must outlive this object;
// the paths are copied.
InputSet::InputSet(const std::vector<std::string>& paths, Use use, const char* mode,
                   std::FILE* messages, Language language)
    : paths_(paths),
      use_(use),
      mode_(mode),
      messages_(messages),
      language_(language),
      inputs_(paths.size()) {}

bool InputSet::keptOpen(std::size_t input) const {
  const D88File* file = inputs_[input].file.get();
  // Inputs 0 to 15 stay open under either use; input 16 stays open only in a cut that reads it as
  // a stream.
  return input < kInputsKeptOpen ||
         (use_ == Use::kCut && (paths_[input] == "-" || (file != nullptr && file->streamed())));
}

void InputSet::readIds(Input& input, const ImageSeen& seen) {
  std::uint8_t idSector[kIdSectorSize];
  input.ids.clear();
  for (int image = 0; image < input.file->imageCount(); ++image) {
    // Ids of -1 are stored too, so that a position in ids is the image number.
    input.ids.push_back(readDiskId(*input.file, image, idSector));
    if (seen) seen(*input.file, image, input.ids.back());
  }
  // The next input's ids are read in the same memory, whether this one is held open or not.
  input.file->releaseReadMemory();
}

bool InputSet::openFirst(std::size_t input, const ImageSeen& seen) {
  Input& in = inputs_[input];
  if (in.file == nullptr) in.file = std::make_unique<D88File>();
  if (use_ == Use::kCut) {
    if (!in.file->open(paths_[input].c_str())) return false;
  } else {
    if (!openInput(in.source, paths_[input], mode_, messages_, language_)) return false;
    if (!in.file->adopt(in.source.stream())) {
      sayLine(messages_, fill(Say::kClosingOpenFailed, language_,
                              {printableForMessage(paths_[input]),
                               systemReason(in.file->openError(), language_)}));
      return false;
    }
  }
  readIds(in, seen);
  if (!keptOpen(input)) {
    int error = 0;
    // If a cut's input gets no identity here, reopen cannot tell whether it changed and reads the
    // ids again.
    in.identified = use_ == Use::kCut && identityOf(paths_[input], &in.identity, &error);
    release(input);
  }
  return true;
}

D88File* InputSet::reopen(std::size_t input) {
  Input& in = inputs_[input];
  if (in.file != nullptr) return in.file.get();
  in.file = std::make_unique<D88File>();
  if (use_ == Use::kCut) {
    if (!in.file->open(paths_[input].c_str())) return nullptr;
    FileIdentity now;
    int error = 0;
    // The first ids stand only if the file had an identity then, has one now and the two are
    // equal. The new reading passes no callback, so no image is handed on a second time.
    if (!in.identified || !identityOf(paths_[input], &now, &error) || !(now == in.identity)) {
      readIds(in, nullptr);
    }
    return in.file.get();
  }
  if (in.source.reopen() != InputFile::Opened::kOpen || !in.file->adopt(in.source.stream())) {
    in.source.close();
    return nullptr;
  }
  return in.file.get();
}

void InputSet::release(std::size_t input) {
  if (!keptOpen(input)) close(input);
}

void InputSet::close(std::size_t input) {
  Input& in = inputs_[input];
  // The reader goes first, because a copy's reader works on the stream of source. The ids and
  // identity stay, so diskIds still answers and reopen can compare.
  in.file.reset();
  in.source.close();
}

bool openInput(InputFile& source, const std::string& path, const char* mode, std::FILE* messages,
               Language language) {
  const std::string shown = printableForMessage(path);
  switch (source.open(path, kMaxWalkedBytes)) {
    case InputFile::Opened::kOpen:
      return true;
    case InputFile::Opened::kFailed:
      sayLine(messages, fill(Say::kClosingOpenFailed, language,
                             {shown, systemReason(source.error(), language)}));
      return false;
    case InputFile::Opened::kNotRegular:
      sayLine(messages, fill(Say::kPutInputNotRegular, language,
                             {shown, nodeKindWords(source.kind(), language), mode}));
      return false;
    case InputFile::Opened::kTooLarge:
      sayLine(messages,
              fill(Say::kPutInputTooLarge, language,
                   {shown, counted(source.identity().size, Say::kByte, Say::kBytes, language),
                    counted(kMaxWalkedBytes, Say::kByte, Say::kBytes, language)}));
      return false;
  }
  return false;
}

std::string nodeKindWords(NodeKind kind, Language language) {
  switch (kind) {
    case NodeKind::kLink:
      return fill(Say::kKindLink, language);
    case NodeKind::kFifo:
      return fill(Say::kKindFifo, language);
    case NodeKind::kSocket:
      return fill(Say::kKindSocket, language);
    case NodeKind::kDevice:
      return fill(Say::kKindDevice, language);
    case NodeKind::kFolder:
      return fill(Say::kKindFolder, language);
    // A kind without a phrase of its own still gets words, so the refusal has no gap.
    default:
      return fill(Say::kKindOther, language);
  }
}
