#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"

namespace platform {

// ASCII case-insensitive comparison, as HTTP compares header names, schemes and host names.
bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b);

// HTTP header fields in the order they were set. Names compare without regard to case; setting
// a name that is present replaces its value in place.
class HTTPHeaderFields {
 public:
  using Field = std::pair<std::string, std::string>;

  std::optional<std::string> value(std::string_view name) const;
  // A null value removes the field.
  void setValue(std::string_view name, std::optional<std::string> value);
  // Adds a value to a present field as HTTP folds repeated fields: "a" then "b" gives "a,b".
  void addValue(std::string_view name, std::string_view value);
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

  // Whether a name or value could end or split a header line (CR, LF or NUL), or a name is not
  // an HTTP token. libcurl sends header lines as given, so such a field would inject headers.
  static bool isSafeName(std::string_view name);
  static bool isSafeValue(std::string_view value);

 private:
  std::vector<Field> fields_;
};

// What a task asks of a server: URL, method, header fields, body and the idle time-out. A
// request is a value; tasks keep the request they were made with and the one they follow now.
struct URLRequest {
  URLRequest() = default;
  explicit URLRequest(URL url) : url(std::move(url)) {}

  std::optional<URL> url;
  // Empty means "GET".
  std::string httpMethod;
  HTTPHeaderFields headers;
  std::optional<Data> httpBody;
  // Seconds without a byte in either direction before the task fails with "timed out"; zero or
  // less takes the session configuration's request time-out.
  double timeoutInterval = 0;

  std::string method() const { return httpMethod.empty() ? "GET" : httpMethod; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const {
    return headers.value(name);
  }
  void setValueForHTTPHeaderField(std::optional<std::string> value, std::string_view name) {
    headers.setValue(name, std::move(value));
  }
};

}  // namespace platform
