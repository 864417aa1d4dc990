/*
 * Passes each libFuzzer input to fuzzD88File, whose failed checks abort.
 */
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzD88File(data, size);
  return 0;
}
