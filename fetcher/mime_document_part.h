#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

// One part of a MIME multipart document: header fields and a body. Immutable.
class KRVx_QXBMIMEDocumentPart {
 public:
  using Headers = std::map<std::string, std::string>;

  // Nothing when a header name is not an HTTP token or a name or value holds CR, LF or NUL:
  // such a field would end the header block early or add fields of its own.
  static std::shared_ptr<KRVx_QXBMIMEDocumentPart> partWithHeaders(std::optional<Headers> headers,
                                                                  std::optional<platform::Data> body);
  static bool areSafeHeaders(const std::optional<Headers>& headers);

  const std::optional<Headers>& headers() const { return headers_; }
  // The encoded header block: "name: value\r\n" per field, names in ascending order without
  // regard to case, then "\r\n".
  const platform::Data& headerData() const { return headerData_; }
  const std::optional<platform::Data>& body() const { return body_; }
  uint64_t length() const;

  // Whether the bytes occur whole in the header block or in the body.
  bool containsBytes(const uint8_t* bytes, size_t length) const;

  bool operator==(const KRVx_QXBMIMEDocumentPart& other) const;
  size_t hash() const;
  std::string description() const;

  KRVx_QXBMIMEDocumentPart(std::optional<Headers> headers, std::optional<platform::Data> body);

 private:
  std::optional<Headers> headers_;
  platform::Data headerData_;
  std::optional<platform::Data> body_;
};
