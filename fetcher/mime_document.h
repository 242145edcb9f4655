#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetcher/mime_document_part.h"
#include "platform/foundation/data.h"
#include "platform/net/input_stream.h"

// What a class registered as "QXBGatherInputStream" attaches as its metadata: it makes a stream
// that reads the pieces one after another.
using QXBGatherInputStreamFactory =
    std::function<std::shared_ptr<platform::InputStream>(std::vector<platform::Data> pieces)>;

// A MIME multipart body: built from parts with a boundary that occurs in none of them, or split
// back into parts. The wire form, for boundary B, is "\r\n--B\r\n", the header block and the
// body of each part in turn, then "\r\n--B--\r\n".
class KRVx_QXBMIMEDocument {
 public:
  using Part = KRVx_QXBMIMEDocumentPart;
  using Headers = Part::Headers;

  static std::shared_ptr<KRVx_QXBMIMEDocument> MIMEDocument();

  // Appends a part and forgets the boundary; false, adding nothing, for unsafe headers.
  bool addPartWithHeaders(std::optional<Headers> headers, std::optional<platform::Data> body);
  // Used as given, without checking the parts.
  void setBoundary(std::string boundary);
  // The boundary, chosen now when none is set.
  std::string boundary();
  // A non-zero seed makes boundaries reproducible; 0 draws them from the system.
  void seedRandomWith(uint32_t seed);

  // The pieces of the wire form, appended to array; the total length and the boundary.
  void generateDataArray(std::vector<platform::Data>* array, uint64_t* length,
                         std::string* boundary);
  // The wire form as one data object.
  void generateDispatchData(std::optional<platform::Data>* data, uint64_t* length,
                            std::string* boundary);
  // A stream over the pieces, made by the "QXBGatherInputStream" class when one is registered;
  // null otherwise. Length and boundary are reported either way.
  void generateInputStream(std::shared_ptr<platform::InputStream>* stream, uint64_t* length,
                           std::string* boundary);

  static platform::Data dataWithHeaders(const std::optional<Headers>& headers);
  // Nothing when the data is not UTF-8.
  static std::optional<Headers> headersWithData(const platform::Data& data);
  // The parts between the boundary lines; nothing when the boundary occurs fewer than twice.
  static std::optional<std::vector<std::shared_ptr<Part>>> MIMEPartsWithBoundary(
      std::string_view boundary, const platform::Data& data);

  static void searchData(const std::vector<platform::Data>& ranges, const uint8_t* targetBytes,
                         size_t targetLength, std::vector<uint64_t>* foundOffsets,
                         std::vector<uint64_t>* foundBlockNumbers = nullptr);
  static size_t findBytesWithNeedle(const uint8_t* needle, size_t needleLength,
                                    const uint8_t* haystack, size_t haystackLength,
                                    size_t* foundOffset);

  const std::vector<std::shared_ptr<Part>>& parts() const { return parts_; }
  std::string description() const;

 private:
  uint32_t random();
  bool anyPartContains(const std::string& candidate) const;

  std::vector<std::shared_ptr<Part>> parts_;
  std::optional<std::string> boundary_;
  uint32_t randomSeed_ = 0;
};
