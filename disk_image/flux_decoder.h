#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "flux_track.h"

// Finds the sectors of one track in its flux, as an IBM floppy controller reads them: MFM at 250
// or 500 kbit/s, FM at 125 or 250, the encoding and the rate found from the flux itself (a disk
// written at 360 rpm and read at 300 included). The revolutions are read as one stream, so a
// sector that crosses the index is read whole. Every ID mark found is one DecodedSector, in
// stream order; a data field is read only after an ID whose CRC is good. A size code N above 7 is
// read as 7. Time is linear in the intervals, and memory bounded by them; any flux, however
// malformed, gives a track (empty where nothing is found).
DecodedTrack decodeTrack(const FluxTrack& track);
// The encoding and rate are found from the first intervals of the stream, this many: once a
// stream holds them, a field read whole depends on no flux after it.
inline constexpr std::size_t kRateSampleIntervals = std::size_t{1} << 16;
// The same, stopping after a revolution once enough, given the sectors found so far, says so
// (the track is then partial). The revolutions read are read as the whole stream reads them;
// enough must want a good ID.
DecodedTrack decodeTrack(const FluxTrack& track,
                         const std::function<bool(const std::vector<DecodedSector>&)>& enough);

// The CRC that a data field of these bytes carries, in the encoding's layout: over the MFM sync
// bytes (A1 A1 A1) and the mark, or the FM mark alone, FB or F8 (deleted), then the bytes.
std::uint16_t dataFieldCrc(TrackEncoding encoding, bool deleted, const std::uint8_t* data,
                           std::size_t size);
