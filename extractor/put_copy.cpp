/*
 * Builds one output copy: the input's bytes, either straight or with tracks laid anew, then the
 * patches over them. Patch offsets count in the input, so each is shifted by what the laying
 * inserted before it. A failure at any step yields null and a message in *failure.
 */
#include <cerrno>

#include "catalogue.h"
#include "paths.h"
#include "put_parts.h"
#include "text.h"

namespace {

// Where a byte of the input stands in the copy, the images of laid sorted by their index.
std::int64_t inCopy(const std::vector<LaidImage>& laid, int image, int track, std::int64_t offset) {
  for (const LaidImage& one : laid) {
    // An earlier image shifts the byte by its whole growth, its own image only by its track's
    // move: with image 0 grown by 100 and image 2 moved by 16 at track 3, offset 5000 there
    // becomes 5116.
    if (one.repair.target.image < image) offset += one.grown;
    if (one.repair.target.image == image) offset += one.moved[track];
  }
  return offset;
}

}  // namespace

std::unique_ptr<ReplacingFile> writeCopy(const CopyFolder& folder, const InputFile& source,
                                         D88File* file, int input,
                                         const std::vector<LaidImage>& laid,
                                         const std::string& output, const PlacedPatches& patches,
                                         Language language, std::string* failure) {
  const std::string shown = printableForMessage(output);
  auto out = std::make_unique<ReplacingFile>();
  int error = 0;
  if (!folder.make(*out, output, &error)) {
    *failure = fill(Say::kClosingCannotCreate, language, {shown, systemReason(error, language)});
    return nullptr;
  }
  bool written = false;
  if (laid.empty()) {
    written = out->copyFrom(source, &error);
  } else {
    RepairPlan plan;
    for (const LaidImage& image : laid) plan.images.push_back(image.repair);
    Laying laying = Laying::kLaid;
    const RepairWrite copied = writeRepaired(
        *file, input, plan,
        [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
          return out->writeAt(offset, bytes, size, &error);
        },
        &laying);
    // These two outcomes are not write errors, so error may still be 0; EIO gives the message a
    // reason.
    if (copied == RepairWrite::kCannotRead || copied == RepairWrite::kCannotLay) error = EIO;
    written = copied == RepairWrite::kWritten;
  }
  // Patches must come last, or the copied bytes would overwrite them. The lists images and tracks
  // run parallel to patches.
  for (std::size_t i = 0; written && i < patches.patches.size(); ++i) {
    const Patch& patch = patches.patches[i];
    written = out->writeAt(inCopy(laid, patches.images[i], patches.tracks[i], patch.offset),
                           patch.bytes.data(), patch.bytes.size(), &error);
  }
  if (!written) {
    *failure = fill(Say::kClosingCannotWrite, language, {shown, systemReason(error, language)});
    return nullptr;
  }
  return out;
}
