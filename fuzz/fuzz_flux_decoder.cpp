/*
 * Passes each libFuzzer input unchanged to the shared decoder check, which aborts on failure.
 */
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzFluxDecoder(data, size);
  return 0;
}
