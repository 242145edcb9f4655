#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/url.h"
#include "platform/net/url_request.h"

namespace platform {

// The status line and header fields of one HTTP response, with the URL that answered.
struct HTTPURLResponse {
  HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headers)
      : url(std::move(url)), statusCode(statusCode), headers(std::move(headers)) {}

  URL url;
  int statusCode = 0;
  HTTPHeaderFields headers;

  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const {
    return headers.value(name);
  }
  // Content-Length, or -1 when the response does not announce its length.
  int64_t expectedContentLength() const;
  // The media type of Content-Type without parameters, lower-cased; empty when absent.
  std::string MIMEType() const;
};

}  // namespace platform
