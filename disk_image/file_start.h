#pragma once

#include <cstddef>
#include <cstdint>

#include "d88_file.h"

// What a file is when it holds no D88 image, as its size, its first bytes and the walk over it
// tell: empty, an archive to unpack first, too short for an image header, or something else.

// What the first bytes of a file say it is.
struct FileStart {
  // The first kImageHeaderSize bytes could start a D88 image; they hold a known media type.
  bool beginsWithImage = false;
  bool firstMediaKnown = false;
  // The archive the file is ("gzip", "zip", ...), when it does not begin with an image.
  const char* archive = nullptr;
};

// Why a file holds no D88 image.
enum class NoImage {
  kEmpty,
  kArchive,
  kShorterThanHeader,
  // The first header has a known media type but a disk size below a header's own.
  kBadFirstDiskSize,
  // The file does not begin with a plausible image header.
  kNotD88File,
};

FileStart readFileStart(D88File& file);

// For a file of size bytes that begins as start and whose walk ended as end.
NoImage whyNoImage(const FileStart& start, std::int64_t size, IndexEnd end);

// True when image index of the file begins with a header that could start a D88 image: walked
// images past the last such one are bytes that happened to be walked, not images.
[[nodiscard]] bool beginsWithImageHeader(D88File& file, int index);

// The archive whose signature the bytes begin with ("gzip", "zip", "7z", "LHA", "RAR", "xz",
// "bzip2"), or null.
const char* archiveKind(const std::uint8_t* bytes, std::size_t size);
