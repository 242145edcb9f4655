#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "platform/foundation/test_environment.h"

int main(int argc, char** argv) {
  platform::MarkAsTestProcess();
  doctest::Context context(argc, argv);
  return context.run();
}
