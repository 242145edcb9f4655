/*
 * Builds MIME multipart bodies from parts and splits such bodies back into parts. A document
 * collects Part objects and picks a boundary that occurs in none of them. That boundary stays
 * cached until a part is added or the seed changes. The wire form comes out as a list of pieces,
 * as one joined data object, or as a stream made by a registered factory. Parsing runs the other
 * way: boundary offsets from searchData cut the data into parts, and headersWithData reads each
 * header block through HeaderScanner and the UTF-32 helpers.
 */
#include "fetcher/mime_document.h"

#include <any>
#include <random>

#include "base/class_lookup.h"
#include "fetcher/byte_search.h"
#include "platform/foundation/text.h"

namespace {

constexpr char kBaseBoundary[] = "END_OF_PART";
constexpr int kBoundaryCandidates = 10;

// The Unicode line breaks U+0085, U+2028 and U+2029 count as well as CR and LF.
bool IsLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }
bool IsBlankOrLineBreak(char32_t c) {
  return IsLineBreak(c) || c == ' ' || c == '\t' || c == 0x0B || c == 0x0C || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads the header block as a scanner that skips blanks and line breaks between tokens does.
class HeaderScanner {
 public:
  explicit HeaderScanner(std::u32string text) : text_(std::move(text)) {}

  // Blanks and line breaks are skipped alike, so header lines may be separated by CRLF and values
  // lose their leading spaces.
  void skipBlanks() {
    while (position_ < text_.size() && IsBlankOrLineBreak(text_[position_])) ++position_;
  }
  // The text up to (not including) the first stop character; empty when there is none before it.
  std::u32string scanUpTo(bool (*isStop)(char32_t)) {
    skipBlanks();
    size_t start = position_;
    while (position_ < text_.size() && !isStop(text_[position_])) ++position_;
    // Blanks just before the stop character stay in the result, so a value keeps any trailing
    // spaces.
    return text_.substr(start, position_ - start);
  }
  bool scanCharacter(char32_t c) {
    skipBlanks();
    // skipBlanks runs before the check, so "A :" is accepted as well as "A:".
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }

 private:
  std::u32string text_;
  size_t position_ = 0;
};

std::u32string ToUTF32(std::string_view utf8) {
  std::u16string utf16 = platform::ToUTF16(utf8);
  std::u32string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate is combined with the next code unit into one code point. One at the very
    // end is kept as it is.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    out.push_back(c);
  }
  return out;
}

std::string ToUTF8(const std::u32string& text) {
  std::u16string utf16;
  for (char32_t c : text) {
    // Code points above U+FFFF are split back into a surrogate pair, the reverse of ToUTF32.
    if (c >= 0x10000) {
      utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      utf16.push_back(static_cast<char16_t>(c));
    }
  }
  return platform::FromUTF16(utf16);
}

}  // namespace

std::shared_ptr<KRVx_QXBMIMEDocument> KRVx_QXBMIMEDocument::MIMEDocument() {
  return std::make_shared<KRVx_QXBMIMEDocument>();
}

bool KRVx_QXBMIMEDocument::addPartWithHeaders(std::optional<Headers> headers,
                                              std::optional<platform::Data> body) {
  auto part = Part::partWithHeaders(std::move(headers), std::move(body));
  if (!part) return false;
  parts_.push_back(std::move(part));
  // Dropping the cached boundary makes the next boundary() call check the new part too.
  boundary_.reset();
  return true;
}

void KRVx_QXBMIMEDocument::setBoundary(std::string boundary) { boundary_ = std::move(boundary); }

void KRVx_QXBMIMEDocument::seedRandomWith(uint32_t seed) {
  randomSeed_ = seed;
  // The cached boundary is dropped so that the next boundary comes from the new seed.
  boundary_.reset();
}

uint32_t KRVx_QXBMIMEDocument::random() {
  // With a seed the values are consecutive, so seed 1 yields 1, 2, 3 and so on. Without a seed, a
  // per-thread Mersenne Twister seeded from random_device is used.
  if (randomSeed_ != 0) return randomSeed_++;
  static thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

bool KRVx_QXBMIMEDocument::anyPartContains(const std::string& candidate) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(candidate.data());
  for (const auto& part : parts_) {
    if (part->containsBytes(bytes, candidate.size())) return true;
  }
  return false;
}

std::string KRVx_QXBMIMEDocument::boundary() {
  if (boundary_) return *boundary_;
  std::string candidate = kBaseBoundary;
  // Up to ten candidates are checked: the base name, then the base with one random suffix per try.
  // When the tenth is also taken, a name made from two random values is used without checking the
  // parts. With seed 1 and a body holding "END_OF_PART", the first suffix gives
  // "END_OF_PART_00000001".
  for (int tried = 1;; ++tried) {
    if (!anyPartContains(candidate)) break;
    if (tried == kBoundaryCandidates) {
      uint32_t first = random();
      uint32_t second = random();
      candidate = platform::StringPrintf("%08x_quillon_%08x", first, second);
      break;
    }
    candidate = platform::StringPrintf("%s_%08x", kBaseBoundary, random());
  }
  // The choice is cached, so later calls and the generate methods agree until a part is added or
  // the seed changes.
  boundary_ = candidate;
  return candidate;
}

void KRVx_QXBMIMEDocument::generateDataArray(std::vector<platform::Data>* array, uint64_t* length,
                                             std::string* boundaryOut) {
  const std::string chosen = boundary();
  // Each part is preceded by CRLF, "--", the boundary and CRLF. The header block already ends with
  // its blank line, so the body follows directly.
  const platform::Data partBoundary = platform::Data::fromString("\r\n--" + chosen + "\r\n");
  const platform::Data closing = platform::Data::fromString("\r\n--" + chosen + "--\r\n");
  uint64_t total = 0;
  for (const auto& part : parts_) {
    if (array) {
      array->push_back(partBoundary);
      array->push_back(part->headerData());
      // A part without a body contributes two pieces instead of three.
      if (part->body()) array->push_back(*part->body());
    }
    // The length is summed whether or not pieces are wanted. For no parts it is only the closing
    // line, which is 19 bytes with the base boundary.
    total += partBoundary.size() + part->length();
  }
  if (array) array->push_back(closing);
  total += closing.size();
  if (length) *length = total;
  if (boundaryOut) *boundaryOut = chosen;
}

void KRVx_QXBMIMEDocument::generateDispatchData(std::optional<platform::Data>* data,
                                                uint64_t* length, std::string* boundaryOut) {
  // With no data pointer, only the length and the boundary are reported.
  if (!data) {
    generateDataArray(nullptr, length, boundaryOut);
    return;
  }
  std::vector<platform::Data> pieces;
  generateDataArray(&pieces, length, boundaryOut);
  platform::MutableData joined;
  for (const auto& piece : pieces) joined.append(piece);
  *data = joined.take();
}

void KRVx_QXBMIMEDocument::generateInputStream(std::shared_ptr<platform::InputStream>* stream,
                                               uint64_t* length, std::string* boundaryOut) {
  if (!stream) {
    generateDataArray(nullptr, length, boundaryOut);
    return;
  }
  std::vector<platform::Data> pieces;
  generateDataArray(&pieces, length, boundaryOut);
  // The stream is cleared first, so it stays null when no class is found or its metadata is not a
  // QXBGatherInputStreamFactory.
  stream->reset();
  const platform::ClassInfo* info = KRV_NSClassFromString("QXBGatherInputStream");
  if (!info) return;
  // any_cast on a pointer yields null for a mismatched type rather than throwing.
  if (const auto* factory = std::any_cast<QXBGatherInputStreamFactory>(&info->metadata)) {
    *stream = (*factory)(std::move(pieces));
  }
}

platform::Data KRVx_QXBMIMEDocument::dataWithHeaders(const std::optional<Headers>& headers) {
  // A temporary part is built only for its encoding, so nullopt headers give just "\r\n".
  return Part(headers, std::nullopt).headerData();
}

std::optional<KRVx_QXBMIMEDocument::Headers> KRVx_QXBMIMEDocument::headersWithData(
    const platform::Data& data) {
  // Invalid UTF-8 anywhere rejects the whole block.
  if (!platform::IsValidUTF8(data.stringView())) return std::nullopt;
  HeaderScanner scanner(ToUTF32(data.stringView()));
  Headers headers;
  while (true) {
    std::u32string key = scanner.scanUpTo([](char32_t c) { return c == U':'; });
    // A key without a following ':', or an empty value, ends parsing and keeps the fields read so
    // far. A repeated key keeps its last value.
    if (key.empty() || !scanner.scanCharacter(U':')) break;
    std::u32string value = scanner.scanUpTo(IsLineBreak);
    if (value.empty()) break;
    headers[ToUTF8(key)] = ToUTF8(value);
  }
  return headers;
}

std::optional<std::vector<std::shared_ptr<KRVx_QXBMIMEDocumentPart>>>
KRVx_QXBMIMEDocument::MIMEPartsWithBoundary(std::string_view boundary, const platform::Data& data) {
  std::vector<uint64_t> offsets;
  searchData({data}, reinterpret_cast<const uint8_t*>(boundary.data()), boundary.size(), &offsets);
  if (offsets.size() < 2) return std::nullopt;
  static constexpr uint8_t kHeaderEnd[] = {'\r', '\n', '\r', '\n'};
  std::vector<std::shared_ptr<Part>> parts;
  const auto boundaryLength = static_cast<int64_t>(boundary.size());
  for (size_t i = 1; i < offsets.size(); ++i) {
    // Signed: boundaries closer together than a line's framing give an end before the start.
    const int64_t start = static_cast<int64_t>(offsets[i - 1]) + boundaryLength + 2;
    const int64_t end = static_cast<int64_t>(offsets[i]) - 4;
    // At least two bytes are needed to test for a leading CRLF, so anything shorter is dropped.
    if (end < start + 2) continue;
    platform::Data bytes = data.slice(static_cast<size_t>(start), static_cast<size_t>(end - start));
    // A part without headers was written with a lone CRLF as its header block, so its body starts
    // right after that, even when the body itself holds a blank line.
    if (bytes[0] == '\r' && bytes[1] == '\n') {
      parts.push_back(std::make_shared<Part>(std::nullopt, bytes.slice(2)));
      continue;
    }
    std::vector<uint64_t> headerEnds;
    searchData({bytes}, kHeaderEnd, sizeof(kHeaderEnd), &headerEnds);
    // Without a blank line, headers cannot be told from body, so the part gets neither.
    if (headerEnds.empty()) {
      parts.push_back(std::make_shared<Part>(std::nullopt, std::nullopt));
      continue;
    }
    // The first CRLF CRLF ends the header block. The body starts after those four bytes and may
    // hold further blank lines.
    const auto headerLength = static_cast<size_t>(headerEnds.front());
    parts.push_back(std::make_shared<Part>(headersWithData(bytes.slice(0, headerLength)),
                                           bytes.slice(headerLength + sizeof(kHeaderEnd))));
  }
  return parts;
}

void KRVx_QXBMIMEDocument::searchData(const std::vector<platform::Data>& ranges,
                                      const uint8_t* targetBytes, size_t targetLength,
                                      std::vector<uint64_t>* foundOffsets,
                                      std::vector<uint64_t>* foundBlockNumbers) {
  SearchDataForBytes(ranges, targetBytes, targetLength, foundOffsets, foundBlockNumbers);
}

size_t KRVx_QXBMIMEDocument::findBytesWithNeedle(const uint8_t* needle, size_t needleLength,
                                                 const uint8_t* haystack, size_t haystackLength,
                                                 size_t* foundOffset) {
  return FindBytes(needle, needleLength, haystack, haystackLength, foundOffset);
}

std::string KRVx_QXBMIMEDocument::description() const {
  return platform::StringPrintf("KRVx_QXBMIMEDocument %p (%zu parts)", static_cast<const void*>(this),
                                parts_.size());
}
