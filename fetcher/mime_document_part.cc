/*
 * Holds one immutable multipart part together with its encoded header block. The block is computed
 * once at construction, so lengths, searches and output all reuse it. partWithHeaders is the
 * checked way in: it refuses headers that fail the platform's safe-name and safe-value tests.
 * containsBytes lets the document reject boundary candidates. Equality and hash use the parsed
 * headers and the body, not the encoded form.
 */
#include "fetcher/mime_document_part.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "fetcher/byte_search.h"
#include "platform/foundation/text.h"
#include "platform/net/url_request.h"

namespace {

bool LessIgnoringASCIICase(const std::string& a, const std::string& b) {
  // Case is folded for ASCII letters only, and other bytes compare by value.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

platform::Data EncodeHeaders(const std::optional<KRVx_QXBMIMEDocumentPart::Headers>& headers) {
  std::string block;
  if (headers) {
    std::vector<const KRVx_QXBMIMEDocumentPart::Headers::value_type*> fields;
    for (const auto& field : *headers) fields.push_back(&field);
    // The map is already in case-sensitive order, and the stable sort keeps that order among names
    // that are equal without regard to case. So "A" stays before "a", and {"b", "A"} encode as "A"
    // then "b".
    std::stable_sort(fields.begin(), fields.end(),
                     [](auto* a, auto* b) { return LessIgnoringASCIICase(a->first, b->first); });
    for (const auto* field : fields) block += field->first + ": " + field->second + "\r\n";
  }
  // The blank line ends the block, and with no headers it is the whole block.
  block += "\r\n";
  return platform::Data::fromString(block);
}

// FindBytes stops at the first place that matches, whole or as a prefix running into the end;
// a whole occurrence further on would have been found first.
bool Contains(const platform::Data& data, const uint8_t* bytes, size_t length) {
  size_t offset = 0;
  return FindBytes(bytes, length, data.bytes(), data.size(), &offset) == length;
}

}  // namespace

KRVx_QXBMIMEDocumentPart::KRVx_QXBMIMEDocumentPart(std::optional<Headers> headers,
                                                   std::optional<platform::Data> body)
    : headers_(std::move(headers)), headerData_(EncodeHeaders(headers_)), body_(std::move(body)) {}

bool KRVx_QXBMIMEDocumentPart::areSafeHeaders(const std::optional<Headers>& headers) {
  // Absent headers count as safe.
  if (!headers) return true;
  return std::all_of(headers->begin(), headers->end(), [](const auto& field) {
    return platform::HTTPHeaderFields::isSafeName(field.first) &&
           platform::HTTPHeaderFields::isSafeValue(field.second);
  });
}

std::shared_ptr<KRVx_QXBMIMEDocumentPart> KRVx_QXBMIMEDocumentPart::partWithHeaders(
    std::optional<Headers> headers, std::optional<platform::Data> body) {
  if (!areSafeHeaders(headers)) return nullptr;
  return std::make_shared<KRVx_QXBMIMEDocumentPart>(std::move(headers), std::move(body));
}

uint64_t KRVx_QXBMIMEDocumentPart::length() const {
  return headerData_.size() + (body_ ? body_->size() : 0);
}

bool KRVx_QXBMIMEDocumentPart::containsBytes(const uint8_t* bytes, size_t length) const {
  // An empty needle is reported as absent.
  if (length == 0) return false;
  // The header block and the body are searched separately, each on its own.
  return Contains(headerData_, bytes, length) || (body_ && Contains(*body_, bytes, length));
}

bool KRVx_QXBMIMEDocumentPart::operator==(const KRVx_QXBMIMEDocumentPart& other) const {
  // The encoded header block is not compared, since it is derived from the headers.
  return headers_ == other.headers_ && body_ == other.body_;
}

size_t KRVx_QXBMIMEDocumentPart::hash() const {
  size_t headersHash = 0;
  if (headers_) {
    // Fields are folded in map order, so parts with equal headers and bodies get equal hashes.
    for (const auto& [name, value] : *headers_) {
      headersHash = headersHash * 31 + std::hash<std::string>()(name) * 17 +
                    std::hash<std::string>()(value);
    }
  }
  return (body_ ? body_->hash() : 0) | headersHash;
}

std::string KRVx_QXBMIMEDocumentPart::description() const {
  return platform::StringPrintf("KRVx_QXBMIMEDocumentPart %p (headers %zu keys, body %zu bytes)",
                                static_cast<const void*>(this), headers_ ? headers_->size() : 0,
                                body_ ? body_->size() : 0);
}
