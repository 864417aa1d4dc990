// Writes the fuzzers' seed inputs into the folder given as the only argument.

#include <cstdio>
#include <string>

#include "flux_seeds.h"
#include "seeds.h"

int main(int argc, char** argv) {
  // A leading '-' is refused too, so a mistyped option gets the usage text instead of being taken
  // for a folder.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: make_seeds FOLDER\n", stderr);
    return 1;
  }
  for (const auto& [name, bytes] : d88test::fuzzSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".d88";
    // The first failed write ends the run with status 1; seeds written before it stay in the
    // folder.
    if (!d88test::writeBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  // These names are used as they stand, with no extension added.
  for (const auto& [name, bytes] : fluxtest::fluxSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + name;
    if (!d88test::writeBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  for (const auto& [name, bytes] : d88test::fluxFuzzSeeds()) {
    const std::string path = std::string(argv[1]) + "/" + name + ".flux";
    if (!d88test::writeBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
