/*
 * Builds base-N codecs from an alphabet of 2 to 128 distinct ASCII characters and moves shift_
 * bits per character through a small bit buffer. stringEncodingWithString fills the 128-entry
 * reverse map, which holds a digit value or an unknown, padding or ignored marker for each
 * character, and derives shift_, mask_ and padLen_. The named factories then add synonyms or
 * padding. Configure a codec before it is shared, since encode and decode only read these tables.
 * Failures go out through the optional error pointer, while misuse of the configuration methods
 * throws.
 */
#include "fetcher/string_encoding.h"

#include <bit>
#include <numeric>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

namespace {

// Any byte of 128 or more fails, and so does every byte of a multi-byte UTF-8 sequence.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 128) return false;
  }
  return true;
}

// Writes nothing when the caller passed no error pointer, so failure paths can call it without
// checking.
void SetEncodingError(std::optional<platform::Error>* error, int64_t code,
                      platform::Value userInfo = platform::Value::Dictionary()) {
  if (error)
    *error = platform::Error(kKRVx_QXBStringEncodingErrorDomain, code, std::move(userInfo));
}

// The index counts every byte of the decoded text, ignored characters included.
void SetBadCharacterError(std::optional<platform::Error>* error, int64_t code, size_t index) {
  platform::Value::Dictionary userInfo;
  userInfo.emplace(kKRVx_QXBStringEncodingBadCharacterIndexKey,
                   platform::Value(static_cast<int64_t>(index)));
  SetEncodingError(error, code, platform::Value(std::move(userInfo)));
}

// The reverse map has one entry per 7-bit character; anything else handed to the configuration
// methods would index past it, so it is refused as misuse.
void RequireAscii(std::string_view text, const char* method) {
  if (!IsAscii(text)) {
    throw platform::Exception(platform::kInvalidArgumentException,
                              std::string(method) + ": characters must be 7-bit ASCII");
  }
}

}  // namespace

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::stringEncodingWithString(
    std::string_view alphabet) {
  // Checked first because each character indexes reverseCharMap_, which has only 128 entries.
  if (!IsAscii(alphabet)) return nullptr;
  size_t length = alphabet.size();
  // A power of two lets each character stand for exactly shift_ bits, and the bounds keep shift_
  // between 1 and 7.
  if (length < 2 || length > 128 || !std::has_single_bit(length)) return nullptr;

  std::shared_ptr<KRVx_QXBStringEncoding> codec(new KRVx_QXBStringEncoding());
  codec->reverseCharMap_.fill(kUnknownChar);
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(alphabet[i]);
    // A repeated character would need two digit values, so the whole alphabet is refused.
    if (codec->reverseCharMap_[c] != kUnknownChar) return nullptr;
    codec->reverseCharMap_[c] = static_cast<int32_t>(i);
  }
  codec->charMapData_ = platform::Data::fromString(alphabet);
  codec->shift_ = std::countr_zero(length);
  codec->mask_ = static_cast<int32_t>(length - 1);
  // padLen_ is the number of characters in the shortest group that ends on a byte boundary: base64
  // gives lcm(8, 6) / 6 = 4, base32 gives 40 / 5 = 8 and hex gives 8 / 4 = 2.
  codec->padLen_ = std::lcm(8, codec->shift_) / codec->shift_;
  return codec;
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::padded(std::string_view alphabet) {
  auto codec = stringEncodingWithString(alphabet);
  codec->setPaddingChar('=');
  codec->setDoPad(true);
  return codec;
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::binaryStringEncoding() {
  return stringEncodingWithString("01");
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::hexStringEncoding() {
  auto codec = stringEncodingWithString("0123456789ABCDEF");
  codec->addDecodeSynonyms("AaBbCcDdEeFf");
  return codec;
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::rfc4648Base32StringEncoding() {
  return padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::rfc4648Base32HexStringEncoding() {
  return padded("0123456789ABCDEFGHIJKLMNOPQRSTUV");
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::crockfordBase32StringEncoding() {
  auto codec = stringEncodingWithString("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
  // Each already-mapped character hands its value to the unmapped ones after it, so 'o' and 'O'
  // read as zero and 'i', 'I', 'l' and 'L' read as one.
  codec->addDecodeSynonyms("0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz");
  return codec;
}

std::shared_ptr<KRVx_QXBStringEncoding> KRVx_QXBStringEncoding::rfc4648Base64StringEncoding() {
  return padded("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

std::shared_ptr<KRVx_QXBStringEncoding>
KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding() {
  return padded("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

void KRVx_QXBStringEncoding::addDecodeSynonyms(std::string_view synonyms) {
  RequireAscii(synonyms, "addDecodeSynonyms");
  // Characters before the first mapped one stay unknown. A mapped character, padding and ignored
  // ones included, is never changed. It only sets the value that its followers take.
  int32_t current = kUnknownChar;
  for (unsigned char c : synonyms) {
    int32_t& entry = reverseCharMap_[c];
    if (entry != kUnknownChar) {
      current = entry;
    } else {
      entry = current;
    }
  }
}

void KRVx_QXBStringEncoding::ignoreCharacters(std::string_view characters) {
  RequireAscii(characters, "ignoreCharacters");
  // Overwrites any entry, so an alphabet character named here stops decoding as a digit.
  for (unsigned char c : characters) reverseCharMap_[c] = kIgnoreChar;
}

void KRVx_QXBStringEncoding::setPaddingChar(char c) {
  RequireAscii(std::string_view(&c, 1), "setPaddingChar");
  paddingChar_ = c;
  // Replaces any digit value the character had, so decode treats it as padding from now on.
  reverseCharMap_[static_cast<unsigned char>(c)] = kPaddingChar;
}

std::optional<std::string> KRVx_QXBStringEncoding::encode(
    const platform::Data& data, std::optional<platform::Error>* error) const {
  const size_t length = data.size();
  // Also keeps the bytes[0] read below from touching empty data.
  if (length == 0) return std::string();
  // Keeps length * 8 + shift_ - 1 from overflowing size_t.
  if (length > SIZE_MAX / 8 - 8) {
    SetEncodingError(error, kKRVx_QXBStringEncodingErrorUnableToConvertToAscii);
    return std::nullopt;
  }
  // Rounds up to whole characters, then up to whole groups. One byte in base64 needs (8 + 5) / 6 =
  // 2 characters, padded to 4.
  size_t outLength = (length * 8 + shift_ - 1) / shift_;
  if (doPad_) outLength = (outLength + padLen_ - 1) / padLen_ * padLen_;

  const uint8_t* bytes = data.bytes();
  const char* alphabet = reinterpret_cast<const char*>(charMapData_.bytes());
  std::string output(outLength, paddingChar_);
  uint32_t buffer = bytes[0];
  int bitsLeft = 8;
  size_t next = 1;
  size_t out = 0;
  // Trace of 0x66 in base64: the top 6 bits give index 25, 'Z'. The last 2 bits are shifted up to
  // 6, give index 32, 'g', and bitsLeft reaches 0.
  while (bitsLeft > 0 || next < length) {
    if (bitsLeft < shift_) {
      if (next < length) {
        buffer = (buffer << 8) | bytes[next++];
        bitsLeft += 8;
      } else {
        // The last character is filled up with zero bits.
        buffer <<= (shift_ - bitsLeft);
        bitsLeft = shift_;
      }
    }
    bitsLeft -= shift_;
    output[out++] = alphabet[(buffer >> bitsLeft) & mask_];
    buffer &= (1u << bitsLeft) - 1;
  }
  // Padding characters are ASCII by construction; a NUL padding character (padding switched
  // on without one) would not make a text.
  if (out < outLength && paddingChar_ == '\0') {
    SetEncodingError(error, kKRVx_QXBStringEncodingErrorUnableToConvertToAscii);
    return std::nullopt;
  }
  return output;
}

std::optional<std::string> KRVx_QXBStringEncoding::encodeString(
    std::string_view text, std::optional<platform::Error>* error) const {
  if (!platform::IsValidUTF8(text)) {
    SetEncodingError(error, kKRVx_QXBStringEncodingErrorUnableToConvertToUTF8);
    return std::nullopt;
  }
  return encode(platform::Data::fromString(text), error);
}

std::optional<platform::Data> KRVx_QXBStringEncoding::decode(
    std::string_view text, std::optional<platform::Error>* error) const {
  if (!IsAscii(text)) {
    SetEncodingError(error, kKRVx_QXBStringEncodingErrorUnableToConvertToAscii);
    return std::nullopt;
  }
  platform::MutableData output;
  // Reserves about size * shift_ / 8 bytes, split so the product cannot overflow: "Zm9v" reserves
  // 6 * 4 / 8 = 3.
  output.reserve(static_cast<size_t>(shift_) * (text.size() / 8) + shift_ * (text.size() % 8) / 8);
  uint32_t buffer = 0;
  int bitsLeft = 0;
  // After the first padding character only padding and ignored characters may follow. The number
  // of padding characters is never checked.
  bool expectPad = false;
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t value = reverseCharMap_[static_cast<unsigned char>(text[i])];
    if (value == kIgnoreChar) continue;
    if (value == kPaddingChar) {
      expectPad = true;
      continue;
    }
    if (value == kUnknownChar) {
      SetBadCharacterError(error, kKRVx_QXBStringEncodingErrorUnknownCharacter, i);
      return std::nullopt;
    }
    if (expectPad) {
      SetBadCharacterError(error, kKRVx_QXBStringEncodingErrorExpectedPadding, i);
      return std::nullopt;
    }
    buffer = (buffer << shift_) | static_cast<uint32_t>(value);
    bitsLeft += shift_;
    if (bitsLeft >= 8) {
      bitsLeft -= 8;
      output.append(static_cast<uint8_t>(buffer >> bitsLeft));
    }
    buffer &= (1u << bitsLeft) - 1;
  }
  // Leftover bits must be zero: "YWJ" yields "ab" and leaves the bits 01, so it fails.
  if (buffer != 0) {
    SetEncodingError(error, kKRVx_QXBStringEncodingErrorIncompleteTrailingData);
    return std::nullopt;
  }
  return output.take();
}

std::optional<std::string> KRVx_QXBStringEncoding::stringByDecoding(
    std::string_view text, std::optional<platform::Error>* error) const {
  auto data = decode(text, error);
  // A failed decode has already set the error. Bytes that are not UTF-8 return nothing and leave
  // the error unset.
  if (!data || !platform::IsValidUTF8(data->stringView())) return std::nullopt;
  return data->toString();
}

std::string KRVx_QXBStringEncoding::description() const {
  // The alphabet bytes print as the platform prints data: hexadecimal in groups of four bytes.
  std::string hex = charMapData_.hexString();
  std::string grouped;
  for (size_t i = 0; i < hex.size(); ++i) {
    if (i > 0 && i % 8 == 0) grouped += ' ';
    grouped += hex[i];
  }
  // 1 << shift_ gives back the alphabet length, for example 16 for hex.
  return platform::StringPrintf("<Base%d StringEncoder: <%s>>", 1 << shift_, grouped.c_str());
}
