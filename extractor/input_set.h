#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d88_file.h"
#include "language.h"
#include "put_files.h"

// The inputs of a run, each opened and its disk ids read once. The first kInputsKeptOpen stay
// open to the end; later ones are closed between, and opened again at their turn, so that any
// number of inputs needs few descriptors. An input opened again is the file that was read,
// unchanged; else the cut reads its ids again, and a copy is refused.
inline constexpr std::size_t kInputsKeptOpen = 16;

class InputSet {
 public:
  // How the inputs are opened: for the cut, anything a D88 file can be read from, a stream
  // among them (which stays open, as it cannot be opened twice); for --put and --repair, regular
  // files no larger than the walk reaches, held open until their copies are in place.
  enum class Use { kCut, kCopy };

  // A copy's input that cannot be opened is refused to messages in language, naming mode.
  InputSet(const std::vector<std::string>& paths, Use use, const char* mode = nullptr,
           std::FILE* messages = nullptr, Language language = Language::kEnglish);
  InputSet(const InputSet&) = delete;
  InputSet& operator=(const InputSet&) = delete;

  std::size_t size() const { return inputs_.size(); }
  const std::string& path(std::size_t input) const { return paths_[input]; }

  // Called for each image as its id is read, the image selected: for an assembly of them all.
  using ImageSeen = std::function<void(D88File& file, int image, int diskId)>;
  // Opens input for the first time and reads the disk id of each image (readDiskId's, -1 and
  // unknown ids among them), each handed to seen. For the cut, false leaves the reason in
  // file(input)->openError(); for a copy, the refusal is said.
  [[nodiscard]] bool openFirst(std::size_t input, const ImageSeen& seen = nullptr);
  // The input, open: at once while it is held, else opened again. Null when it is gone, or (a
  // copy's input) no longer the file that was read; a cut's input that changed has its ids read
  // again.
  [[nodiscard]] D88File* reopen(std::size_t input);
  // Done with the input for now: closed again unless it is kept open.
  void release(std::size_t input);
  // The input's D88 reader closed, its file held open until close, to tell a change.
  void closeReader(std::size_t input) { inputs_[input].file.reset(); }
  // Done with it for good.
  void close(std::size_t input);

  D88File* file(std::size_t input) { return inputs_[input].file.get(); }
  const std::vector<int>& diskIds(std::size_t input) const { return inputs_[input].ids; }
  // The open file of a copy's input, which tells whether it changed.
  InputFile& source(std::size_t input) { return inputs_[input].source; }

 private:
  struct Input {
    InputFile source;
    std::unique_ptr<D88File> file;
    std::vector<int> ids;
    // The cut's regular file as first read, to tell a change when it is opened again.
    FileIdentity identity;
    bool identified = false;
  };
  bool keptOpen(std::size_t input) const;
  void readIds(Input& input, const ImageSeen& seen);

  std::vector<std::string> paths_;
  Use use_;
  const char* mode_;
  std::FILE* messages_;
  Language language_;
  std::vector<Input> inputs_;
};

// Opens path as an input of mode (--put or --repair) into source: a regular file no larger than
// the walk reaches. False when it is not, the refusal said to messages in language.
[[nodiscard]] bool openInput(InputFile& source, const std::string& path, const char* mode,
                             std::FILE* messages, Language language);

// What stands at a path, as a refusal names it: "a FIFO", "a symbolic link", ...
std::string nodeKindWords(NodeKind kind, Language language);
