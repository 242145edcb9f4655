#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// A restyling of the base map, held as the paint string that styled tile requests carry. Made
// from the JSON form of a style (KRVMapStyleParser) given as text or as a file. Immutable.
class KRVMapStyle {
 public:
  static constexpr char kErrorDomain[] = "com.orvane.maps.sdk.KRVMapStyle.ErrorDomain";
  static constexpr int64_t kNotAFileURLCode = -1;

  // A style holding the paint string as given.
  explicit KRVMapStyle(std::string brushSVString);

  // Null with the parser's error when the JSON cannot be converted.
  static std::shared_ptr<KRVMapStyle> styleWithJSONString(
      std::string_view json, std::optional<platform::Error>* error = nullptr);
  // The file's text, in UTF-8 or UTF-16 with or without a byte-order mark, read as
  // styleWithJSONString reads its text. Null for a URL that is not a file URL (kErrorDomain,
  // kNotAFileURLCode), with the read error, or with the parser's error.
  static std::shared_ptr<KRVMapStyle> styleWithContentsOfFileURL(
      const platform::URL& fileURL, std::optional<platform::Error>* error = nullptr);

  const std::string& brushSVString() const { return brushSVString_; }

 private:
  const std::string brushSVString_;
};
