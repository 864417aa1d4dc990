#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the two fuzzers, callable from the fuzzers and from the replay test alike.

// The input is a D88 file; its last bytes also choose the arguments of the reads.
void fuzzD88File(const std::uint8_t* data, std::size_t size);

// The input is the D88 file of a whole run of tavik, in a folder of its own.
void fuzzExtract(const std::uint8_t* data, std::size_t size);
