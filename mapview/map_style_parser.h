#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

// Turns the JSON form of a map style (an array of rules naming a feature type, an element type
// and a list of stylers) into the paint string that styled tile requests carry: the rules'
// strings joined with ",", each the parts "s.t:<feature id>", "s.e:<element code>" and one
// "p.<styler code>:<value>" per styler, joined with "|". A rule without a styler part is left
// out. Names are matched without regard to ASCII case; names missing from the tables add
// nothing. Keys are taken in the order the JSON text gives them.
class KRVMapStyleParser {
 public:
  static constexpr char kErrorDomain[] = "com.orvane.maps.sdk.MapStyleParser.ErrorDomain";
  static constexpr int64_t kErrorCode = -1;

  // The paint string, possibly empty. Fails with the first fault: a JSON syntax error as the
  // JSON reader reports it, anything else in kErrorDomain with the message as its description.
  static std::optional<std::string> convertToPaintStyleFromBaseMapJson(
      std::string_view json, std::optional<platform::Error>* error = nullptr);
};
