#pragma once

#include <cstdint>
#include <vector>

#include "flux_image.h"
#include "sector_source.h"

// The sectors of one flux dump (or of a sector image a flux tool wrote): each revolution of a
// track is a copy, and read() gives the copy the dump stands for, the first whole, unflagged
// revolution, else the first whole, flagged one. A planned track stands on the cylinder and head
// its number gives (two heads a cylinder). A decoded track is let go once the reads move to
// another, so that one track of revolutions is held at a time.
class FluxSectorSource : public SectorSource {
 public:
  explicit FluxSectorSource(FluxImage& image) : image_(image) {}
  ~FluxSectorSource() override;
  FluxSectorSource(const FluxSectorSource&) = delete;
  FluxSectorSource& operator=(const FluxSectorSource&) = delete;

  SectorRead read(const SectorAddress& at, std::uint8_t* dest) override;
  bool crcCopies(const SectorAddress& at, std::vector<FluxSectorCopy>& out) override;

  // Reads the best copy of track 0's first sector into idSector (kIdSectorSize bytes). Returns
  // the disk id, byte kDiskIdOffset of it, or -1 when the dump has no whole id sector.
  int readDiskId(std::uint8_t* idSector);

 private:
  void hold(int track);
  std::vector<FluxSectorCopy> copiesAt(const SectorAddress& at);
  FluxSectorCopy bestAt(const SectorAddress& at);
  FluxImage& image_;
  int heldTrack_ = -1;
};
