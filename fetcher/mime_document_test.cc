/*
 * Tests the byte search, document generation, boundary choice, header safety, round-trip parsing
 * and the stream factory hook of the MIME document classes. The helpers wrap strings as Data and
 * as byte pointers, and Generated joins a document's wire form into one string. Seeded documents
 * make the boundary values exact.
 */
#include "fetcher/mime_document.h"

#include <doctest/doctest.h>

#include <cstring>

#include "fetcher/byte_search.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/text.h"

namespace {

using platform::Data;
using Headers = KRVx_QXBMIMEDocument::Headers;

Data D(std::string_view text) { return Data::fromString(text); }
// The pointer is valid only while the viewed text lives. String literals and the Case members
// outlive every use here.
const uint8_t* B(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::string Generated(KRVx_QXBMIMEDocument& document, uint64_t* length = nullptr,
                      std::string* boundary = nullptr) {
  std::optional<Data> data;
  document.generateDispatchData(&data, length, boundary);
  // REQUIRE stops the test case when no data was produced.
  REQUIRE(data);
  return data->toString();
}

TEST_CASE("FindBytes reports whole matches and prefixes that run into the end") {
  struct Case {
    std::string_view needle;
    std::string_view haystack;
    size_t matched;
    size_t offset;
  };
  // Each row gives the bytes matched and the offset. "xxab" yields the 2-byte prefix at offset 2
  // because it runs into the end. "aababc" passes over the partial start and finds the whole match
  // at 3. With no match the offset is 0.
  const Case cases[] = {
      {"abc", "xxab", 2, 2},  {"abc", "xabcx", 3, 1}, {"abc", "aababc", 3, 3},
      {"abc", "xyz", 0, 0},   {"abc", "", 0, 0},      {"abc", "abxabc", 3, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.haystack);
    size_t offset = 99;
    CHECK(FindBytes(B(c.needle), c.needle.size(), B(c.haystack), c.haystack.size(), &offset) ==
          c.matched);
    CHECK(offset == c.offset);
  }
}

TEST_CASE("searching across ranges finds occurrences that span them") {
  struct Case {
    std::string_view target;
    std::vector<std::string_view> ranges;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> blocks;
  };
  // Offsets count across all ranges together, and blocks give the range where each match starts.
  // In {"xa","b","cabc"} the first "abc" starts at 1 in range 0 and spans all three ranges, and
  // the second starts at 4 in range 2. A trailing prefix such as the final "ab" of "abcab" is not
  // reported.
  const Case cases[] = {
      {"abc", {"xxab", "cyy"}, {2}, {0}},
      {"abc", {"abc", "abc"}, {0, 3}, {0, 1}},
      {"abc", {"xa", "b", "cabc"}, {1, 4}, {0, 2}},
      {"abc", {"ab", "x", "c"}, {}, {}},
      {"abc", {"abcab"}, {0}, {0}},
      {"abc", {"", "abc", ""}, {0}, {1}},
      // Within a range occurrences do not overlap ...
      {"aa", {"aaa"}, {0}, {0}},
      // ... but a range that completes a spanning match is searched again from its start.
      {"aa", {"xa", "aa"}, {1, 2}, {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Data> ranges;
    for (auto range : c.ranges) ranges.push_back(D(range));
    std::vector<uint64_t> offsets, blocks;
    CAPTURE(c.ranges.size());
    // Every case has at least one range, so front() is valid.
    CAPTURE(c.ranges.front());
    KRVx_QXBMIMEDocument::searchData(ranges, B(c.target), c.target.size(), &offsets, &blocks);
    CHECK(offsets == c.offsets);
    CHECK(blocks == c.blocks);
  }
}

TEST_CASE("generating a document") {
  auto document = KRVx_QXBMIMEDocument::MIMEDocument();

  SUBCASE("no parts: only the closing line") {
    uint64_t length = 0;
    std::string boundary;
    CHECK(Generated(*document, &length, &boundary) == "\r\n--END_OF_PART--\r\n");
    // "\r\n--" (4 bytes), the 11-byte boundary and "--\r\n" (4 bytes) add up to 19.
    CHECK(length == 19);
    CHECK(boundary == "END_OF_PART");
  }
  SUBCASE("header block in case-blind key order, then the body") {
    REQUIRE(document->addPartWithHeaders(Headers{{"b", "2"}, {"A", "1"}}, D("body")));
    REQUIRE(document->addPartWithHeaders(std::nullopt, D("plain")));
    uint64_t length = 0;
    std::string text = Generated(*document, &length);
    CHECK(text ==
          "\r\n--END_OF_PART\r\nA: 1\r\nb: 2\r\n\r\nbody"
          "\r\n--END_OF_PART\r\n\r\nplain"
          "\r\n--END_OF_PART--\r\n");
    CHECK(length == text.size());
    std::vector<Data> pieces;
    document->generateDataArray(&pieces, nullptr, nullptr);
    // Each of the two parts gives a boundary line, a header block and a body, and the closing line
    // adds one more piece.
    CHECK(pieces.size() == 7);
  }
  SUBCASE("a body holding the boundary's text forces another, reproducible with a seed") {
    document->seedRandomWith(1);
    REQUIRE(document->addPartWithHeaders(std::nullopt, D("xEND_OF_PARTx")));
    // The body holds the base name, so the first seeded value, 1, forms the suffix. That candidate
    // is free and is kept.
    CHECK(document->boundary() == "END_OF_PART_00000001");
    // This body holds the next candidate, formed from value 2, so a third value is drawn.
    REQUIRE(document->addPartWithHeaders(std::nullopt, D("END_OF_PART_00000002")));
    // Adding a part forgets the boundary; the next candidates continue the seed's sequence.
    CHECK(document->boundary() == "END_OF_PART_00000003");
  }
  SUBCASE("after ten taken candidates the boundary is two random values") {
    document->seedRandomWith(1);
    std::string taken = "END_OF_PART";
    for (int i = 1; i <= 9; ++i) taken += platform::StringPrintf(" END_OF_PART_%08x", i);
    REQUIRE(document->addPartWithHeaders(std::nullopt, D(taken)));
    // Trace: the base name and suffixes 1 through 9 all occur in the body, so the tenth try draws
    // 10 and 11 and formats them in hex.
    CHECK(document->boundary() == "0000000a_quillon_0000000b");
  }
  SUBCASE("header fields that could break the block are refused") {
    for (const Headers& headers :
         {Headers{{"X", "a\r\nInjected: 1"}}, Headers{{"X", std::string("a\0b", 3)}},
          Headers{{"Bad Name", "v"}}, Headers{{"X\n", "v"}}, Headers{{"Colon:", "v"}}}) {
      CHECK_FALSE(document->addPartWithHeaders(headers, D("body")));
      CHECK_FALSE(KRVx_QXBMIMEDocumentPart::partWithHeaders(headers, D("body")));
    }
    // A refused part leaves the document unchanged.
    CHECK(document->parts().empty());
  }
}

TEST_CASE("a generated document parses back into its parts") {
  auto document = KRVx_QXBMIMEDocument::MIMEDocument();
  document->seedRandomWith(7);
  // The second body holds a blank line, the third holds the base boundary name and the fourth is
  // empty.
  const std::vector<std::pair<std::optional<Headers>, std::string>> parts = {
      {Headers{{"Content-Type", "text/plain; charset=utf-8"}, {"X-Note", "caf\xC3\xA9"}}, "hello"},
      {std::nullopt, "no headers\r\n\r\nat all"},
      {Headers{{"Content-Disposition", "form-data; name=\"f\""}}, "holds END_OF_PART inside"},
      {Headers{{"K", "v"}}, ""},
  };
  for (const auto& [headers, body] : parts) {
    REQUIRE(document->addPartWithHeaders(headers, D(body)));
  }
  std::string boundary;
  std::string text = Generated(*document, nullptr, &boundary);
  // The third part holds "END_OF_PART", so seed 7 gives the first suffixed candidate.
  CHECK(boundary == "END_OF_PART_00000007");
  auto parsed = KRVx_QXBMIMEDocument::MIMEPartsWithBoundary(boundary, D(text));
  REQUIRE(parsed);
  REQUIRE(parsed->size() == parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    CAPTURE(i);
    // Equality compares headers and body, so the parsed headers must match, including the UTF-8
    // value.
    CHECK(*(*parsed)[i] == *document->parts()[i]);
    CHECK((*parsed)[i]->hash() == document->parts()[i]->hash());
  }
  CHECK(document->description().ends_with("(4 parts)"));
  CHECK((*parsed)[0]->description().ends_with("(headers 2 keys, body 5 bytes)"));

  SUBCASE("a boundary found fewer than twice gives nothing") {
    CHECK_FALSE(KRVx_QXBMIMEDocument::MIMEPartsWithBoundary("NOWHERE", D(text)));
    // "B" occurs only once here, which is fewer than the two needed.
    CHECK_FALSE(KRVx_QXBMIMEDocument::MIMEPartsWithBoundary("B", D("\r\n--B\r\n\r\nbody")));
  }
  SUBCASE("boundaries closer than their framing give no part and no underflow") {
    // "BB": the second occurrence starts right after the first, so the part would end before
    // it starts.
    auto close = KRVx_QXBMIMEDocument::MIMEPartsWithBoundary("B", D("BB--B\r\n\r\nx\r\n--B--"));
    // Trace: "B" occurs at 0, 1, 4 and 14. The first two spans end before they start and are
    // skipped. The span between 4 and 14 holds "\r\nx", which gives a headerless part with body
    // "x".
    REQUIRE(close);
    REQUIRE(close->size() == 1);
    CHECK((*close)[0]->body() == D("x"));
  }
  SUBCASE("a part without a blank line has neither headers nor body") {
    auto parsedParts =
        KRVx_QXBMIMEDocument::MIMEPartsWithBoundary("B", D("\r\n--B\r\nK: v\r\n--B--"));
    REQUIRE(parsedParts);
    // "K: v" is not followed by CRLF CRLF inside the part.
    REQUIRE(parsedParts->size() == 1);
    CHECK_FALSE((*parsedParts)[0]->headers());
    CHECK_FALSE((*parsedParts)[0]->body());
  }
}

TEST_CASE("header blocks parse as a scanner reads them") {
  // The leading space of "1" is skipped, and no space is needed after the colon.
  CHECK(KRVx_QXBMIMEDocument::headersWithData(D("A: 1\r\nb:two words\r\n\r\n")) ==
        Headers{{"A", "1"}, {"b", "two words"}});
  // The later duplicate wins.
  CHECK(KRVx_QXBMIMEDocument::headersWithData(D("A: 1\r\nA: 2\r\n")) == Headers{{"A", "2"}});
  // Parsing stops at an empty value or a key without a colon.
  CHECK(KRVx_QXBMIMEDocument::headersWithData(D("A: 1\r\nB:")) == Headers{{"A", "1"}});
  CHECK(KRVx_QXBMIMEDocument::headersWithData(D("A: 1\r\nnot a field\r\n")) ==
        Headers{{"A", "1"}});
  // 0xFF is not valid UTF-8, so nothing is returned.
  CHECK_FALSE(KRVx_QXBMIMEDocument::headersWithData(D("A: \xFF")));
  CHECK(KRVx_QXBMIMEDocument::dataWithHeaders(std::nullopt) == D("\r\n"));
}

// Reads its pieces in turn.
class GatherStream : public platform::InputStream {
 public:
  explicit GatherStream(std::vector<Data> pieces) : pieces_(std::move(pieces)) {}
  ReadResult read(uint8_t* buffer, size_t capacity) override {
    while (index_ < pieces_.size() && offset_ == pieces_[index_].size()) ++index_, offset_ = 0;
    if (index_ == pieces_.size()) return {Status::End};
    // A read never crosses into the next piece, so one call may return fewer bytes than capacity.
    size_t n = std::min(capacity, pieces_[index_].size() - offset_);
    std::memcpy(buffer, pieces_[index_].bytes() + offset_, n);
    offset_ += n;
    return {Status::Bytes, n};
  }
  void setReadableHandler(std::function<void()>) override {}

 private:
  std::vector<Data> pieces_;
  size_t index_ = 0;
  size_t offset_ = 0;
};

TEST_CASE("the input stream comes from the gather stream class when one is registered") {
  auto document = KRVx_QXBMIMEDocument::MIMEDocument();
  REQUIRE(document->addPartWithHeaders(Headers{{"K", "v"}}, D("body")));
  std::string expected = Generated(*document);

  std::shared_ptr<platform::InputStream> stream;
  uint64_t length = 0;
  std::string boundary;
  // This runs only while no class is registered under the name. The stream then stays null, yet
  // the length and the boundary are still reported.
  if (!platform::ClassRegistry::shared().lookUp("KRVx_QXBGatherInputStream")) {
    document->generateInputStream(&stream, &length, &boundary);
    CHECK_FALSE(stream);
    CHECK(length == expected.size());
    CHECK(boundary == "END_OF_PART");
  }
  // The factory is registered as the metadata of the gather stream class.
  platform::ClassRegistry::shared().registerClass<GatherStream>(
      "KRVx_QXBGatherInputStream", QXBGatherInputStreamFactory([](std::vector<Data> pieces) {
        return std::make_shared<GatherStream>(std::move(pieces));
      }));
  document->generateInputStream(&stream, &length, &boundary);
  REQUIRE(stream);
  std::string read;
  uint8_t buffer[5];
  // Five-byte reads split pieces across calls. The limit of 100 reads bounds the loop, which ends
  // at the first status other than Bytes.
  for (int i = 0; i < 100; ++i) {
    auto result = stream->read(buffer, sizeof(buffer));
    if (result.status != platform::InputStream::Status::Bytes) break;
    read.append(reinterpret_cast<char*>(buffer), result.length);
  }
  // The stream must yield exactly the bytes of the joined wire form.
  CHECK(read == expected);
}

}  // namespace
