#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d88_file.h"
#include "flux_image.h"

// One D88 image of one dump straight from the drive (or of a sector image FluxImage reads): each
// track holds, for every sector ID found on it with a good ID CRC, the copy the dump gives
// (chooseCopy's), or what the caller gives in its place. A whole copy is written with status
// kStatusNormal, a bad data CRC (or a field the dump ends inside) with kStatusDataCrcError; a
// deleted data mark stands as kDeletedDataMark; the density byte follows the track's encoding. A
// sector missing in every copy is left out, and a track left with no sector is absent (its table
// entry 0). Sectors stand in the order the revolutions found them: a sector first found in a
// later revolution stands after the sector it followed there.
//
// Tracks are decoded one at a time and let go (forgetTrack) once written: memory is the image
// being written and one decoded track. A track stands in the table at cylinder × 2 + head, for
// every media type; one the table cannot hold (cylinder kTrackCount / 2 or more) is left out and
// named in the result.

// A sector as it is written into the image.
struct D88SectorOut {
  // False leaves the sector out.
  bool present = false;
  std::uint8_t status = kStatusNormal;
  bool deleted = false;
  // No more bytes than SectorHeader::DataSize can say.
  std::vector<std::uint8_t> data;
};

// A sector about to be written, with the copies the dump holds of it and the dump's choice.
struct FluxSectorAt {
  TrackPlace place;
  // Its entry in the track table.
  int track = 0;
  SectorId id;
  const std::vector<FluxSectorCopy>* copies = nullptr;
  CopyChoice choice;
};

// Called for every sector ID found, the dump's copy (or a sector not present, where every copy is
// missing) in *sector; it may change any of it, to give voted bytes or another dump's copy.
using D88SectorOverride = std::function<void(const FluxSectorAt& at, D88SectorOut* sector)>;

struct D88FromFluxOptions {
  // The disk name: its first kDiskNameLength bytes.
  std::string name;
  bool writeProtected = false;
  // A media type of d88_layout.h, or -1 for the one the flux shows (mediaTypeOfDisk).
  int mediaType = -1;
  // The output (what stood in it before the image included) holds at most this many bytes;
  // never more than kMaxWalkedBytes, the reach of a D88 file's offsets.
  std::int64_t maxBytes = kMaxWalkedBytes;
  D88SectorOverride override;
};

enum class D88FromFluxRefusal : std::uint8_t {
  kNone,
  // The dump holds no track to read: nothing is open.
  kNothingOpen,
  // The image would pass maxBytes or kMaxWalkedBytes, or its disk size 32 signed bits; or a
  // track would hold more sectors than a sector count can say (kMaxSectorsPerTrack).
  kTooLarge,
  // A sector the override gave holds more than a data size field can say.
  kSectorTooLarge,
};

struct D88FromFluxResult {
  D88FromFluxRefusal refusal = D88FromFluxRefusal::kNone;
  int mediaType = kMedia2D;
  // Bytes of the image (its disk size), tracks and sectors it holds.
  std::int64_t bytes = 0;
  int tracks = 0;
  int sectors = 0;
  // Sectors written with a status other than kStatusNormal, and with the deleted mark.
  int badStatus = 0;
  int deleted = 0;
  // Sector IDs found whose every copy was missing, left out.
  int leftOut = 0;
  // Tracks holding sectors that the track table cannot hold.
  std::vector<TrackPlace> beyondTable;
};

// What the media type is worked out from: the tracks that hold a sector.
struct FluxDiskShape {
  // The highest cylinder and head holding a sector, plus one; 0 when none does.
  int cylinders = 0;
  int heads = 0;
  // The fastest data rate of a track holding a sector.
  int fastestKbps = 0;
};

// Cylinders a 48 tpi drive reaches at most: a disk of more has 80 tracks a side.
inline constexpr int kMost48TpiCylinders = 42;

// The D88 media type of a disk of this shape.
int mediaTypeOfDisk(const FluxDiskShape& shape);

// Appends one D88 image of the dump to *out. On a refusal out is as it was, and the result says
// why.
[[nodiscard]] D88FromFluxResult writeD88FromFlux(FluxImage& dump, const D88FromFluxOptions& options,
                                                 std::vector<std::uint8_t>* out);
