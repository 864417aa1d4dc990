#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_source.h"
#include "d88_layout.h"

// What kind of image a file is, known by its content: a format's magic, a KryoFlux stream's
// blocks, D88's header, a raw image's size; never by the file's name.
enum class ImageKind : std::uint8_t {
  // None of the kinds below: a file tavik does not read.
  kUnknown,
  kD88,
  kScp,
  kHfeV1,
  kHfeV3,
  kImd,
  kKryoFluxStream,
  kRawSectors,
};

// Bytes from a file's start that kindFromStart looks at, D88's image header the most of them;
// fewer are fine for a shorter file.
inline constexpr std::size_t kKindProbeBytes = kImageHeaderSize;

// The kind of a file of fileSize bytes whose first bytes are start (at most kKindProbeBytes).
ImageKind kindFromStart(const std::uint8_t* start, std::size_t size, std::int64_t fileSize);

// The same for a whole source; kUnknown when its start cannot be read.
ImageKind detectImageKind(ByteSource& source);
