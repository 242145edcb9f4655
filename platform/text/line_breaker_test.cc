#include "platform/text/line_breaker.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST_CASE("lines may break where the Unicode rules allow") {
  struct Case {
    std::string text;
    std::vector<size_t> breaks;
  };
  const Case cases[] = {
      {"alpha beta", {6, 10}},
      // Spaces stay with the word before them; a hyphen allows a break after it.
      {"a   b", {4, 5}},
      {"well-known", {5, 10}},
      // Ideographs break between each other; a full stop stays with what it ends.
      {"\u6f22\u5b57\u3002", {3, 9}},
      {"x\ny", {2, 3}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(LineBreaker::lineBreaks(c.text) == c.breaks);
  }
}

TEST_CASE("characters are what a reader sees, not code points") {
  struct Case {
    std::string text;
    std::vector<size_t> boundaries;
  };
  const Case cases[] = {
      {"ab", {0, 1, 2}},
      // A letter with its combining accent, a flag of two regional indicators, CR LF.
      {"e\u0301x", {0, 3, 4}},
      {"\U0001F1E9\U0001F1EA!", {0, 8, 9}},
      {"\r\n", {0, 2}},
      {"", {0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(LineBreaker::characterBoundaries(c.text) == c.boundaries);
  }
}

}  // namespace
}  // namespace platform
