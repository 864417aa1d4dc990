#include "extraction_plans.h"

int main(int argc, char** argv) {
  return tavikMain(argc, argv);
}
