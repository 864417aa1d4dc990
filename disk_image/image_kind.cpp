/*
 * Tells an image's format from its first bytes and, failing that, from its size. detectImageKind
 * reads the probe and hands it to kindFromStart, whose tests run from strict to loose: the fixed
 * magics, then the two checks of structure, then the file size alone, which would otherwise claim
 * a file that has a recognisable start.
 */
#include "image_kind.h"

#include <cstring>

#include "d88_file.h"
#include "hfe_reader.h"
#include "imd_reader.h"
#include "kryoflux_reader.h"
#include "raw_sector_image.h"
#include "scp_reader.h"

namespace {

bool startsWith(const std::uint8_t* start, std::size_t size, const char* magic, int length) {
  return size >= static_cast<std::size_t>(length) && std::memcmp(start, magic, length) == 0;
}

}  // namespace

ImageKind kindFromStart(const std::uint8_t* start, std::size_t size, std::int64_t fileSize) {
  if (startsWith(start, size, kScpMagic, kScpMagicLength)) return ImageKind::kScp;
  if (startsWith(start, size, kHfeV1Magic, kHfeMagicLength)) return ImageKind::kHfeV1;
  if (startsWith(start, size, kHfeV3Magic, kHfeMagicLength)) return ImageKind::kHfeV3;
  if (startsWith(start, size, kImdMagic, kImdMagicLength)) return ImageKind::kImd;
  if (looksLikeKryoFluxStream(start, size)) return ImageKind::kKryoFluxStream;
  // isPlausibleImageHeader is given no length, so a shorter probe must not reach it.
  if (size >= static_cast<std::size_t>(kImageHeaderSize) && isPlausibleImageHeader(start)) {
    return ImageKind::kD88;
  }
  RawGeometry geometry;
  if (rawGeometryOfSize(fileSize, &geometry)) return ImageKind::kRawSectors;
  return ImageKind::kUnknown;
}

ImageKind detectImageKind(ByteSource& source) {
  std::uint8_t start[kKindProbeBytes];
  const std::size_t got = source.readUpTo(0, start, sizeof start);
  // A file with bytes of which none could be read must not be named by its size.
  if (got == 0 && source.size() != 0) return ImageKind::kUnknown;
  return kindFromStart(start, got, source.size());
}
