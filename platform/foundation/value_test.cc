/*
 * Exercises Value with doctest: typed reads and their fallbacks, dictionary and array access,
 * agreement of equality, ordering and hashing, JSON round trips, JSON failures reported as errors,
 * and the debug description. SampleDocument builds the shared fixture used by several cases. It
 * covers every scalar type, the 64-bit integer extremes, a subnormal double and nested containers.
 */
#include "platform/foundation/value.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/foundation/error.h"
#include "platform/foundation/exception.h"

namespace platform {
namespace {

Value SampleDocument() {
  Value doc;
  // Carries non-ASCII bytes, an embedded quote and a newline, so that both UTF-8 and escaping have
  // to survive a JSON round trip.
  doc.set("name", "Kerbline \xe2\x80\x94 \xf0\x9f\x97\xba \"quoted\"\n");
  doc.set("zoom", 17);
  doc.set("scale", 0.1);
  // The smallest positive subnormal double; the round trip at 372 only passes if its formatting
  // loses no digits.
  doc.set("tiny", 5e-324);
  // Must come back as a double rather than an Int, which is checked at 373.
  doc.set("whole double", 2.0);
  doc.set("min", std::numeric_limits<int64_t>::min());
  doc.set("max", std::numeric_limits<int64_t>::max());
  doc.set("flag", true);
  doc.set("nothing", nullptr);
  Value layers;
  layers.append("roads");
  layers.append(Value::Array{Value(1), Value(-2.5), Value(false)});
  layers.append(Value::Dictionary{});
  doc.set("layers", layers);
  return doc;
}

TEST_CASE("Value typed reads fall back for other types") {
  CHECK(Value(42).intValue() == 42);
  CHECK(Value(42).doubleValue() == 42.0);
  CHECK(Value(-2.9).intValue() == -2);
  CHECK(Value(1e300).intValue(7) == 7);  // does not fit: fallback, not undefined behaviour
  CHECK(Value(std::nan("")).intValue(7) == 7);
  CHECK(Value(true).intValue() == 1);
  CHECK(Value(0.0).boolValue(true) == false);
  CHECK(Value("12").intValue(-1) == -1);
  CHECK(Value("text").stringValue() == "text");
  CHECK(Value(3).stringValue("none") == "none");
  CHECK(Value().boolValue(true));
  CHECK(Value(Data::fromString("x")).asData()->toString() == "x");
  CHECK(Value(5).asArray() == nullptr);
  // An unsigned byte is stored as Int, not as a separate unsigned type.
  CHECK(Value(uint8_t{200}).type() == Value::Type::Int);
  // UINT64_MAX is stored as a double instead of being reinterpreted as the signed value -1.
  CHECK(Value(UINT64_MAX).doubleValue() == 18446744073709551615.0);  // no wrap to -1
}

TEST_CASE("Value dictionaries and arrays") {
  Value doc = SampleDocument();
  CHECK(doc["zoom"].intValue() == 17);
  CHECK(doc["missing"].isNull());
  CHECK(doc.find("missing") == nullptr);
  CHECK(doc["layers"].at(1).at(1).doubleValue() == -2.5);
  CHECK(doc["layers"].size() == 3);
  CHECK(doc.erase("zoom"));
  CHECK_FALSE(doc.erase("zoom"));

  Value number(3);
  CHECK_THROWS_AS(number.set("k", 1), Exception);
  CHECK_THROWS_AS(number.append(1), Exception);
  try {
    doc["layers"].at(3);
    FAIL("index past the end was allowed");
  } catch (const Exception& e) {
    // Reading past the end throws an Exception whose name is NSRangeException.
    CHECK(e.name() == "NSRangeException");
  }
  // Keys are ordered.
  std::string keys;
  // Iteration yields the first letters of flag, layers, max, min, name, nothing, scale, tiny and
  // whole double, giving "flmmnnstw"; zoom was erased above.
  for (const auto& [key, value] : *doc.asDictionary()) keys += key.substr(0, 1);
  CHECK(keys == "flmmnnstw");
}

TEST_CASE("Value equality ordering and hashing agree") {
  // Different types never compare equal, even with equal numeric value.
  std::set<Value> ordered{Value(1), Value(1.0), Value(true), Value("1"), Value(), Value(1)};
  // Six values go in, but the two Value(1) are duplicates, so five remain; 1, 1.0 and true stay
  // distinct.
  CHECK(ordered.size() == 5);
  // Unlike IEEE comparison, NaN compares equal to NaN, so Values can serve as keys.
  CHECK(Value(std::nan("")) == Value(std::nan("")));
  CHECK(Value(-0.0) == Value(0.0));
  CHECK(Value(-0.0).hash() == Value(0.0).hash());
  // NaN sorts after the finite doubles.
  CHECK(Value(2.0) < Value(std::nan("")));
  CHECK(Value(Value::Array{1, 2}) < Value(Value::Array{1, 3}));
  // An array that is a prefix of another sorts first.
  CHECK(Value(Value::Array{1}) < Value(Value::Array{1, 0}));

  Value a = SampleDocument(), b = SampleDocument();
  CHECK(a == b);
  CHECK(a.hash() == b.hash());
  b.set("zoom", 18);
  CHECK(a != b);
  CHECK((a < b) != (b < a));
  std::unordered_set<Value> set{a, b, SampleDocument()};
  // a and the fresh SampleDocument() are equal, so only a and the changed b remain.
  CHECK(set.size() == 2);
}

TEST_CASE("Value round-trips through JSON") {
  SUBCASE("value to JSON and back") {
    Value doc = SampleDocument();
    for (bool pretty : {false, true}) {
      std::optional<std::string> text = doc.toJSON(pretty);
      REQUIRE(text);
      std::optional<Value> back = Value::fromJSON(*text);
      REQUIRE(back);
      CHECK(*back == doc);
      CHECK((*back)["whole double"].isDouble());
    }
  }
  SUBCASE("JSON text to value and back") {
    const char* texts[] = {
        R"({"a":[1,-2,3.5,true,false,null],"b":{"c":"\u00e9\ud83d\uddfa"},"e":""})",
        "[]",
        "{}",
        "0",
        "-9223372036854775808",
        "\"\\\\\\\"\"",
    };
    for (const char* text : texts) {
      CAPTURE(text);
      std::optional<Value> value = Value::fromJSON(std::string_view(text));
      REQUIRE(value);
      std::optional<std::string> again = value->toJSON();
      REQUIRE(again);
      // Compares parsed values rather than text, since the writer may format numbers or escapes
      // differently from the input.
      CHECK(Value::fromJSON(*again) == value);
    }
  }
  SUBCASE("numbers beyond 64 bits read as doubles") {
    // UINT64_MAX does not fit in int64_t and is read as a double; INT64_MAX still fits and stays
    // an Int.
    CHECK(Value::fromJSON(std::string_view("18446744073709551615"))->isDouble());
    CHECK(Value::fromJSON(std::string_view("9223372036854775807"))->isInt());
    // 1e400 overflows a double, so parsing fails instead of yielding infinity.
    CHECK(Value::fromJSON(std::string_view("1e400")) == std::nullopt);
  }
  SUBCASE("data writes as base64 text") {
    Value doc;
    doc.set("d", Data::fromString("foobar"));
    CHECK(doc.toJSON() == R"({"d":"Zm9vYmFy"})");
  }
}

TEST_CASE("Value JSON failures are errors and never exceptions") {
  SUBCASE("invalid text") {
    // The cases are: empty input, an unclosed object, a trailing comma, single quotes, a truncated
    // literal, trailing garbage, an invalid UTF-8 byte inside a string, and NaN.
    const char* texts[] = {"", "{", "[1,]", "{'a':1}", "nul", "[1] x", "\"\xff\"", "NaN"};
    for (const char* text : texts) {
      CAPTURE(text);
      std::optional<Error> error;
      CHECK_FALSE(Value::fromJSON(std::string_view(text), &error));
      REQUIRE(error);
      CHECK(error->domain == Value::kJSONErrorDomain);
      CHECK_FALSE(error->localizedDescription().empty());
    }
  }
  SUBCASE("nesting is bounded") {
    // 100000 levels, far past kMaxJSONDepth; this must end in an error, not a crash.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    std::optional<Error> error;
    CHECK_FALSE(Value::fromJSON(std::string_view(deep), &error));
    REQUIRE(error);
    std::string allowed =
        std::string(Value::kMaxJSONDepth, '[') + std::string(Value::kMaxJSONDepth, ']');
    CHECK(Value::fromJSON(std::string_view(allowed)));
  }
  SUBCASE("values JSON cannot hold") {
    // Each bad value is wrapped in an array, so the failure is detected below the top level.
    for (Value bad : {Value(std::nan("")), Value(INFINITY), Value("\xc3\x28"),
                      Value(Value::Dictionary{{"\xff", Value(1)}})}) {
      Value doc;
      doc.append(bad);
      std::optional<Error> error;
      CHECK_FALSE(doc.toJSON(false, &error));
      CHECK(error);
    }
  }
}

TEST_CASE("Value debug description keeps bytes and strings apart") {
  Value::Dictionary dict;
  // Bytes 0x01 and 0xff print as <01ff>. Key "a" is printed first, although it was inserted
  // second, because dictionaries are ordered.
  dict["b"] = Value(Data::fromString(std::string_view("\x01\xff", 2)));
  dict["a"] = Value(Value::Array{Value(), Value(true), Value(int64_t{-3}), Value(1.5),
                                 Value(std::string("q\"\n"))});
  CHECK(Value(dict).debugDescription() ==
        "{\"a\": [null, true, -3, 1.5, \"q\\\"\\n\"], \"b\": <01ff>}");
}

}  // namespace
}  // namespace platform
