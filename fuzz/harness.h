#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the fuzzers, callable from the fuzzers and from the replay test alike.

// The input is a D88 file; its last bytes also choose the arguments of the reads.
void fuzzD88File(const std::uint8_t* data, std::size_t size);

// The input is the D88 file of a whole run of tavik, in a folder of its own, and with its last
// byte's bit 1 set a second, cut-short dump of it too; the files must be those the assembly of
// the inputs chooses, and every file changed and put back must come back from the copies.
void fuzzExtract(const std::uint8_t* data, std::size_t size);

// The input is one D88 file, or two when its last byte is odd (split in the middle): the whole
// tavik-info report of it, text with a map and JSON, which must be valid UTF-8 and valid JSON.
void fuzzInfo(const std::uint8_t* data, std::size_t size);

// The same report without the map, text and JSON.
void fuzzInfoWithoutMap(const std::uint8_t* data, std::size_t size);

// The input is one track of flux (fuzz/flux_input.h), decoded; every sector found must hold no
// more than its size code allows and lie in a revolution of the track.
void fuzzFluxDecoder(const std::uint8_t* data, std::size_t size);
