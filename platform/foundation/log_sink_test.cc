/*
 * Checks line splitting, restoring after nested captures, whole lines under concurrent logging,
 * and that installing null yields a standard error sink.
 */
#include "platform/foundation/log_sink.h"

#include <doctest/doctest.h>

#include <thread>
#include <vector>

namespace platform {

TEST_CASE("log sink captures whole lines and restores the previous sink") {
  std::shared_ptr<LogSink> before = LogSink::Current();
  {
    ScopedLogCapture capture;
    CHECK(LogSink::Current() != before);
    LogSink::Log("first line\nsecond line\n");
    LogSink::Log("");
    LogSink::Log("a\n\nb");
    // Two lines from the first message, one empty line for the empty message, and three from
    // "a\n\nb".
    CHECK(capture.lines() ==
          std::vector<std::string>{"first line", "second line", "", "a", "", "b"});
    CHECK(capture.contains("second"));
    CHECK_FALSE(capture.contains("third"));
    {
      ScopedLogCapture inner;
      LogSink::Log("inner only");
      CHECK(inner.lines() == std::vector<std::string>{"inner only"});
    }
    LogSink::Log("outer again");
    CHECK(capture.lines().back() == "outer again");
    // Lines logged while the inner capture was installed went only to it.
    CHECK_FALSE(capture.contains("inner only"));
  }
  CHECK(LogSink::Current() == before);
}

TEST_CASE("log sink keeps lines from many threads whole") {
  ScopedLogCapture capture;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        LogSink::Log("thread " + std::to_string(t) + " line " + std::to_string(i) + "\nnext");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = capture.lines();
  // 8 threads times 200 messages of two lines each gives 3200 lines, half of them numbered.
  REQUIRE(lines.size() == kThreads * kLines * 2);
  size_t numbered = 0;
  for (const std::string& line : lines) {
    CHECK((line == "next" || line.starts_with("thread ")));
    if (line != "next") ++numbered;
  }
  CHECK(numbered == kThreads * kLines);
}

TEST_CASE("installing a null sink restores standard error") {
  std::shared_ptr<LogSink> previous = LogSink::Install(nullptr);
  // Install put a fresh standard error sink in place of the null.
  CHECK(dynamic_cast<StandardErrorLogSink*>(LogSink::Current().get()) != nullptr);
  LogSink::Install(previous);
  // Putting back the returned sink restores the very same object.
  CHECK(LogSink::Current() == previous);
}

}  // namespace platform
