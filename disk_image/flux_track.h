#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One track of a flux dump as a reader hands it to the decoder: the times between flux
// transitions of every revolution read, back to back in one stream, so that a sector that
// crosses the index is read whole. Readers of every flux kind (SCP, KryoFlux stream, HFE) give
// this; the decoder knows no file format.
struct FluxTrack {
  // Where the drive's head stood, as the dump names it.
  int cylinder = 0;
  int head = 0;
  // Nanoseconds of one tick of intervals.
  double tickNs = 25.0;
  // Ticks between consecutive transitions; a reader has folded its overflow codes in, and an
  // interval is never 0.
  std::vector<std::uint32_t> intervals;
  // Where each revolution starts in intervals, in order; revolution k runs up to the start of
  // k + 1, the last one to the end. Empty means one revolution from 0.
  std::vector<std::size_t> revolutionStarts;
  // Nanoseconds of each revolution, index to index, as the dump measured it; 0 where unknown.
  std::vector<double> revolutionNs;
};

// How the sectors of a track were recorded.
enum class TrackEncoding : std::uint8_t { kUnknown, kFm, kMfm };

// One sector as the decoder read it in one revolution.
struct DecodedSector {
  // The revolution in which its ID mark starts.
  int revolution = 0;
  // Its ID field: C, H, R, N.
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  bool idCrcGood = false;
  // A data mark followed the ID within the gap the IBM layout allows.
  bool hasData = false;
  // The data mark was F8, deleted data.
  bool deleted = false;
  bool dataCrcGood = false;
  // 128 << n bytes, or fewer where the stream ended inside the field.
  std::vector<std::uint8_t> data;
  // The field was read to the end of its two CRC bytes, which dataCrc holds as read (the first
  // in the high byte): with them, bytes voted from several bad reads can be checked.
  bool dataCrcRead = false;
  std::uint16_t dataCrc = 0;
};

// What the decoder found on one track.
struct DecodedTrack {
  TrackEncoding encoding = TrackEncoding::kUnknown;
  // Data rate found from the flux: 125, 250 or 500 kbit/s; 0 when no sector was found.
  int dataRateKbps = 0;
  // Revolutions in the stream, and the speed measured from them (0 when unknown).
  int revolutions = 0;
  double rpm = 0;
  // Every ID mark found, in stream order.
  std::vector<DecodedSector> sectors;
  // Decoding stopped before the last revolution: sectors holds what the first ones gave, each as
  // the whole stream gives it, save a field cut off where decoding stopped.
  bool partial = false;
};
