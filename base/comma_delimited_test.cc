/*
 * Checks list texts for zero, one and several 16-bit integers, strings and types with StringValue.
 * It also checks the rule that puts no ", " after empty leading texts.
 */
#include "base/comma_delimited.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using krvcore::utils::krvutils::CommaDelimitedStringValues;

struct Described {
  std::string text;
  std::string StringValue() const { return "<" + text + ">"; }
};

TEST_CASE("Comma delimited lists of numbers strings and described elements") {
  CHECK(CommaDelimitedStringValues(std::vector<int16_t>{}) == "[]");
  CHECK(CommaDelimitedStringValues(std::vector<int16_t>{7}) == "[7]");
  CHECK(CommaDelimitedStringValues(std::vector<int16_t>{-32768, 0, 32767}) == "[-32768, 0, 32767]");
  CHECK(CommaDelimitedStringValues(std::vector<std::string>{"a", "b c", "d"}) == "[a, b c, d]");
  CHECK(CommaDelimitedStringValues(std::vector<Described>{{"x"}, {"y"}}) == "[<x>, <y>]");
}

TEST_CASE("Comma delimited separator depends on the text built so far") {
  // An empty first text leaves only the bracket, so no separator follows it; an empty text
  // later still gets its separator.
  CHECK(CommaDelimitedStringValues(std::vector<std::string>{"", "a"}) == "[a]");
  // Both empty texts leave only "[", so "a" follows with no separator.
  CHECK(CommaDelimitedStringValues(std::vector<std::string>{"", "", "a"}) == "[a]");
  // After "a" the text is "[a", longer than the bracket. So the empty element still gets its ", "
  // and "b" gets another, giving "[a, , b]".
  CHECK(CommaDelimitedStringValues(std::vector<std::string>{"a", "", "b"}) == "[a, , b]");
  CHECK(CommaDelimitedStringValues(std::vector<std::string>{"", ""}) == "[]");
}

}  // namespace
