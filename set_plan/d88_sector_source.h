#pragma once

#include "d88_file.h"
#include "sector_source.h"

// A sector is imaged with a deleted-data mark or an FDC error.
bool isFlagged(const SectorHeader& sector);

// The sectors of the image selected in a D88 file: one copy of each.
class D88SectorSource : public SectorSource {
 public:
  explicit D88SectorSource(D88File& file) : file_(file) {}
  SectorRead read(const SectorAddress& at, std::uint8_t* dest) override;

 private:
  D88File& file_;
};
