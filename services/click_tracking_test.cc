// Click-tracking codes in both forms and event ids, server and client.

#include "services/click_tracking.h"

#include <doctest/doctest.h>

#include "fetcher/string_encoding.h"
#include "proto/messages/click_tracking_cgi.pb.h"
#include "proto/messages/eventid.pb.h"

namespace {

// Web-safe base64 of the bytes of an event id, built here byte by byte.
std::string EventIdText(std::vector<uint8_t> bytes, bool pad = false) {
  // Turns raw bytes into the text form the decoders read, optionally stripping '=' padding.
  auto codec = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding();
  std::string text = *codec->encode(platform::Data(std::move(bytes)));
  if (!pad) {
    while (!text.empty() && text.back() == '=') text.pop_back();
  }
  return text;
}

// seconds 0x5F5E1000 (little-endian), 123456 µs, address 0x010203, process 4242.
const std::vector<uint8_t> kEventIdBytes = {0x00, 0x10, 0x5E, 0x5F, 0xC0, 0xC4,
                                            0x07, 0x83, 0x84, 0x04, 0x92, 0x21};

}  // namespace

TEST_CASE("VZC codes are made in their forms") {
  // Expected texts are fixed; the offroad form keeps the '=' padding that the other form drops.
  CHECK(KRVMakeVZC(1) == "0EAE");
  CHECK(KRVOffroadVzc(0, 1) == "0CAAQAQ==");
  // 0xFFFFFFFF leaves the style unset, which is why hasStyle is false below while hasPageStart is
  // true.
  const std::string local = KRVLocalVzc(5, 2, 3, 0xFFFFFFFF);
  auto decoded = KRVDecodeVZC(local);
  REQUIRE(decoded);
  CHECK(decoded->veType() == 5);
  CHECK(decoded->veIndex() == 2);
  CHECK(decoded->elementIndex() == 3);
  CHECK(decoded->hasPageStart());
  CHECK_FALSE(decoded->hasStyle());
  auto styled = KRVDecodeVZC(KRVLocalVzc(5, 2, 3, 7));
  REQUIRE(styled);
  CHECK(styled->style() == 7);
  // Every encoder's text reads back, padded or not.
  for (const std::string& code : {KRVMakeVZC(8558), KRVOffroadVzc(4, 9), local}) {
    CAPTURE(code);
    CHECK(KRVDecodeVZC(code));
  }
}

TEST_CASE("VZC codes are read or refused") {
  struct Row {
    const char* code;
    bool decodes;
    int32_t veType;
    int32_t elementIndex;
  };
  // Rows cover an unknown letter that is ignored ("q"), a non-number read as 0, a missing colon,
  // an item too short, an empty item, an empty code, an unknown leading character, text that is
  // not base64, and a "0" code that does not decode.
  const Row rows[] = {
      {"1t:5,e:2", true, 5, 2}, {"1t:5,q:9", true, 5, -1}, {"1t:x", true, 0, -1},
      {"1t5", false, 0, 0},     {"1t:", false, 0, 0},      {"1", false, 0, 0},
      {"", false, 0, 0},        {"2abc", false, 0, 0},     {"0!!!", false, 0, 0},
      {"0_w", false, 0, 0},
  };
  for (const auto& row : rows) {
    CAPTURE(row.code);
    auto message = KRVDecodeVZC(row.code);
    REQUIRE(static_cast<bool>(message) == row.decodes);
    if (!message) continue;
    CHECK(message->veType() == row.veType);
    CHECK(message->elementIndex() == row.elementIndex);
    // Fields that no item names read back as -1.
    CHECK(message->veIndex() == -1);
    CHECK(message->resultIndex() == -1);
  }
}

TEST_CASE("Server and client event ids decode to their fields and are told apart") {
  // Both padded and unpadded event id text must decode to the same fields.
  for (bool pad : {false, true}) {
    auto message = KRVx_DecodeEventIdMessage(EventIdText(kEventIdBytes, pad));
    REQUIRE(message);
    // timeUsec combines the seconds and microseconds: seconds × 1,000,000 + 123,456.
    CHECK(message->timeUsec() == int64_t{0x5F5E1000} * 1000000 + 123456);
    CHECK(message->serverIp() == 0x0A010203u);
    CHECK(message->processId() == 4242u);
  }
  // One byte too many fails the end check, and one byte too few fails while reading the fields.
  auto longer = kEventIdBytes;
  longer.push_back(0x01);
  std::vector<uint8_t> shorter(kEventIdBytes.begin(), kEventIdBytes.end() - 1);
  CHECK_FALSE(KRVx_DecodeEventIdMessage(EventIdText(longer)));
  CHECK_FALSE(KRVx_DecodeEventIdMessage(EventIdText(shorter)));
  CHECK_FALSE(KRVx_DecodeEventIdMessage(EventIdText({0x01, 0x02})));
  CHECK_FALSE(KRVx_DecodeEventIdMessage(""));
  // A colon marks the client form, which the server decoder refuses.
  CHECK_FALSE(KRVx_DecodeEventIdMessage("a:b"));
  CHECK_FALSE(KRVx_DecodeEventIdMessage("*not base64*"));

  const std::string server = EventIdText(kEventIdBytes);
  auto client = KRVx_DecodeClientEventIdMessage(server + ":41");
  REQUIRE(client);
  CHECK(client->hasBase());
  CHECK(client->base()->processId() == 4242u);
  CHECK(client->clientCounter() == 41);

  // The base part may be empty; then only the counter is set.
  auto counterOnly = KRVx_DecodeClientEventIdMessage(":7");
  REQUIRE(counterOnly);
  CHECK_FALSE(counterOnly->hasBase());
  CHECK(counterOnly->clientCounter() == 7);
  // Without a colon, only the base is set and the counter stays absent.
  auto baseOnly = KRVx_DecodeClientEventIdMessage(server);
  REQUIRE(baseOnly);
  CHECK(baseOnly->hasBase());
  CHECK_FALSE(baseOnly->hasClientCounter());

  // Refused inputs: trailing characters, three parts, empty text, a base that does not decode, a
  // leading space, and a counter beyond the 64-bit range.
  for (const std::string& bad :
       {server + ":12x", std::string("a:b:c"), std::string(""), std::string("zz:1"), server + ": 1",
        server + ":99999999999999999999"}) {
    CAPTURE(bad);
    CHECK_FALSE(KRVx_DecodeClientEventIdMessage(bad));
  }
}

namespace {
// Adopts both the client and the server role, so a single call fills all three outputs.
struct Element : TVCSClientVisualElement, KRVServerVisualElement {
  int32_t veType() const override { return 12; }
  std::string ei() const override { return "EI"; }
  std::string vzc() const override { return "0EAE"; }
};
struct TypeOnly : TVCSClientVisualElement {
  int32_t veType() const override { return 3; }
};
// Adopts neither role, so the call returns false and leaves every output as it was.
struct Plain {
  virtual ~Plain() = default;
};
}  // namespace

TEST_CASE("Visual element parameters come from the protocols an object adopts") {
  std::string ei = "keep", vzc = "keep";
  int32_t type = -7;
  Plain plain;
  CHECK_FALSE(KRVGetVisualElementParameters(&plain, &ei, &vzc, &type));
  CHECK(ei == "keep");
  TypeOnly typeOnly;
  // Only the client role applies, so veType changes while ei and vzc keep their earlier values.
  CHECK(KRVGetVisualElementParameters(&typeOnly, &ei, &vzc, &type));
  CHECK(type == 3);
  CHECK(vzc == "keep");
  Element element;
  // Passed as a client-role pointer, the object still yields its server values, so roles are found
  // from the object and not from the pointer's static type.
  CHECK(KRVGetVisualElementParameters(static_cast<const TVCSClientVisualElement*>(&element), &ei,
                                      &vzc, &type));
  CHECK(ei == "EI");
  CHECK(vzc == "0EAE");
  CHECK(type == 12);
}
