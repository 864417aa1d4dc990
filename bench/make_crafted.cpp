// Writes the benchmark's crafted inputs into a folder: each D88 file of tests/crafted_inputs.h
// as NAME.d88, and many-files/ with 10,000 files of one empty image header each.
//
//   bench_make_crafted FOLDER

#include <cstdio>
#include <string>

#include "crafted_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: bench_make_crafted FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  for (const auto& [name, bytes] : d88test::craftedInputs()) {
    const std::string path = folder + "/" + name + ".d88";
    if (!d88test::writeBytes(path, bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  d88test::Bytes header(kImageHeaderSize, 0);
  ImageHeader::DiskSize::put(header.data(), kImageHeaderSize);
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/many-files/%05d.d88", i);
    if (!d88test::writeBytes(folder + name, header)) {
      std::perror(name);
      return 1;
    }
  }
  return 0;
}
