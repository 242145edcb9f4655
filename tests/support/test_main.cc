#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "platform/foundation/test_environment.h"

// Fontconfig keeps process-lifetime caches that the leak checker would report at exit from any
// test that draws text; they are the library's, not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  platform::MarkAsTestProcess();
  doctest::Context context(argc, argv);
  return context.run();
}
