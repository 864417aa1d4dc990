/*
 * Passes each libFuzzer input unchanged to the flux image check shared with the replay test.
 */
#include "flux_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzFluxImage(data, size);
  return 0;
}
