#pragma once

// D88 files made to cost as much as their bytes allow: the benchmark times them, and the tests
// replay them through the fuzzers' bodies. Each is built in memory, byte by byte.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "d88_builder.h"

namespace d88test {

// A sector header of 16 bytes whose ID is C, H, R, N, in a track of count sectors, followed by
// dataSize bytes.
inline void putSectorHeader(Bytes& bytes, std::size_t at, int c, int h, int r, int n, int count,
                            int dataSize) {
  SectorHeader::C::put(&bytes[at], c);
  SectorHeader::H::put(&bytes[at], h);
  SectorHeader::R::put(&bytes[at], r);
  SectorHeader::N::put(&bytes[at], n);
  SectorHeader::Count::put(&bytes[at], count);
  SectorHeader::DataSize::put(&bytes[at], dataSize);
}

// Images of imageSize bytes, each with tracks 0 to tracks - 1 pointing at one header right after
// its own image header, whose data skip to the shared headers at sharedAt. The images come first;
// the caller writes the shared headers from sharedAt on.
inline Bytes imagesJumpingTo(int images, int imageSize, int tracks, std::size_t sharedAt,
                             int jumpCount, std::size_t fileSize) {
  Bytes bytes(fileSize, 0);
  for (int k = 0; k < images; ++k) {
    const std::size_t start = static_cast<std::size_t>(k) * imageSize;
    ImageHeader::MediaType::put(&bytes[start], kMedia2D);
    ImageHeader::DiskSize::put(&bytes[start], imageSize);
    for (int t = 0; t < tracks; ++t) {
      ImageHeader::TrackTable::put(&bytes[start], t, kImageHeaderSize);
    }
    const std::size_t jump = start + kImageHeaderSize;
    putSectorHeader(bytes, jump, 0xFF, 0xFF, 0xFF, 0xFF, jumpCount,
                    static_cast<int>(sharedAt - jump - kSectorHeaderSize));
  }
  return bytes;
}

// 64 images of 976 bytes whose 163 tracks all lead into one chain of filler headers that never
// say a track ends, 65,535 headers in all with the first sector of data disk 2 last: every walk
// of every track runs the whole chain, and every image is a data disk whose 21 files are sought.
inline Bytes sharedFillerChain() {
  constexpr int kImages = 64;
  constexpr int kImageSize = 976;
  constexpr int kFillerData = 5;
  constexpr int kIdSectorData = 256;
  constexpr int kFillers = kMaxSectorsPerTrack - 2;
  const std::size_t chain = static_cast<std::size_t>(kImages) * kImageSize;
  const std::size_t step = kSectorHeaderSize + kFillerData;
  const std::size_t idSector = chain + step * kFillers;
  Bytes bytes = imagesJumpingTo(kImages, kImageSize, 163, chain, kMaxSectorsPerTrack,
                                idSector + kSectorHeaderSize + kIdSectorData);
  for (int i = 0; i < kFillers; ++i) {
    const std::size_t at = chain + step * static_cast<std::size_t>(i);
    putSectorHeader(bytes, at, 0xE5, 0xE5, 0xE5, 0xE5, kMaxSectorsPerTrack, kFillerData);
    for (int b = 0; b < kFillerData; ++b) bytes[at + kSectorHeaderSize + b] = 0xE5;
  }
  putSectorHeader(bytes, idSector, 0, 0, 1, 1, kMaxSectorsPerTrack, kIdSectorData);
  bytes[idSector + kSectorHeaderSize + kIdSectorData - 1] = 2;
  return bytes;
}

// 64 images whose 164 tracks all share one run of 256 headers, R 0 to 255 of C 0, H 0, N 1
// with no data: every track of every image has a sector in each of 256 map rows.
inline Bytes sharedRRows() {
  constexpr int kImages = 64;
  constexpr int kImageSize = kImageHeaderSize + kSectorHeaderSize;
  constexpr int kRows = 256;
  const std::size_t shared = static_cast<std::size_t>(kImages) * kImageSize;
  Bytes bytes = imagesJumpingTo(kImages, kImageSize, kTrackCount, shared, kRows + 1,
                                shared + static_cast<std::size_t>(kSectorHeaderSize) * kRows);
  for (int r = 0; r < kRows; ++r) {
    putSectorHeader(bytes, shared + static_cast<std::size_t>(kSectorHeaderSize) * r, 0, 0, r, 1,
                    kRows + 1, 0);
  }
  return bytes;
}

// A data disk whose unused track-table entries start 16 bytes apart in a run of zeros at its end:
// each such track is a chain of 65,535 headers of no data, each chain one header past the one
// before, so that no two walks reach a header at the same place.
inline Bytes unusedTracksInZeros() {
  Bytes bytes = buildImage(setDisk(401, 1));
  const std::size_t zeros = bytes.size();
  const int unused = kTrackCount - kDiskTracks;
  bytes.resize(zeros + static_cast<std::size_t>(kSectorHeaderSize) * (kMaxSectorsPerTrack + unused),
               0);
  ImageHeader::DiskSize::put(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  for (int t = 0; t < unused; ++t) {
    ImageHeader::TrackTable::put(bytes.data(), kDiskTracks + t,
                                 static_cast<std::int64_t>(zeros) + kSectorHeaderSize * t);
  }
  return bytes;
}

// The crafted inputs by name, for the replay test and the benchmark's generator.
inline std::vector<std::pair<std::string, Bytes>> craftedInputs() {
  return {{"shared-filler-chain", sharedFillerChain()},
          {"shared-r-rows", sharedRRows()},
          {"unused-tracks-in-zeros", unusedTracksInZeros()}};
}

}  // namespace d88test
