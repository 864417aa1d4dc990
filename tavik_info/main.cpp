/*
 * Passes the wrapped arguments to tavikInfoMain and returns its result.
 */
#include "info_main.h"
#include "paths.h"

int main(int argc, char** argv) {
  Utf8Arguments args(argc, argv);
  return tavikInfoMain(args.count(), args.values());
}
