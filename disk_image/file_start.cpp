/*
 * Classifies a file by its first bytes and, when it holds no image, picks the reason.
 * readFileStart gathers the facts in one read, and whyNoImage weighs them with the file's size and
 * how the walk ended. beginsWithImageHeader puts the same plausibility test to a single walked
 * image.
 */
#include "file_start.h"

#include <algorithm>

FileStart readFileStart(D88File& file) {
  FileStart start;
  std::uint8_t first[kImageHeaderSize];
  const int got = file.readBytes(0, first, kImageHeaderSize);
  // The count is tested first: after a short read the rest of the buffer is uninitialised.
  start.beginsWithImage = got == kImageHeaderSize && isPlausibleImageHeader(first);
  start.firstMediaKnown =
      got == kImageHeaderSize && isKnownMediaType(ImageHeader::MediaType::get(first));
  if (!start.beginsWithImage) start.archive = archiveKind(first, static_cast<std::size_t>(got));
  return start;
}

NoImage whyNoImage(const FileStart& start, std::int64_t size, IndexEnd end) {
  if (size == 0) return NoImage::kEmpty;
  // Tested before the length, so a 100-byte gzip file is reported as an archive, not as too short.
  if (start.archive != nullptr) return NoImage::kArchive;
  if (size < kImageHeaderSize) return NoImage::kShorterThanHeader;
  if (end == IndexEnd::kBadDiskSize && start.firstMediaKnown) return NoImage::kBadFirstDiskSize;
  return NoImage::kNotD88File;
}

bool beginsWithImageHeader(D88File& file, int index) {
  std::uint8_t header[kImageHeaderSize];
  return file.readBytes(file.imageOffset(index), header, kImageHeaderSize) == kImageHeaderSize &&
         isPlausibleImageHeader(header);
}

const char* archiveKind(const std::uint8_t* bytes, std::size_t size) {
  struct Signature {
    const char* kind;
    std::size_t offset;
    const char* magic;
    std::size_t length;
  };
  // The first bytes of each archive, as its format fixes them; LHA puts its method, "-lh5-" and
  // the like, after a size and a checksum byte.
  static const Signature kSignatures[] = {
      {"gzip", 0, "\x1F\x8B", 2},
      {"zip", 0, "PK\x03\x04", 4},
      {"zip", 0, "PK\x05\x06", 4},
      {"zip", 0, "PK\x07\x08", 4},
      {"7z", 0, "7z\xBC\xAF\x27\x1C", 6},
      {"RAR", 0, "Rar!\x1A\x07", 6},
      {"xz", 0,
       "\xFD"
       "7zXZ\x00",
       6},
      {"bzip2", 0, "BZh", 3},
      {"LHA", 2, "-lh", 3},
      {"LHA", 2, "-lz", 3},
  };
  for (const Signature& signature : kSignatures) {
    // Keeps the comparison inside bytes: LHA needs 2 + 3 = 5 of them.
    if (size >= signature.offset + signature.length &&
        std::equal(signature.magic, signature.magic + signature.length, bytes + signature.offset,
                   [](char magic, std::uint8_t byte) {
                     // Where char is signed, \x8B is -117 and would never equal the byte 139
                     // without the cast.
                     return static_cast<std::uint8_t>(magic) == byte;
                   })) {
      return signature.kind;
    }
  }
  return nullptr;
}
