/*
 * Checks with doctest that KRVx_FormatDuration and KRVx_UnparseFlag produce the expected text. It
 * checks that KRVx_ParseDuration and KRVx_ParseFlag accept valid text and leave their outputs
 * untouched on rejection. It also checks that a decimal-comma LC_NUMERIC locale does not change
 * either direction, and that formatting then parsing round-trips both finite and infinite values.
 */
#include <doctest/doctest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "base/time/duration.h"

namespace duration_format_cases {

using namespace base;

TEST_CASE("durations format in hours minutes and seconds or one small unit") {
  // The two second-count extremes differ by one second: 2562047788015215 h is 9223372036854774000
  // s, and adding 30 m 8 s gives 2^63.
  const std::vector<std::pair<KRVx_Duration, std::string>> cases = {
      {KRVx_Minutes(90), "1h30m"},
      {KRVx_Milliseconds(1500), "1.5s"},
      {KRVx_Microseconds(1500), "1.5ms"},
      {KRVx_Nanoseconds(2), "2ns"},
      {KRVx_Hours(1), "1h"},
      {KRVx_Seconds(61), "1m1s"},
      {KRVx_ZeroDuration(), "0"},
      {KRVx_Seconds(std::numeric_limits<int64_t>::min()), "-2562047788015215h30m8s"},
      {KRVx_Seconds(std::numeric_limits<int64_t>::max()), "2562047788015215h30m7s"},
      {KRVx_NegativeInfiniteDuration(), "-inf"},
      {KRVx_InfiniteDuration(), "inf"},
      {KRVx_Nanoseconds(-1500), "-1.5us"},
      {KRVx_Nanoseconds(1) / int64_t{4}, "0.25ns"},
      {KRVx_Hours(2) + KRVx_Nanoseconds(1), "2h0.000000001s"},
      // Every display precision resolves a quarter nanosecond exactly.
      {KRVx_Seconds(1) - KRVx_Nanoseconds(1) / int64_t{4}, "999.99999975ms"},
      {KRVx_Minutes(1) - KRVx_Nanoseconds(1) / int64_t{4}, "59.99999999975s"},
  };
  // Through a named reference: clang before 16 cannot capture a structured binding.
  for (const auto& [d, text] : cases) {
    const auto& expectedText = text;
    CAPTURE(expectedText);
    CHECK(KRVx_FormatDuration(d) == text);
    CHECK(KRVx_UnparseFlag(d) == text);
  }
}

TEST_CASE("parsing accepts the text form and rejects malformed input") {
  // 2562047788015216 h is 9223372036854777600 s, past 2^63, so parsing saturates to the infinity
  // instead of failing.
  const std::vector<std::pair<std::string, KRVx_Duration>> good = {
      {"-0", KRVx_ZeroDuration()},
      {"0", KRVx_ZeroDuration()},
      {"1h30m", KRVx_Minutes(90)},
      {"1.5s", KRVx_Milliseconds(1500)},
      {"+inf", KRVx_InfiniteDuration()},
      {"-inf", KRVx_NegativeInfiniteDuration()},
      {"inf", KRVx_InfiniteDuration()},
      {"-1.5us", KRVx_Nanoseconds(-1500)},
      {"+2ms", KRVx_Milliseconds(2)},
      {"3ns4us5ms", KRVx_Nanoseconds(3) + KRVx_Microseconds(4) + KRVx_Milliseconds(5)},
      {"1e3s", KRVx_Seconds(1000)},
      {".5s", KRVx_Milliseconds(500)},
      {"2562047788015216h", KRVx_InfiniteDuration()},
  };
  // Through a named reference: clang before 16 cannot capture a structured binding.
  for (const auto& [text, expected] : good) {
    const auto& input = text;
    CAPTURE(input);
    // Presetting 99 s means a parse that returned true without storing a value fails the
    // comparison.
    KRVx_Duration d = KRVx_Seconds(99);
    CHECK(KRVx_ParseDuration(text, &d));
    CHECK(d == expected);
  }
  // "00" and "1m30" fail because every number needs a unit and only the exact text "0" may omit
  // one, while "1s+1s" and "0x10s" fail in the number reader.
  const std::vector<std::string> bad = {"",      "-",    "+",    "1m30", "00",    " 1s",
                                        "1x",    "1s ",  "--1s", "-+1s", "1s-1s", "1s+1s",
                                        "0x10s", "nans", "s",    "1.s2", "1..5s"};
  for (const std::string& text : bad) {
    CAPTURE(text);
    KRVx_Duration d = KRVx_Seconds(99);
    // KRVx_ParseFlag never writes its error argument, so this sentinel must survive.
    std::string error = "untouched";
    CHECK_FALSE(KRVx_ParseDuration(text, &d));
    CHECK_FALSE(KRVx_ParseFlag(text, &d, &error));
    CHECK(d == KRVx_Seconds(99));
    CHECK(error == "untouched");
  }
}

TEST_CASE("formatting and parsing ignore the process locale") {
  // A locale with a decimal comma, where installed; the C locale otherwise proves nothing new
  // but keeps the round trip checked.
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next call, so it is copied before the
  // locale changes.
  const std::string saved = previous != nullptr ? previous : "C";
  // Where the locale is not installed this call fails, and the test runs in the current locale.
  setlocale(LC_NUMERIC, "de_DE.UTF-8");
  KRVx_Duration d;
  CHECK(KRVx_ParseDuration("1.25s", &d));
  CHECK(d == KRVx_Milliseconds(1250));
  CHECK(KRVx_FormatDuration(d) == "1.25s");
  // CHECK does not stop the test case, so the locale is restored even after a failed check.
  setlocale(LC_NUMERIC, saved.c_str());
}

TEST_CASE("format then parse gives back the duration") {
  // -7 ms formats as "-7ms" and the infinities as "inf" and "-inf", all of which the parser
  // accepts.
  for (KRVx_Duration d :
       {KRVx_Hours(25) + KRVx_Seconds(3), KRVx_Milliseconds(-7), KRVx_Nanoseconds(999),
        KRVx_Microseconds(123456), KRVx_InfiniteDuration(), KRVx_NegativeInfiniteDuration()}) {
    KRVx_Duration parsed;
    // REQUIRE stops this case at the first value whose text does not parse.
    REQUIRE(KRVx_ParseDuration(KRVx_FormatDuration(d), &parsed));
    CHECK(parsed == d);
  }
}

}  // namespace duration_format_cases
