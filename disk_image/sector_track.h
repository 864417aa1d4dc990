#pragma once

#include "flux_track.h"

// One track of a sector image (IMD, a raw image): the sectors it holds, given as the decoder
// gives a flux track's, so that one consumer takes both. Each sector is of revolution 0, with a
// good ID CRC; hasData, deleted and dataCrcGood say what the image recorded.
struct SectorTrack {
  int cylinder = 0;
  int head = 0;
  // encoding and dataRateKbps as the image says them (kUnknown and 0 when it does not), one
  // revolution, rpm 0.
  DecodedTrack track;
};
