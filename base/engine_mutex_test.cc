#include "base/engine_mutex.h"

#include <doctest/doctest.h>

#include <thread>
#include <vector>

#include "base/internal_report.h"
#include "platform/foundation/log_sink.h"

namespace krvcore {
namespace base {
namespace {

TEST_CASE("The engine mutex serialises threads") {
  KRVx_Mutex mutex;
  int64_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        WriterMutexLock lock(&mutex);
        total += 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ReaderMutexLock lock(&mutex);
  CHECK(total == 40000);
}

TEST_CASE("Mutex calls retry on interruption and report other failures") {
  platform::ScopedLogCapture capture;
  int calls = 0;
  // Two interruptions, then success.
  CHECK(detail::CallMutexFunction([&] { return ++calls < 3 ? 4 : 0; }) == 0);
  CHECK(calls == 3);
  CHECK(capture.lines().empty());

  // A failure is reported (dropped under tests, since it is a non-fatal report) and returned
  // to the caller, who goes on.
  CHECK(detail::CallMutexFunction([] { return 22; }) == 22);
  CHECK(capture.lines().empty());
}

}  // namespace
}  // namespace base
}  // namespace krvcore
