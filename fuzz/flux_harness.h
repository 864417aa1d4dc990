#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the flux and sector image readers' fuzzers, callable from the fuzzers and from
// the replay test alike. Each reads every track its input holds and checks what a FluxTrack or
// a SectorTrack promises: no interval of 0, revolutions in order and within the limits.

// The input is an SCP file.
void fuzzScpReader(const std::uint8_t* data, std::size_t size);
// The input is one KryoFlux stream file; its first bytes are also tried as a file name.
void fuzzKryoFluxReader(const std::uint8_t* data, std::size_t size);
// The input is an HFE file.
void fuzzHfeReader(const std::uint8_t* data, std::size_t size);
// The input is an IMD file.
void fuzzImdReader(const std::uint8_t* data, std::size_t size);
// The input, repeated to the size of a raw 2D image, is that image.
void fuzzRawSectorImage(const std::uint8_t* data, std::size_t size);
// The input is a dump of any kind FluxImage opens, and also two KryoFlux stream files: every
// track's copies of every sector found, chosen and voted, and the dump written as a D88 image
// that the reader opens.
void fuzzFluxImage(const std::uint8_t* data, std::size_t size);
