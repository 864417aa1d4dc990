#pragma once

#include <cstdint>
#include <vector>

#include "flux_image.h"

// A source of sector copies: what an image holds of a sector, asked for by where the sector
// stands and its ID. The assembly reads every image through it, so that it knows copies, not
// image formats.
//
// A D88 image holds one copy of each sector, with the status its writer gave it. A source that
// holds several copies of one sector for one image (a flux dump holds one for each revolution)
// gives through read() the copy its image stands for: the copies of one dump are one version, so
// that is the first whole, unflagged copy (for flux: good ID and data CRCs and a normal data
// mark), else the first whole, flagged one (a bad data CRC gives status 0xB0), else a short or a
// missing one. The assembly then takes the dump as one image, with one progress line, like a D88
// image. The source gives each of its copies through crcCopies(), in revolution order, for a
// vote over the bad copies of a sector that has no whole, unflagged copy in any image: the assembly
// asks for them while the image is added, as it keeps no source. A copy with no place in its input
// (a decoded revolution) has a dataOffset of -1.

enum class CopyState : std::uint8_t {
  kWhole,
  // Whole, but with a deleted-data mark or an FDC error.
  kFlagged,
  // Found with fewer bytes than the file takes from it.
  kShort,
  kMissing,
};

// A sector that a source is asked for: the track it stands on, its ID, and the bytes wanted.
struct SectorAddress {
  int track = 0;
  int c = 0;
  int h = 0;
  int r = 0;
  int n = 0;
  int needed = 0;
};

// One copy of a sector, as its source gives it.
struct SectorRead {
  CopyState state = CopyState::kMissing;
  // Missing because the image has no such track at all.
  bool trackAbsent = false;
  // FDC status and deleted mark; -1 and false for a missing sector.
  int status = -1;
  bool deleted = false;
  // The data size its header records, the bytes of it that could be read (at most those wanted),
  // and where its data starts in its input: -1 for a missing sector or a copy with no place.
  int dataSize = 0;
  int bytes = 0;
  std::int64_t dataOffset = -1;
};

class SectorSource {
 public:
  virtual ~SectorSource() = default;
  // The copy of the sector that the image stands for; its bytes go to dest, which holds
  // at.needed bytes.
  virtual SectorRead read(const SectorAddress& at, std::uint8_t* dest) = 0;
  // Every copy of the sector with the CRC it was read with, in the order read, for a vote over
  // copies that no good CRC proves; false for a source that keeps no CRC (a D88 image).
  virtual bool crcCopies([[maybe_unused]] const SectorAddress& at,
                         [[maybe_unused]] std::vector<FluxSectorCopy>& out) {
    return false;
  }
};
