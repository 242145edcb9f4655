/*
 * Checks the JSON-to-paint conversion through a table of rule texts and their expected strings, a
 * walk over the feature-type tree that rebuilds every id from its position, and the failure paths.
 * For faults it checks the message, domain and code. For syntax errors it checks that the error
 * equals what platform::Value::fromJSON reports for the same text.
 */
#include "mapview/map_style_parser.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace {

// Folds both outcomes into one string so each table case compares a single value: the paint
// string, or "error: " followed by the description.
std::string Convert(const std::string& json) {
  std::optional<platform::Error> error;
  std::optional<std::string> paint =
      KRVMapStyleParser::convertToPaintStyleFromBaseMapJson(json, &error);
  // A failed conversion must always fill the error slot.
  if (!paint) {
    REQUIRE(error.has_value());
    return "error: " + error->localizedDescription();
  }
  // A success must leave the slot empty.
  CHECK_FALSE(error.has_value());
  return *paint;
}

// Each case pairs a rule array with the exact paint string it must give, covering joining,
// colours, value kinds, dropped values, key order and case.
TEST_CASE("rules become the paint string") {
  struct Case {
    const char* json;
    const char* paint;
  };
  const Case cases[] = {
      {R"([{"featureType":"road.highway","elementType":"geometry","stylers":[{"color":"#FF0000"}]}])",
       "s.t:49|s.e:g|p.c:#ffFF0000"},
      {R"([{"featureType":"poi","stylers":[{"visibility":"off"}]},
           {"elementType":"labels","stylers":[{"visibility":"off"}]}])",
       "s.t:2|p.v:off,s.e:l|p.v:off"},
      // Rules without stylers add nothing, whatever they name.
      {R"([{"featureType":"water","stylers":[]},{"featureType":"road"}])", ""},
      {R"([])", ""},
      {R"([{"featureType":"all","elementType":"all","stylers":[{"hue":"#00ff00"}]}])",
       "s.t:0|p.h:#00ff00"},
      // Six hex digits gain an opaque alpha byte; other colours stay as written.
      {R"([{"stylers":[{"color":"ffaabb"}]}])", "p.c:#ffffaabb"},
      {R"([{"stylers":[{"color":"#80ffaabb"}]}])", "p.c:#80ffaabb"},
      {R"([{"stylers":[{"color":"red"}]}])", "p.c:red"},
      // Only the first run of hex digits counts: "b" here.
      {R"([{"stylers":[{"color":"rgb 123abc"}]}])", "p.c:rgb 123abc"},
      {R"([{"stylers":[{"color":"x 123abc"}]}])", "p.c:#ff123abc"},
      // Numbers and booleans in decimal.
      {R"([{"stylers":[{"lightness":-20},{"gamma":0.5},{"invert_lightness":true}]}])",
       "p.l:-20|p.g:0.5|p.il:1"},
      {R"([{"stylers":[{"invert_lightness":false}]}])", "p.il:0"},
      // Values that mean nothing, and keys missing from the table, are dropped.
      {R"([{"stylers":[{"visibility":" NULL "},{"hue":"{}"},{"weight":"False"},{"color":""},
                       {"shade":"dark"},{"saturation":-100}]}])",
       "p.s:-100"},
      // Several stylers in one object keep the order of the text.
      {R"([{"stylers":[{"weight":2,"visibility":"simplified","color":"#123456"}]}])",
       "p.w:2|p.v:simplified|p.c:#ff123456"},
      {R"([{"stylers":[{"color":"#123456","weight":2,"visibility":"simplified"}]}])",
       "p.c:#ff123456|p.w:2|p.v:simplified"},
      // Names without regard to case; unknown names add nothing.
      {R"([{"featureType":"Road.Local","elementType":"LABELS.TEXT.FILL","stylers":[{"Color":"#ABCDEF"}]}])",
       "s.t:51|s.e:l.t.f|p.c:#ffABCDEF"},
      {R"([{"featureType":"road.unknown","elementType":"nothing","stylers":[{"hue":"1"}]}])",
       "p.h:1"},
      {R"([{"featureType":"","elementType":"","stylers":[{"hue":"1"}]}])", "p.h:1"},
      {R"([{"featureType":"transit.station.airport","elementType":"geometry.stroke","stylers":[{"weight":"1"}]},
           {"featureType":"landscape.natural.terrain","stylers":[{"visibility":"on"}]}])",
       "s.t:1059|s.e:g.s|p.w:1,s.t:1314|p.v:on"},
      // The application's own values go in as written, separators included.
      {R"([{"stylers":[{"hue":"1|p.v:off"}]}])", "p.h:1|p.v:off"},
  };
  // CAPTURE shows the JSON of a failing case in the report.
  for (const Case& c : cases) {
    // Copied into a named string so that CAPTURE has a variable to show.
    const std::string json = c.json;
    CAPTURE(json);
    CHECK(Convert(json) == c.paint);
  }
}

// The feature types as a tree; an id is the parent's id times 16 plus the position among the
// parent's children, counted from 1.
struct FeatureTypeNode {
  // The last segment of the name only; CheckFeatureTypes joins the segments with dots.
  const char* name;
  std::vector<FeatureTypeNode> children;
};

// Walks the tree depth first. For each node it converts a one-rule style naming that feature type
// and checks that the id matches the position rule. For road.highway.controlled_access: road is
// third (0*16+3=3), highway first under it (3*16+1=49), controlled_access first under that
// (49*16+1=785).
void CheckFeatureTypes(const std::vector<FeatureTypeNode>& nodes, const std::string& prefix,
                       int parentId, int* count) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string name = prefix + nodes[i].name;
    // The child index i counts from 0, so the +1 makes positions count from 1.
    const int id = parentId * 16 + static_cast<int>(i) + 1;
    CAPTURE(name);
    // The styler is required because a rule without one is left out, and the paint would then be
    // empty.
    const std::string json = R"([{"featureType":")" + name + R"(","stylers":[{"hue":"0"}]}])";
    CHECK(Convert(json) == "s.t:" + std::to_string(id) + "|p.h:0");
    // Counts every node checked, so a tree that silently skipped entries would fail the final
    // count.
    ++*count;
    // Children are named with the parent's full name plus a dot and numbered from the parent's id.
    CheckFeatureTypes(nodes[i].children, name + ".", id, count);
  }
}

// The tree must reproduce every entry in the parser's feature-type table.
TEST_CASE("every feature type has its id") {
  const std::vector<FeatureTypeNode> tree = {
      {"administrative",
       {{"country", {}},
        {"province", {}},
        {"locality", {}},
        {"neighborhood", {}},
        {"land_parcel", {}}}},
      {"poi",
       {{"business", {}},
        {"government", {}},
        {"school", {}},
        {"medical", {}},
        {"attraction", {}},
        {"place_of_worship", {}},
        {"sports_complex", {}},
        {"park", {}}}},
      {"road", {{"highway", {{"controlled_access", {}}}}, {"arterial", {}}, {"local", {}}}},
      {"transit",
       {{"line", {}}, {"station", {{"rail", {}}, {"bus", {}}, {"airport", {}}, {"ferry", {}}}}}},
      {"landscape", {{"man_made", {}}, {"natural", {{"landcover", {}}, {"terrain", {}}}}}},
      {"water", {}},
  };
  // The expected 33 is every table entry except "all", which is checked on its own below.
  int count = 0;
  CheckFeatureTypes(tree, "", 0, &count);
  CHECK(count == 33);
  // "all" is the root.
  CHECK(Convert(R"([{"featureType":"all","stylers":[{"hue":"0"}]}])") == "s.t:0|p.h:0");
}

// Every structural fault returns no paint and fills the error with the parser's domain, code -1
// and a fixed message. An empty input and a top level that is not an array are faults too.
TEST_CASE("each fault ends the conversion with its message") {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"", "Error: Style json string is empty or nil."},
      {R"({"featureType":"poi"})", "Error: basemap styling JSON is not an array."},
      {R"("poi")", "Error: basemap styling JSON is not an array."},
      {R"([{"stylers":[{"hue":"1"}]}, 3])", "Error: selector element is not a dictionary."},
      {R"([null])", "Error: selector element is not a dictionary."},
      {R"([{"featureType":3,"stylers":[{"hue":"1"}]}])", "Error: feature type is not a string."},
      {R"([{"featureType":null}])", "Error: feature type is not a string."},
      {R"([{"elementType":["geometry"]}])", "Error: element type is not a string."},
      {R"([{"stylers":{"hue":"1"}}])", "Error: styler array is not an array."},
      {R"([{"stylers":["hue"]}])", "Error: styler element is not a dictionary."},
      {R"([{"stylers":[{"hue":null}]}])", "Error: unknown styler value type."},
      {R"([{"stylers":[{"shade":{}}]}])", "Error: unknown styler value type."},
      // The first faulty rule ends it all, even after good ones.
      {R"([{"stylers":[{"hue":"1"}]},{"stylers":[{"hue":[1]}]}])",
       "Error: unknown styler value type."},
  };
  for (const Case& c : cases) {
    const std::string json = c.json;
    CAPTURE(json);
    std::optional<platform::Error> error;
    // c.json is passed directly as a string_view; the copy above exists only for CAPTURE.
    CHECK_FALSE(KRVMapStyleParser::convertToPaintStyleFromBaseMapJson(c.json, &error));
    REQUIRE(error.has_value());
    // Parser faults use the parser's own domain, unlike syntax errors, which keep the JSON
    // reader's domain.
    CHECK(error->domain == "com.orvane.maps.sdk.MapStyleParser.ErrorDomain");
    CHECK(error->code == -1);
    CHECK(error->localizedDescription() == c.message);
  }
  // Without an error out the answer is the same.
  CHECK_FALSE(KRVMapStyleParser::convertToPaintStyleFromBaseMapJson("{}"));
}

// The four texts are cut off, badly bracketed, not JSON at all, and holding a byte that is not
// valid UTF-8. Each must fail with the very error that platform::Value::fromJSON gives.
TEST_CASE("a JSON syntax error is the JSON reader's own") {
  for (const std::string json : {"[{\"stylers\":", "[}", "nope", "[\"\xff\"]"}) {
    CAPTURE(json);
    std::optional<platform::Error> error;
    CHECK_FALSE(KRVMapStyleParser::convertToPaintStyleFromBaseMapJson(json, &error));
    REQUIRE(error.has_value());
    std::optional<platform::Error> readerError;
    // The JSON reader must reject the same text, or the comparison below would test nothing.
    CHECK_FALSE(platform::Value::fromJSON(json, &readerError));
    // Equality of the whole error, not only its domain, shows that the reader's error is passed on
    // unchanged.
    CHECK(error == readerError);
    CHECK(error->domain == platform::Value::kJSONErrorDomain);
  }
}

}  // namespace
