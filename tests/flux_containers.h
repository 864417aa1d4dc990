#pragma once

// Writes flux and sector image containers in memory (SCP, KryoFlux stream, HFE, IMD) from
// interval and cell lists, for the tests and the fuzz seeds. Fields that a writer works out can
// be replaced by values a real file would never hold.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d88_builder.h"
#include "hfe_reader.h"
#include "imd_reader.h"
#include "kryoflux_reader.h"
#include "raw_sector_image.h"
#include "scp_reader.h"

namespace fluxtest {

using d88test::Bytes;

inline void appendLe16(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendLe32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// --- SCP ---

struct ScpTrack {
  // cylinder × 2 + head for a double-sided file.
  int number = 0;
  // Intervals of each revolution, in ticks.
  std::vector<std::vector<std::uint32_t>> revolutions;
  // Index time of each revolution; empty for the sum of its intervals.
  std::vector<std::uint32_t> indexTicks;
  // Replaces the flux count of every revolution entry when not -1.
  std::int64_t fluxCount = -1;
  // Replaces the track number in the block when not -1.
  int blockNumber = -1;
};

struct ScpFile {
  std::vector<ScpTrack> tracks;
  int flags = kScpFlagIndexCued;
  int heads = kScpBothHeads;
  int resolution = 0;
  // Revolutions in the header; -1 for the most any track holds.
  int revolutions = -1;
  // Added to the correct checksum.
  std::uint32_t checksumError = 0;
  // Replaces table entries: entry, offset.
  std::vector<std::pair<int, std::uint32_t>> entries;
};

// The values of one interval: 0 for each 65,536 it holds, then the rest (never 0).
inline void appendScpInterval(Bytes& bytes, std::uint32_t ticks) {
  while (ticks >= 0x10000) {
    bytes.push_back(0);
    bytes.push_back(0);
    ticks -= 0x10000;
  }
  if (ticks == 0) ticks = 1;
  bytes.push_back(static_cast<std::uint8_t>(ticks >> 8));
  bytes.push_back(static_cast<std::uint8_t>(ticks));
}

inline Bytes writeScp(const ScpFile& file) {
  int revolutions = file.revolutions;
  if (revolutions < 0) {
    revolutions = 0;
    for (const ScpTrack& track : file.tracks) {
      revolutions = std::max(revolutions, static_cast<int>(track.revolutions.size()));
    }
  }
  using Table = ScpFields::TrackTable;
  Bytes bytes(Table::kEnd, 0);
  std::memcpy(bytes.data(), kScpMagic, kScpMagicLength);
  ScpFields::Version::put(bytes.data(), 0x24);
  ScpFields::DiskType::put(bytes.data(), 0x80);
  ScpFields::Revolutions::put(bytes.data(), revolutions);
  int last = 0;
  for (const ScpTrack& track : file.tracks) last = std::max(last, track.number);
  ScpFields::EndTrack::put(bytes.data(), last);
  ScpFields::Flags::put(bytes.data(), file.flags);
  ScpFields::Heads::put(bytes.data(), file.heads);
  ScpFields::Resolution::put(bytes.data(), file.resolution);
  for (const ScpTrack& track : file.tracks) {
    const std::size_t start = bytes.size();
    Table::put(bytes.data(), track.number, static_cast<std::int64_t>(start));
    appendText(bytes, kScpTrackMagic);
    bytes.push_back(
        static_cast<std::uint8_t>(track.blockNumber >= 0 ? track.blockNumber : track.number));
    const std::size_t entries = bytes.size();
    bytes.resize(entries + static_cast<std::size_t>(revolutions) * ScpRevolutionEntry::kSize, 0);
    for (std::size_t k = 0;
         k < track.revolutions.size() && k < static_cast<std::size_t>(revolutions); ++k) {
      const std::size_t entry = entries + k * ScpRevolutionEntry::kSize;
      const std::size_t data = bytes.size();
      std::uint32_t sum = 0;
      for (std::uint32_t ticks : track.revolutions[k]) {
        appendScpInterval(bytes, ticks);
        sum += ticks;
      }
      ScpRevolutionEntry::IndexTime::put(&bytes[entry],
                                         k < track.indexTicks.size() ? track.indexTicks[k] : sum);
      ScpRevolutionEntry::FluxCount::put(
          &bytes[entry], track.fluxCount >= 0
                             ? track.fluxCount
                             : static_cast<std::int64_t>((bytes.size() - data) / 2));
      ScpRevolutionEntry::DataOffset::put(&bytes[entry], static_cast<std::int64_t>(data - start));
    }
  }
  for (const auto& [entry, offset] : file.entries) {
    Table::put(bytes.data(), entry, offset);
  }
  std::uint32_t sum = 0;
  for (std::size_t i = Table::kOffset; i < bytes.size(); ++i) sum += bytes[i];
  ScpFields::Checksum::put(bytes.data(), sum + file.checksumError);
  return bytes;
}

// --- KryoFlux stream ---

struct KryoFluxStream {
  // Intervals in sample clocks.
  std::vector<std::uint32_t> intervals;
  // An index falls at the start of each interval named here.
  std::vector<std::size_t> indexAt;
  // The stream position that each index block claims, in place of the true one, when not -1.
  std::vector<std::int64_t> indexPositions;
  // KFInfo's sck= and ick=, when not 0.
  double sampleHz = 0;
  double indexHz = 0;
  // A Nop1, Nop2 and Nop3 before each interval whose number is a multiple of this, when not 0.
  std::size_t nopEvery = 0;
  // Leaves out StreamEnd and EOF.
  bool unterminated = false;
};

inline void appendOob(Bytes& bytes, std::uint8_t type, const Bytes& payload) {
  bytes.push_back(kKfOob);
  bytes.push_back(type);
  appendLe16(bytes, static_cast<std::uint32_t>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
}

inline Bytes writeKryoFluxStream(const KryoFluxStream& stream) {
  Bytes bytes;
  std::uint32_t position = 0;
  if (stream.sampleHz != 0 || stream.indexHz != 0) {
    std::string text = "name=flux_containers, version=1";
    if (stream.sampleHz != 0) text += ", sck=" + std::to_string(stream.sampleHz);
    if (stream.indexHz != 0) text += ", ick=" + std::to_string(stream.indexHz);
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    appendOob(bytes, kKfOobKfInfo, payload);
  }
  Bytes info;
  appendLe32(info, 0);
  appendLe32(info, 0);
  appendOob(bytes, kKfOobStreamInfo, info);
  const double sampleHz = stream.sampleHz != 0 ? stream.sampleHz : kKfDefaultSampleClockHz;
  const double indexHz = stream.indexHz != 0 ? stream.indexHz : kKfDefaultIndexClockHz;
  std::uint64_t elapsed = 0;
  for (std::size_t i = 0; i <= stream.intervals.size(); ++i) {
    for (std::size_t k = 0; k < stream.indexAt.size(); ++k) {
      if (stream.indexAt[k] != i) continue;
      const bool claimed = k < stream.indexPositions.size() && stream.indexPositions[k] >= 0;
      Bytes index;
      appendLe32(index, claimed ? static_cast<std::uint32_t>(stream.indexPositions[k]) : position);
      appendLe32(index, 0);
      appendLe32(index, static_cast<std::uint32_t>(elapsed * indexHz / sampleHz + 0.5));
      appendOob(bytes, kKfOobIndex, index);
    }
    if (i == stream.intervals.size()) break;
    if (stream.nopEvery != 0 && i % stream.nopEvery == 0) {
      bytes.insert(bytes.end(), {kKfNop1, kKfNop2, 0, kKfNop3, 0, 0});
      position += 6;
    }
    std::uint32_t value = stream.intervals[i];
    elapsed += value;
    while (value >= kKfOverflow) {
      bytes.push_back(kKfOvl16);
      ++position;
      value -= kKfOverflow;
    }
    if (value >= 0x800) {
      bytes.insert(bytes.end(), {kKfFlux3, static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value)});
      position += 3;
    } else if (value >= kKfFlux1First && value <= 0xFF) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      position += 1;
    } else {
      bytes.insert(bytes.end(),
                   {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
      position += 2;
    }
  }
  if (!stream.unterminated) {
    Bytes end;
    appendLe32(end, position);
    appendLe32(end, 0);
    appendOob(bytes, kKfOobStreamEnd, end);
    bytes.insert(bytes.end(), {kKfOob, kKfOobEof, kKfOobEof, kKfOobEof});
  }
  return bytes;
}

// --- HFE ---

// Cells as an HFE track side holds them: least significant bit first, the last byte padded
// with 0 cells.
inline Bytes hfeCells(const std::vector<bool>& cells) {
  Bytes bytes((cells.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i]) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | 1 << (i % 8));
  }
  return bytes;
}

// The cells of intervals given in cells: each interval is its 0 cells and then a 1.
inline std::vector<bool> cellsOfIntervals(const std::vector<std::uint32_t>& intervals) {
  std::vector<bool> cells;
  for (std::uint32_t n : intervals) {
    cells.insert(cells.end(), n - 1, false);
    cells.push_back(true);
  }
  return cells;
}

// A byte bit-reversed: how v3 opcodes and their arguments stand in a track's bytes.
inline std::uint8_t hfeReversed(std::uint8_t byte) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<std::uint8_t>(out | ((byte >> i) & 1) << (7 - i));
  return out;
}

struct HfeFile {
  bool v3 = false;
  int bitRateKbps = 250;
  int sides = 2;
  // The bytes of each track's sides, as hfeCells gives them: tracks[cylinder][head].
  std::vector<std::vector<Bytes>> tracks;
  // Replaces the track list's block when not -1.
  int trackListBlock = -1;
  // Replaces track entries: cylinder, block, length.
  std::vector<std::array<int, 3>> entries;
};

inline Bytes writeHfe(const HfeFile& file) {
  Bytes bytes(kHfeBlockSize, 0xFF);
  std::memcpy(bytes.data(), file.v3 ? kHfeV3Magic : kHfeV1Magic, kHfeMagicLength);
  HfeFields::Revision::put(bytes.data(), 0);
  HfeFields::Tracks::put(bytes.data(), static_cast<std::int64_t>(file.tracks.size()));
  HfeFields::Sides::put(bytes.data(), file.sides);
  HfeFields::Encoding::put(bytes.data(), 0);
  HfeFields::BitRate::put(bytes.data(), file.bitRateKbps);
  HfeFields::Rpm::put(bytes.data(), 300);
  HfeFields::Interface::put(bytes.data(), 7);
  HfeFields::TrackList::put(bytes.data(), file.trackListBlock >= 0 ? file.trackListBlock : 1);
  const std::size_t list = bytes.size();
  bytes.resize(list + kHfeBlockSize, 0xFF);
  for (std::size_t c = 0; c < file.tracks.size(); ++c) {
    std::size_t longest = 0;
    for (const Bytes& side : file.tracks[c]) longest = std::max(longest, side.size());
    const std::size_t blocks = (longest + kHfeSideBytes - 1) / kHfeSideBytes;
    std::uint8_t* entry = &bytes[list + c * HfeTrackEntry::kSize];
    HfeTrackEntry::Block::put(entry, static_cast<std::int64_t>(bytes.size() / kHfeBlockSize));
    HfeTrackEntry::Length::put(entry, static_cast<std::int64_t>(2 * longest));
    for (std::size_t b = 0; b < blocks; ++b) {
      for (int side = 0; side < 2; ++side) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(kHfeSideBytes); ++i) {
          const std::size_t at = b * kHfeSideBytes + i;
          const Bytes* cells = static_cast<std::size_t>(side) < file.tracks[c].size()
                                   ? &file.tracks[c][side]
                                   : nullptr;
          bytes.push_back(cells != nullptr && at < cells->size() ? (*cells)[at] : 0);
        }
      }
    }
  }
  for (const auto& [c, block, length] : file.entries) {
    HfeTrackEntry::Block::put(&bytes[list + c * HfeTrackEntry::kSize], block);
    HfeTrackEntry::Length::put(&bytes[list + c * HfeTrackEntry::kSize], length);
  }
  return bytes;
}

// --- IMD ---

struct ImdSector {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  // A record type, kImdRecord...; compressed ones store data[0].
  std::uint8_t type = kImdRecordNormal;
  Bytes data;
};

struct ImdTrack {
  int mode = 5;
  int cylinder = 0;
  int head = 0;
  int sizeCode = 1;
  bool cylinderMap = false;
  bool headMap = false;
  std::vector<ImdSector> sectors;
};

inline Bytes writeImd(const std::vector<ImdTrack>& tracks) {
  Bytes bytes;
  appendText(bytes, "IMD 1.18: 04/01/2027 12:00:00\r\nflux_containers\r\n");
  bytes.push_back(kImdCommentEnd);
  for (const ImdTrack& track : tracks) {
    bytes.push_back(static_cast<std::uint8_t>(track.mode));
    bytes.push_back(static_cast<std::uint8_t>(track.cylinder));
    bytes.push_back(static_cast<std::uint8_t>(track.head |
                                              (track.cylinderMap ? kImdCylinderMapFlag : 0) |
                                              (track.headMap ? kImdHeadMapFlag : 0)));
    bytes.push_back(static_cast<std::uint8_t>(track.sectors.size()));
    bytes.push_back(static_cast<std::uint8_t>(track.sizeCode));
    for (const ImdSector& s : track.sectors) bytes.push_back(s.r);
    if (track.cylinderMap) {
      for (const ImdSector& s : track.sectors) bytes.push_back(s.c);
    }
    if (track.headMap) {
      for (const ImdSector& s : track.sectors) bytes.push_back(s.h);
    }
    if (track.sizeCode == kImdSizeTable) {
      for (const ImdSector& s : track.sectors)
        appendLe16(bytes, static_cast<std::uint32_t>(s.data.size()));
    }
    for (const ImdSector& s : track.sectors) {
      bytes.push_back(s.type);
      if (s.type == kImdRecordUnavailable) continue;
      if (s.type % 2 == 0) {
        bytes.push_back(s.data.empty() ? 0 : s.data[0]);
      } else {
        bytes.insert(bytes.end(), s.data.begin(), s.data.end());
      }
    }
  }
  return bytes;
}

// --- Raw 2D image ---

// The bytes of sector (c, h, r) in rawImage.
inline Bytes rawSectorBytes(int c, int h, int r) {
  Bytes bytes(static_cast<std::size_t>(kRaw2D.sectorBytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(c * 7 + h * 31 + r * 13 + i);
  }
  return bytes;
}

// A raw 2D image of rawSectorBytes, C/H/R order.
inline Bytes rawImage() {
  Bytes bytes;
  for (int c = 0; c < kRaw2D.cylinders; ++c) {
    for (int h = 0; h < kRaw2D.heads; ++h) {
      for (int r = 1; r <= kRaw2D.sectors; ++r) {
        const Bytes sector = rawSectorBytes(c, h, r);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
      }
    }
  }
  return bytes;
}

}  // namespace fluxtest
