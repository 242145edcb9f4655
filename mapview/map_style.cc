/*
 * Builds styles from JSON text or from a file: the file is read as text and handed to the same
 * JSON path, which converts it through KRVMapStyleParser and wraps the resulting paint string.
 */
#include "mapview/map_style.h"

#include <utility>

#include "mapview/map_style_parser.h"
#include "mapview/text_file.h"

KRVMapStyle::KRVMapStyle(std::string brushSVString) : brushSVString_(std::move(brushSVString)) {}

std::shared_ptr<KRVMapStyle> KRVMapStyle::styleWithJSONString(
    std::string_view json, std::optional<platform::Error>* error) {
  // Cleared first so that a success leaves no earlier error behind in the caller's slot.
  if (error) error->reset();
  std::optional<std::string> paint =
      KRVMapStyleParser::convertToPaintStyleFromBaseMapJson(json, error);
  if (!paint) return nullptr;
  return std::make_shared<KRVMapStyle>(std::move(*paint));
}

std::shared_ptr<KRVMapStyle> KRVMapStyle::styleWithContentsOfFileURL(
    const platform::URL& fileURL, std::optional<platform::Error>* error) {
  if (error) error->reset();
  std::optional<std::string> path = fileURL.filePath();
  // A URL that is not a file URL, or one that gives no path, fails here before anything is read.
  if (!fileURL.isFileURL() || !path) {
    if (error) {
      *error = platform::Error::withDescription(kErrorDomain, kNotAFileURLCode,
                                                "Provided URL is not a file URL.");
    }
    return nullptr;
  }
  std::optional<std::string> text = KRVReadTextFileDetectingEncoding(*path, error);
  if (!text) return nullptr;
  // Read errors and parse errors reach the caller through the same out pointer.
  return styleWithJSONString(*text, error);
}
