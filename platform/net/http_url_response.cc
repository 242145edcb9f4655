/*
 * Derives the announced body length and the bare media type from a response's header fields.
 */
#include "platform/net/http_url_response.h"

#include <algorithm>

#include "platform/foundation/text.h"

namespace platform {

int64_t HTTPURLResponse::expectedContentLength() const {
  auto text = headers.value("Content-Length");
  if (!text) return -1;
  auto length = ParseInt64(TrimWhitespace(*text));
  // A missing, non-numeric or negative length all give -1.
  return length && *length >= 0 ? *length : -1;
}

std::string HTTPURLResponse::MIMEType() const {
  auto text = headers.value("Content-Type");
  if (!text) return {};
  // Keeps the text before the first ';', e.g. " Text/HTML; charset=utf-8" becomes "text/html".
  // With no ';' the whole value is kept.
  std::string type(TrimWhitespace(std::string_view(*text).substr(0, text->find(';'))));
  std::transform(type.begin(), type.end(), type.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return type;
}

}  // namespace platform
