/*
 * Checks that ParseProtoFile, given a schema cut off inside each kind of construct, throws a
 * std::runtime_error whose text starts with "cut.proto:<line>: " and the expected message.
 * ParseError turns the throw into a string so that a table of cases can compare it. A last check
 * makes sure a complete schema using the same constructs parses.
 */
#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

#include "tools/protogen/proto_schema.h"

namespace {

// The error ParseProtoFile raised, or "" when it parsed.
std::string ParseError(const std::string& text) {
  try {
    // The parsed FileDef is discarded; only whether the call throws matters.
    protogen::ParseProtoFile("cut.proto", text);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  // No case expects "", so a schema that parses when it should not fails the prefix check below.
  return "";
}

}  // namespace

TEST_CASE("a schema cut off inside any construct is an error with file and line") {
  struct Case {
    const char* construct;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"enum value options", "enum E {\n  A = 1 [", "cut.proto:2: unexpected end of input"},
      {"reserved list", "message M {\n reserved", "cut.proto:2: unexpected end of input"},
      {"reserved range", "message M { reserved 2 to", "cut.proto:1: unexpected end of input"},
      {"message body", "message M {\n  optional int32 a = 1;\n",
       "cut.proto:3: fields need a label (proto2), found the end of the input"},
      {"message name", "message", "cut.proto:1: expected a name, found the end of the input"},
      {"nested message", "message M { message N {", "cut.proto:1: fields need a label"},
      {"group body", "message M { optional group G = 1 { optional int32 a = 1;",
       "cut.proto:1: fields need a label"},
      {"field", "message M { optional int32 a =", "cut.proto:1: unexpected end of input"},
      {"field options", "message M { optional int32 a = 1 [packed",
       "cut.proto:1: expected \"=\", found the end of the input"},
      {"field option value",
       "message M { optional int32 a = 1 [default =", "cut.proto:1: unexpected end of input"},
      {"enum body", "enum E {\n\n", "cut.proto:3: expected a name, found the end of the input"},
      {"enum value", "enum E { A =", "cut.proto:1: unexpected end of input"},
      {"extensions", "message M { extensions 100 to", "cut.proto:1: unexpected end of input"},
      {"extend block", "extend M {", "cut.proto:1: expected a name, found the end of the input"},
      {"message option", "message M { option message_set_wire_format",
       "cut.proto:1: expected \"=\", found the end of the input"},
      {"file option", "option objc_class_prefix =", "cut.proto:1: unexpected end of input"},
      {"syntax", "syntax =", "cut.proto:1: unexpected end of input"},
      {"import", "import", "cut.proto:1: unexpected end of input"},
      {"package", "package", "cut.proto:1: expected a name, found the end of the input"},
      {"string", "option objc_class_prefix = \"KRV", "cut.proto:1: unterminated string"},
      {"comment", "message M {}\n/* note", "cut.proto:2: unterminated comment"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the check's report.
    CAPTURE(c.construct);
    std::string error = ParseError(c.text);
    // Only a prefix is compared, so "cut.proto:1: fields need a label" matches a longer message;
    // an error shorter than the expected text never matches.
    CHECK(error.compare(0, std::string(c.error).size(), c.error) == 0);
  }
  // Guards against the cases passing only because reserved lists or enum value options are always
  // rejected.
  CHECK(ParseError("message M { reserved 2; }\nenum E { A = 1 [deprecated = true]; }") == "");
}
