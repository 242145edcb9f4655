#include "mapview/map_style_parser.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kEmptyInput[] = "Error: Style json string is empty or nil.";
constexpr char kNotAnArray[] = "Error: basemap styling JSON is not an array.";
constexpr char kRuleNotADictionary[] = "Error: selector element is not a dictionary.";
constexpr char kFeatureTypeNotAString[] = "Error: feature type is not a string.";
constexpr char kElementTypeNotAString[] = "Error: element type is not a string.";
constexpr char kStylersNotAnArray[] = "Error: styler array is not an array.";
constexpr char kStylerNotADictionary[] = "Error: styler element is not a dictionary.";
constexpr char kUnknownStylerValueType[] = "Error: unknown styler value type.";
// A rule that is missing altogether; a JSON array always holds a value (null included, which is
// not a dictionary), so only callers handing over decoded rules of their own could meet it.
[[maybe_unused]] constexpr char kRuleMissing[] = "Error: selector element is nil.";

// A feature type's id is its parent's id times 16 plus its own position: four bits per level.
constexpr std::array<std::pair<std::string_view, int>, 34> kFeatureTypes{{
    {"all", 0},
    {"administrative", 1},
    {"administrative.country", 17},
    {"administrative.province", 18},
    {"administrative.locality", 19},
    {"administrative.neighborhood", 20},
    {"administrative.land_parcel", 21},
    {"poi", 2},
    {"poi.business", 33},
    {"poi.government", 34},
    {"poi.school", 35},
    {"poi.medical", 36},
    {"poi.attraction", 37},
    {"poi.place_of_worship", 38},
    {"poi.sports_complex", 39},
    {"poi.park", 40},
    {"road", 3},
    {"road.highway", 49},
    {"road.highway.controlled_access", 785},
    {"road.arterial", 50},
    {"road.local", 51},
    {"transit", 4},
    {"transit.line", 65},
    {"transit.station", 66},
    {"transit.station.rail", 1057},
    {"transit.station.bus", 1058},
    {"transit.station.airport", 1059},
    {"transit.station.ferry", 1060},
    {"landscape", 5},
    {"landscape.man_made", 81},
    {"landscape.natural", 82},
    {"landscape.natural.landcover", 1313},
    {"landscape.natural.terrain", 1314},
    {"water", 6},
}};

// "all" has no code: it adds no element part.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kElementTypes{{
    {"all", ""},
    {"geometry", "g"},
    {"geometry.fill", "g.f"},
    {"geometry.stroke", "g.s"},
    {"labels", "l"},
    {"labels.icon", "l.i"},
    {"labels.text", "l.t"},
    {"labels.text.fill", "l.t.f"},
    {"labels.text.stroke", "l.t.s"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kStylers{{
    {"hue", "h"},
    {"saturation", "s"},
    {"lightness", "l"},
    {"gamma", "g"},
    {"invert_lightness", "il"},
    {"visibility", "v"},
    {"color", "c"},
    {"weight", "w"},
}};

constexpr std::string_view kColorStylerCode = "c";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Independent of the process locale: the tables hold ASCII names only.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

template <class Table>
const typename Table::value_type* Find(const Table& table, std::string_view name) {
  for (const auto& entry : table) {
    if (EqualsIgnoringAsciiCase(entry.first, name)) return &entry;
  }
  return nullptr;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A colour whose first run of hex digits is six long ("#FF0000", "ffaabb") gains an opaque alpha
// byte in front of the digits; anything else is passed on as written.
std::string ColorValue(const std::string& value) {
  size_t start = 0;
  while (start < value.size() && !IsHexDigit(value[start])) ++start;
  size_t end = start;
  while (end < value.size() && IsHexDigit(value[end])) ++end;
  if (end - start != 6) return value;
  return "#ff" + value.substr(start, 6);
}

// Empty, or once trimmed and lower-cased one of the texts that mean "no value".
bool IsNullLike(std::string_view value) {
  const std::string_view trimmed = platform::TrimWhitespace(value);
  return trimmed.empty() || EqualsIgnoringAsciiCase(trimmed, "{}") ||
         EqualsIgnoringAsciiCase(trimmed, "null") || EqualsIgnoringAsciiCase(trimmed, "false");
}

// A styler's value as text: strings as they are, numbers in decimal, booleans as 1 or 0.
std::optional<std::string> StylerValueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? std::to_string(value.get<uint64_t>())
                                      : std::to_string(value.get<int64_t>());
  }
  if (value.is_number_float()) return platform::FormatDouble(value.get<double>());
  return std::nullopt;
}

// The rules' helpers answer the message of the fault they meet, or nullptr.
using Fault = const char*;

Fault AppendStylerParts(const Json& stylers, std::string* parts) {
  for (const Json& styler : stylers) {
    if (!styler.is_object()) return kStylerNotADictionary;
    for (const auto& [key, value] : styler.items()) {
      std::optional<std::string> text = StylerValueText(value);
      if (!text) return kUnknownStylerValueType;
      const auto* entry = Find(kStylers, key);
      if (entry == nullptr || IsNullLike(*text)) continue;
      const std::string_view code = entry->second;
      // Other values go in as written: whatever they hold is the application's own style.
      const std::string shown = code == kColorStylerCode ? ColorValue(*text) : *text;
      if (!parts->empty()) *parts += "|";
      *parts += "p." + std::string(code) + ":" + shown;
    }
  }
  return nullptr;
}

// One rule's string; left empty when the rule has no styler part.
Fault RuleString(const Json& rule, std::string* result) {
  if (!rule.is_object()) return kRuleNotADictionary;
  auto append = [result](const std::string& part) {
    if (!result->empty()) *result += "|";
    *result += part;
  };
  if (auto it = rule.find("featureType"); it != rule.end()) {
    if (!it->is_string()) return kFeatureTypeNotAString;
    const auto* feature = Find(kFeatureTypes, it->get_ref<const std::string&>());
    if (feature != nullptr) append("s.t:" + std::to_string(feature->second));
  }
  if (auto it = rule.find("elementType"); it != rule.end()) {
    if (!it->is_string()) return kElementTypeNotAString;
    const auto* element = Find(kElementTypes, it->get_ref<const std::string&>());
    if (element != nullptr && !element->second.empty()) {
      append("s.e:" + std::string(element->second));
    }
  }
  std::string stylers;
  if (auto it = rule.find("stylers"); it != rule.end()) {
    if (!it->is_array()) return kStylersNotAnArray;
    if (Fault fault = AppendStylerParts(*it, &stylers)) return fault;
  }
  if (stylers.empty()) {
    result->clear();
  } else {
    append(stylers);
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> KRVMapStyleParser::convertToPaintStyleFromBaseMapJson(
    std::string_view json, std::optional<platform::Error>* error) {
  auto fail = [error](const char* message) -> std::optional<std::string> {
    if (error) *error = platform::Error::withDescription(kErrorDomain, kErrorCode, message);
    return std::nullopt;
  };
  if (json.empty()) return fail(kEmptyInput);

  Json document = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    // The platform's JSON reader reads the text the same way and says what is wrong with it in
    // its own domain, as every other JSON reading of the library does.
    std::optional<platform::Error> readerError;
    platform::Value::fromJSON(json, &readerError);
    if (error) {
      *error = readerError ? *readerError
                           : platform::Error::withDescription(platform::Value::kJSONErrorDomain, 0,
                                                              "The text is not valid JSON.");
    }
    return std::nullopt;
  }
  if (!document.is_array()) return fail(kNotAnArray);

  std::string result;
  for (const Json& rule : document) {
    std::string ruleString;
    if (Fault fault = RuleString(rule, &ruleString)) return fail(fault);
    if (ruleString.empty()) continue;
    if (!result.empty()) result += ",";
    result += ruleString;
  }
  return result;
}
