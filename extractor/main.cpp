/*
 * Hands the arguments, held by Utf8Arguments, to tavikMain and returns its status.
 */
#include "paths.h"
#include "tavik_main.h"

int main(int argc, char** argv) {
  Utf8Arguments args(argc, argv);
  return tavikMain(args.count(), args.values());
}
