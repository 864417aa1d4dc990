// Every input that ever found a fault, and the seeds, through every fuzzer's body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "crafted_inputs.h"
#include "flux_harness.h"
#include "flux_seeds.h"
#include "harness.h"
#include "seeds.h"

namespace {

void replayFlux(const d88test::Bytes& input) {
  fuzzScpReader(input.data(), input.size());
  fuzzKryoFluxReader(input.data(), input.size());
  fuzzHfeReader(input.data(), input.size());
  fuzzImdReader(input.data(), input.size());
  fuzzRawSectorImage(input.data(), input.size());
  fuzzFluxImage(input.data(), input.size());
}

void replay(const d88test::Bytes& input) {
  fuzzD88File(input.data(), input.size());
  fuzzExtract(input.data(), input.size());
  fuzzInfo(input.data(), input.size());
  replayFlux(input);
  fuzzFluxDecoder(input.data(), input.size());
}

TEST(FuzzReplayTest, Seeds) {
  for (const auto& [name, bytes] : d88test::fuzzSeeds()) {
    SCOPED_TRACE(name);
    replay(bytes);
  }
}

TEST(FuzzReplayTest, FluxReaderSeeds) {
  for (const auto& [name, bytes] : fluxtest::fluxSeeds()) {
    SCOPED_TRACE(name);
    replayFlux(bytes);
  }
}

TEST(FuzzReplayTest, FluxDecoderSeeds) {
  for (const auto& [name, bytes] : d88test::fluxFuzzSeeds()) {
    SCOPED_TRACE(name);
    fuzzFluxDecoder(bytes.data(), bytes.size());
  }
}

// The inputs crafted to cost the most their bytes allow (the benchmark times them). Their maps
// run to hundreds of megabytes of text, so the report is checked without one here.
TEST(FuzzReplayTest, CraftedInputs) {
  for (const auto& [name, bytes] : d88test::craftedInputs()) {
    SCOPED_TRACE(name);
    fuzzD88File(bytes.data(), bytes.size());
    fuzzExtract(bytes.data(), bytes.size());
    fuzzInfoWithoutMap(bytes.data(), bytes.size());
  }
}

TEST(FuzzReplayTest, InputsThatFoundFaults) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TAVIK_FUZZ_REGRESSIONS)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().string());
    ++replayed;
    std::ifstream in(entry.path(), std::ios::binary);
    const d88test::Bytes input((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    replay(input);
  }
  if (replayed == 0) GTEST_SKIP() << "fuzz/regressions/ holds no input that found a fault yet";
}

}  // namespace
