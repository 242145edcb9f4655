#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "platform/foundation/test_environment.h"
#include "tests/support/case_in_copy.h"

// Fontconfig keeps process-lifetime caches that the leak checker would report at exit from any
// test that draws text; they are the library's, not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return krv_testing::kLeakSuppressions; }

// The sanitizer runtime's record of dynamic thread-local blocks (those of libraries loaded at run
// time, the GL driver's among them) misreads this C library's table of them: the leak check at
// exit then read a block at a made-up address and died ("Tracer caught signal 11"), depending
// only on how earlier tests had laid out memory. Without the record the check still scans every
// thread's stack and static thread-local block, where all of the project's own data lives.
extern "C" const char* __asan_default_options() { return krv_testing::kAddressSanitizerOptions; }

int main(int argc, char** argv) {
  platform::MarkAsTestProcess();
  doctest::Context context(argc, argv);
  return context.run();
}
