/*
 * Checks that a consuming handler keeps messages out of the log and a passing one lets them
 * through unchanged. Once the handler is removed, messages go straight to the log.
 */
#include "services/developer_message.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/log_sink.h"

TEST_CASE("Developer messages reach the handler first, then the log") {
  platform::ScopedLogCapture log;
  std::vector<std::string> seen;
  bool consume = true;
  KRVLogDeveloperMessageSetTestingHandler([&](const std::string& message) {
    seen.push_back(message);
    return consume;
  });
  KRVLogDeveloperMessageImpl("consumed %@ 100%");
  CHECK(seen == std::vector<std::string>{"consumed %@ 100%"});
  CHECK(log.lines().empty());

  consume = false;
  KRVLogDeveloperMessageImpl("passed on %@ 100%");
  CHECK(seen.size() == 2);
  // The message is data, never a format.
  CHECK(log.lines() == std::vector<std::string>{"passed on %@ 100%"});

  // Removing the handler also matters because it captures seen and consume by reference, and the
  // process-wide slot outlives this test.
  KRVLogDeveloperMessageSetTestingHandler(nullptr);
  KRVLogDeveloperMessageImpl("no handler");
  CHECK(seen.size() == 2);
  CHECK(log.contains("no handler"));
}
