/*
 * Tests the zlib wrappers: round trips in each framing, checked by each framing's leading bytes,
 * and level clamping compared against zlib's compress2. Also covers each inflation failure with
 * its error code and userInfo, and empty input. Sample repeats one sentence to any length, so the
 * input compresses well.
 */
#include "fetcher/data_zlib_additions.h"

#include <doctest/doctest.h>
#include <zlib.h>

#include <string>

namespace {

// The text is cut to the exact length, so sizes are byte counts.
platform::Data Sample(size_t length) {
  std::string text;
  while (text.size() < length)
    text += "The road of one tile runs through the request coordinator. ";
  text.resize(length);
  return platform::Data::fromString(text);
}

}  // namespace

TEST_CASE("Compression round trips in every framing") {
  platform::Data input = Sample(100000);
  std::optional<platform::Error> error;

  auto gzip = KRVx_qxb_dataByGzippingData(input, &error);
  REQUIRE(gzip);
  // 0x1f 0x8b is the gzip magic number.
  CHECK(gzip->at(0) == 0x1f);
  CHECK(gzip->at(1) == 0x8b);
  // The detecting inflater reads gzip here and zlib below through the same call.
  CHECK(*KRVx_qxb_dataByInflatingData(*gzip) == input);

  auto zlib = KRVx_qxb_dataByDeflatingData(input, &error);
  REQUIRE(zlib);
  // A zlib stream with the default window begins with 0x78.
  CHECK(zlib->at(0) == 0x78);
  CHECK(*KRVx_qxb_dataByInflatingData(*zlib) == input);

  auto raw = KRVx_qxb_dataByRawDeflatingData(input, &error);
  REQUIRE(raw);
  // The raw stream has neither header's first byte.
  CHECK_FALSE(raw->at(0) == 0x78);
  CHECK_FALSE(raw->at(0) == 0x1f);
  CHECK(*KRVx_qxb_dataByRawInflatingData(*raw) == input);
  // Raw data has no header for the detecting inflater to find.
  CHECK_FALSE(KRVx_qxb_dataByInflatingData(*raw, &error));
  REQUIRE(error);
  // zlib itself rejects the data, so the code is the internal one with zlib's code in userInfo.
  CHECK(error->code == kKRVx_QXBNSDataZlibErrorInternal);
}

TEST_CASE("Compression levels are clamped") {
  platform::Data input = Sample(20000);
  auto reference = [&](int level) {
    // A reference from zlib's compress2 at a given level, which uses zlib framing like the
    // deflating forms.
    uLongf size = compressBound(input.size());
    std::vector<uint8_t> out(size);
    REQUIRE(compress2(out.data(), &size, input.bytes(), input.size(), level) == Z_OK);
    out.resize(size);
    return platform::Data(out);
  };
  // 0 and -5 both clamp to 1, so they must match level 1 byte for byte.
  for (int level : {0, -5, 1}) {
    CAPTURE(level);
    CHECK(*KRVx_qxb_dataByDeflatingData(input, level) == reference(1));
  }
  // 12 clamps to 9.
  CHECK(*KRVx_qxb_dataByDeflatingData(input, 12) == reference(9));
  CHECK(*KRVx_qxb_dataByDeflatingData(input) == reference(Z_DEFAULT_COMPRESSION));
}

TEST_CASE("Inflation failures") {
  platform::Data input = Sample(5000);
  platform::Data zlib = *KRVx_qxb_dataByDeflatingData(input);
  std::optional<platform::Error> error;

  SUBCASE("trailing bytes after the stream") {
    platform::MutableData padded(zlib);
    // Three bytes after the stream's end, so 3 is the remaining count expected below.
    padded.append("xyz");
    CHECK_FALSE(KRVx_qxb_dataByInflatingData(padded.toData(), &error));
    REQUIRE(error);
    CHECK(error->domain == kKRVx_QXBNSDataZlibErrorDomain);
    CHECK(error->code == 1026);
    CHECK(error->userInfo[kKRVx_QXBNSDataZlibRemainingBytesKey].intValue() == 3);
  }
  SUBCASE("truncated stream") {
    // Dropping the last 10 bytes leaves inflate without input before the stream ends, so zlib
    // reports Z_BUF_ERROR.
    CHECK_FALSE(KRVx_qxb_dataByInflatingData(zlib.slice(0, zlib.size() - 10), &error));
    REQUIRE(error);
    CHECK(error->code == 1025);
    CHECK(error->userInfo[kKRVx_QXBNSDataZlibErrorKey].intValue() == Z_BUF_ERROR);
  }
  SUBCASE("corrupt stream carries zlib's message") {
    platform::MutableData corrupt(zlib);
    // Changing the header's first byte makes zlib reject the header with Z_DATA_ERROR and a
    // message, which becomes the localized description.
    corrupt.mutableBytes()[0] = 0x79;
    CHECK_FALSE(KRVx_qxb_dataByInflatingData(corrupt.toData(), &error));
    REQUIRE(error);
    CHECK(error->code == 1025);
    CHECK(error->userInfo[kKRVx_QXBNSDataZlibErrorKey].intValue() == Z_DATA_ERROR);
    CHECK_FALSE(error->localizedDescription().empty());
  }
  SUBCASE("output beyond the cap") {
    // A small payload that expands a thousandfold must stop at the caller's cap.
    platform::Data zeros(std::vector<uint8_t>(1 << 20, 0));
    platform::Data bomb = *KRVx_qxb_dataByGzippingData(zeros);
    CHECK(bomb.size() < 4096);
    CHECK_FALSE(KRVx_qxb_dataByInflatingData(bomb, &error, 65536));
    REQUIRE(error);
    CHECK(error->code == 1027);
    // A cap equal to the output size succeeds, since only output beyond the cap fails.
    CHECK(KRVx_qxb_dataByInflatingData(bomb, nullptr, zeros.size())->size() == zeros.size());
  }
  SUBCASE("empty input gives nothing and no error") {
    CHECK_FALSE(KRVx_qxb_dataByInflatingData(platform::Data(), &error));
    CHECK_FALSE(KRVx_qxb_dataByGzippingData(platform::Data(), &error));
    // A null pointer with a non-zero length is treated as empty input too.
    CHECK_FALSE(KRVx_qxb_dataByInflatingBytes(nullptr, 10, &error));
    CHECK_FALSE(error);
  }
}
