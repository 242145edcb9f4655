#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The URL string with the parameters set in its query. A parameter whose key the query has
// replaces that piece (with replaceExisting) or leaves it alone; the others are appended in key
// order. Values are escaped as URL arguments when escapeValues is set; keys never are. Anything
// after the query, such as a fragment, is dropped once the query changes.
std::string KRVURLStringBySettingParamsInURLString(const std::map<std::string, std::string>& params,
                                                   std::string_view URLString,
                                                   bool replaceExisting, bool escapeValues);

// Class methods only.
class KRVURLUtils {
 public:
  KRVURLUtils() = delete;

  // The parameters of the panorama report-a-problem page: "cb_client", "output", "panoid",
  // "cbp" (1, yaw in degrees, an empty field, log2 of the zoom, minus the pitch in degrees) and
  // "hl" (the first preferred language). Their values are not escaped: set them with
  // escapeValues, since the page's address and the panorama id come from the server.
  static std::map<std::string, std::string> reportProblemParamsForPanoramaID(
      std::optional<std::string> panoramaID, float yaw, float pitch, float zoom);
};
