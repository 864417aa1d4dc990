#include "extraction_plans.h"
#include "paths.h"

int main(int argc, char** argv) {
  Utf8Arguments args(argc, argv);
  return tavikMain(args.count(), args.values());
}
