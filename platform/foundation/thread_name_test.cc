/*
 * Checks that OSThreadNameFor cuts names to the 15-byte limit without splitting a UTF-8 character.
 * It also checks that a name set on a thread reaches the OS shortened while CurrentThreadName
 * returns it whole, and that a thread named only through pthread reports the OS name.
 */
#include "platform/foundation/thread_name.h"

#include <doctest/doctest.h>
#include <pthread.h>

#include <thread>

namespace platform {

TEST_CASE("thread names longer than the OS allows are shortened for the OS only") {
  struct Case {
    std::string name;
    std::string osName;
  };
  const Case cases[] = {
      {"worker", "worker"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"com.orvane.Maps.LabelingBehavior", "com.orvane.Maps"},
      // "é" is two bytes across the 15-byte limit: it is dropped whole, never split.
      {"fourteen bytes\xC3\xA9 more", "fourteen bytes"},
      {"", ""},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    CHECK(OSThreadNameFor(c.name) == c.osName);
    std::string seenByOS, seenFull;
    bool accepted = false;
    // Each case runs on a fresh thread, so the thread_local full name from one case cannot carry
    // into another or rename the test's own thread.
    std::thread([&] {
      accepted = SetCurrentThreadName(c.name);
      char buffer[16] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      seenByOS = buffer;
      seenFull = CurrentThreadName();
    }).join();
    CHECK(accepted);
    CHECK(seenByOS == c.osName);
    CHECK(seenFull == c.name);
  }
}

TEST_CASE("an unnamed thread reports the OS name") {
  std::string name;
  std::thread([&] {
    // The name is set directly through pthread, so no full name is stored and CurrentThreadName
    // falls back to the OS.
    pthread_setname_np(pthread_self(), "set-by-os");
    name = CurrentThreadName();
  }).join();
  CHECK(name == "set-by-os");
}

}  // namespace platform
