// The base-N decoders on arbitrary text. The first byte picks the codec (binary, hexadecimal, the
// three base32 variants, base64 and its web-safe form, or an octal codec that ignores white space)
// and whether it pads (with "="); the rest is decoded as text and also encoded as bytes. Whatever
// decodes must encode and decode back to the same bytes, and any bytes must survive an encode and
// a decode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fetcher/string_encoding.h"
#include "fuzz/fuzz_check.h"

namespace {

std::shared_ptr<KRVx_QXBStringEncoding> Codec(uint8_t selector) {
  using Codec = KRVx_QXBStringEncoding;
  switch (selector % 8) {
    case 0:
      return Codec::binaryStringEncoding();
    case 1:
      return Codec::hexStringEncoding();
    case 2:
      return Codec::rfc4648Base32StringEncoding();
    case 3:
      return Codec::rfc4648Base32HexStringEncoding();
    case 4:
      return Codec::crockfordBase32StringEncoding();
    case 5:
      return Codec::rfc4648Base64StringEncoding();
    case 6:
      return Codec::rfc4648Base64WebsafeStringEncoding();
    default: {
      auto octal = Codec::stringEncodingWithString("01234567");
      octal->ignoreCharacters(" \n\t");
      octal->setPaddingChar('=');
      return octal;
    }
  }
}

void CheckRoundTrip(const KRVx_QXBStringEncoding& codec, const platform::Data& bytes) {
  std::optional<platform::Error> error;
  auto encoded = codec.encode(bytes, &error);
  KRV_FUZZ_CHECK(encoded.has_value());
  auto decoded = codec.decode(*encoded, &error);
  KRV_FUZZ_CHECK(decoded.has_value());
  KRV_FUZZ_CHECK(*decoded == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto codec = Codec(data[0]);
  KRV_FUZZ_CHECK(codec != nullptr);
  if ((data[0] & 0x10) != 0) {
    // Padding needs its character; "=" is in none of the alphabets.
    codec->setPaddingChar('=');
    codec->setDoPad(!codec->doPad());
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<platform::Error> error;
  if (auto decoded = codec->decode(text, &error)) {
    CheckRoundTrip(*codec, *decoded);
  } else {
    KRV_FUZZ_CHECK(error.has_value());
  }
  codec->stringByDecoding(text);
  CheckRoundTrip(*codec, platform::Data(data + 1, size - 1));
  return 0;
}
