/*
 * Exercises the logging layer through its public macros, message objects, sink registry, string
 * checks and formatting helpers. Anything that may abort or write to standard error runs through
 * base_test::RunInChild, and the test then checks the outcome's abort flag, exit code and captured
 * text. RecordingSink copies each delivered entry into parallel vectors, so a test can compare
 * messages, base names, lines and formatted text by index. Sinks are registered and removed inside
 * the child, so a registration cannot leak into later cases.
 */
#include "base/logging.h"

#include <doctest/doctest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/log_format.h"
#include "base/log_sink.h"
#include "base/log_test_util.h"
#include "platform/foundation/log_sink.h"

namespace {

// Keeps one element per delivered entry in each vector, and counts WaitUntilDelivered calls
// separately, so tests can see how often a flush waits on a sink.
class RecordingSink : public KRVx_orvane::LogSink {
 public:
  void Deliver(const Entry& entry) override {
    // The message arrives as a pointer plus length, so exactly message_len bytes are copied.
    messages.emplace_back(entry.message, entry.message_len);
    base_names.emplace_back(entry.base_filename);
    lines.push_back(entry.line);
    // Keeps the sink-side formatting, which differs from the standard-error line: it has a
    // severity letter and a timestamp.
    texts.push_back(entry.ToString());
  }
  void WaitUntilDelivered() override { ++waits; }

  std::vector<std::string> messages, base_names, texts;
  std::vector<int> lines;
  int waits = 0;
};

}  // namespace

// Only FATAL and above reach standard error, in the form "[FATAL]kind : base:line text" followed
// by a newline.
TEST_CASE("messages below fatal are dropped and fatal ones write one line and abort") {
  SUBCASE("severities up to error produce nothing") {
    const auto outcome = base_test::RunInChild([] {
      KRVx_LOG(INFO) << "info";
      KRVx_LOG(WARNING) << "warning";
      KRVx_LOG(ERROR) << "error";
    });
    // Nothing aborts, the child exits with 0 and standard error stays empty for all three
    // severities.
    CHECK_FALSE(outcome.aborted);
    CHECK(outcome.exit_code == 0);
    CHECK(outcome.stderr_text.empty());
  }
  SUBCASE("a fatal message names severity, source kind, base name and line") {
    const auto outcome = base_test::RunInChild(
        [] { KRVx_LogMessage("some/dir/B.cc", 60, KRVx_LOG_FATAL).stream() << "X"; });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text == "[FATAL]native : B.cc:60 X\n");
  }
  SUBCASE("the four-argument form carries its source kind") {
    const auto outcome = base_test::RunInChild([] { LogMessageFatal("f.cc", 7).stream() << "x"; });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text == "[FATAL]native : f.cc:7 x\n");
    const auto kinded = base_test::RunInChild(
        [] { KRVx_LogMessage("f.cc", 7, "java", KRVx_LOG_FATAL).stream() << "y"; });
    CHECK(kinded.stderr_text == "[FATAL]java : f.cc:7 y\n");
  }
  SUBCASE("the error-number text is appended") {
    const auto outcome = base_test::RunInChild([] {
      // errno is set just before the message, so the expected suffix is ": " plus strerror(2) plus
      // the number in brackets.
      errno = 2;
      KRVx_LogMessage("e.cc", 3, KRVx_LOG_FATAL).SetPerror().stream() << "open";
    });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text ==
          std::string("[FATAL]native : e.cc:3 open: ") + strerror(2) + " [2]\n");
  }
  SUBCASE("a failed check writes its expression") {
    const auto outcome = base_test::RunInChild([] {
      int x = 1;
      // The expected text is "Check failed: " and the expression, followed directly by whatever
      // was streamed.
      KRVx_CHECK(x == 2) << "x was " << x;
    });
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text.find("Check failed: x == 2 x was 1\n") != std::string::npos);
    // Only the prefix and this file's base name are pinned, because the line number of the check
    // varies.
    CHECK(outcome.stderr_text.rfind("[FATAL]native : logging_test.cc:", 0) == 0);
  }
  // With an output vector the flushed text omits the "[FATAL]kind : " prefix and goes to the
  // vector instead of standard error, and the registered sink gets nothing.
  SUBCASE("an output vector takes the text and the process still aborts") {
    const auto outcome = base_test::RunInChild([] {
      static std::vector<std::string> out;
      static RecordingSink sink;
      KRVx_orvane::AddLogSink(&sink);
      {
        KRVx_LogMessage message("v.cc", 9, KRVx_LOG_FATAL);
        message.OutputOnlyToStringVector(&out);
        message.stream() << "kept";
        message.Flush();
        // What the flush produced, reported on standard error before the abort.
        if (out.size() == 1 && out[0] == "v.cc:9 kept\n" && sink.messages.empty()) {
          fprintf(stderr, "vector-ok");
        }
      }
    });
    // Standard error holds only "vector-ok", so neither Flush nor the vector write aborted; the
    // abort came later, when message was destroyed.
    CHECK(outcome.aborted);
    CHECK(outcome.stderr_text == "vector-ok");
  }
}

TEST_CASE("sinks receive written messages in order and can be removed") {
  const auto outcome = base_test::RunInChild([] {
    // unknown is never added, so removing it checks that removing an absent sink is harmless.
    RecordingSink first, second, unknown;
    KRVx_orvane::AddLogSink(&first);
    KRVx_orvane::AddLogSink(&second);
    KRVx_orvane::RemoveLogSink(&unknown);  // changes nothing
    KRVx_LogMessage a("dir/s.cc", 11, 4);  // above fatal: written, no abort
    a.stream() << "hello";
    // Each flush delivers to every registered sink and then calls its WaitUntilDelivered once, so
    // second ends with 2 waits and first with 1.
    a.Flush();
    KRVx_orvane::RemoveLogSink(&first);
    KRVx_LogMessage b("s.cc", 12, 4);
    b.stream() << "again";
    b.Flush();
    // first was removed before the second flush, so it holds only "hello". Its base name is "s.cc"
    // even though "dir/s.cc" was passed.
    const bool ok = first.messages == std::vector<std::string>{"hello"} &&
                    second.messages == std::vector<std::string>{"hello", "again"} &&
                    first.base_names[0] == "s.cc" && first.lines[0] == 11 && first.waits == 1 &&
                    second.waits == 2 && second.texts[0].rfind("F", 0) == 0 &&
                    second.texts[0].find(" s.cc:11] hello") != std::string::npos;
    // second is removed before leaving the lambda, so the registry keeps no pointer to this stack
    // object.
    KRVx_orvane::RemoveLogSink(&second);
    // _exit hands ok back as the exit status and runs no destructors or exit handlers.
    _exit(ok ? 0 : 1);
  });
  CHECK(outcome.exit_code == 0);
  // Severity 4 is written as FATAL on standard error.
  CHECK(outcome.stderr_text.find("[FATAL]native : s.cc:11 hello\n") != std::string::npos);
}

// The text is the severity letter, the month and day as two digits each, HH:MM:SS, then
// "base:line] message". tm_mon counts from zero, so 2 is written as "03".
TEST_CASE("sink entry text pads the date and names the severity by its first letter") {
  struct tm tm = {};
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  const char message[] = "msg";
  for (auto [severity, letter] : std::vector<std::pair<int, char>>{
           {-1, 'I'}, {0, 'I'}, {1, 'W'}, {2, 'E'}, {3, 'F'}, {9, 'F'}}) {
    // The fields in order are severity, full path, base name, line, time, message pointer and
    // message length.
    KRVx_orvane::LogSink::Entry entry{severity, "a/b.cc", "b.cc", 42, &tm, message, 3};
    CHECK(entry.ToString() == std::string(1, letter) + "0304 05:06:07 b.cc:42] msg");
  }
}

TEST_CASE("StrError names known numbers and falls back for unknown ones") {
  // A sentinel value shows that StrError leaves errno unchanged, for known and unknown numbers
  // alike.
  errno = 77;
  CHECK(base::KRVx_internal::StrError(2) == strerror(2));
  CHECK(base::KRVx_internal::StrError(123456) == "Error number 123456");
  CHECK(base::KRVx_internal::StrError(-5) == "Error number -5");
  CHECK(errno == 77);
}

TEST_CASE("printf-style formatting keeps long results whole") {
  const std::string long_text(5000, 'z');
  // The 5000-byte result must come back untruncated.
  CHECK(KRVx_StringPrintf("%s", long_text.c_str()) == long_text);
  CHECK(KRVx_StringPrintf("%d-%s", 7, "x") == "7-x");
  std::string dst = "old";
  // SStringPrintf replaces "old" instead of appending, and returns the new contents.
  CHECK(KRVx_SStringPrintf(&dst, "%s", "new") == "new");
  KRVx_StringAppendF(&dst, "%03d", 5);
  CHECK(dst == "new005");
  std::string exact;
  // An output of exactly 1024 characters is a boundary case, and its full length must survive.
  KRVx_StringAppendF(&exact, "%s", std::string(1024, 'q').c_str());
  CHECK(exact.size() == 1024);
}

// Each Impl returns nullptr on success, or a message of the form "CHECK_X failed: expr (lhs vs.
// rhs)", where a null side is printed as NULL.
TEST_CASE("string checks compare by pointer then bytes") {
  const char a[] = "a";
  const char a2[] = "a";
  const char upper[] = "A";
  // Two null pointers count as equal.
  CHECK(KRVx_CheckstrcmptrueImpl(nullptr, nullptr, "x == y") == nullptr);
  // Distinct arrays with the same bytes compare equal, so the comparison goes beyond pointer
  // identity.
  CHECK(KRVx_CheckstrcmptrueImpl(a, a2, "x == y") == nullptr);
  auto failure = KRVx_CheckstrcmptrueImpl("a", "b", "x == y");
  REQUIRE(failure != nullptr);
  CHECK(*failure == "CHECK_STREQ failed: x == y (a vs. b)");
  auto null_failure = KRVx_CheckstrcmptrueImpl(nullptr, "b", "n");
  REQUIRE(null_failure != nullptr);
  CHECK(*null_failure == "CHECK_STREQ failed: n (NULL vs. b)");
  CHECK(KRVx_CheckstrcmpfalseImpl(a, "b", "x != y") == nullptr);
  auto ne = KRVx_CheckstrcmpfalseImpl(a, a2, "x != y");
  REQUIRE(ne != nullptr);
  CHECK(*ne == "CHECK_STRNE failed: x != y (a vs. a)");
  // The case-insensitive forms treat "a" and "A" as equal.
  CHECK(KRVx_CheckstrcasecmptrueImpl(a, upper, "c") == nullptr);
  REQUIRE(KRVx_CheckstrcasecmpfalseImpl(a, upper, "c") != nullptr);
  CHECK(*KRVx_CheckstrcasecmpfalseImpl(a, upper, "c") == "CHECK_STRCASENE failed: c (a vs. A)");
  CHECK(*KRVx_CheckstrcasecmptrueImpl(a, "b", "c") == "CHECK_STRCASEEQ failed: c (a vs. b)");
}

TEST_CASE("raw fatal logging aborts without writing") {
  const auto outcome = base_test::RunInChild([] {
    base_raw_logging::RawLog(KRVx_LOG_ERROR, "r.cc", 1, "Check %s failed: %s", "a", "b");
    // The ERROR call before it writes nothing, and the FATAL call aborts, also without writing.
    base_raw_logging::RawLog(KRVx_LOG_FATAL, "r.cc", 2, "Check %s failed: %s", "a", "b");
  });
  CHECK(outcome.aborted);
  CHECK(outcome.stderr_text.empty());
}

TEST_CASE("output to the system log names fatal severities") {
  platform::ScopedLogCapture capture;
  // Severities below FATAL are not passed to the captured log.
  KRVx_OutputToLog(KRVx_LOG_ERROR, "first", "dropped");
  KRVx_OutputToLog(KRVx_LOG_FATAL, "first", "second");
  // A severity with no name is written as its number.
  KRVx_OutputToLog(5, "one", "two");
  CHECK_FALSE(capture.contains("dropped"));
  CHECK(capture.contains("ORVANE3 (first) fatal error: second"));
  CHECK(capture.contains("ORVANE3 (one) 5: two"));
}
