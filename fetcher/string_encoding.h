#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

// Error domain and codes of KRVx_QXBStringEncoding.
inline constexpr const char kKRVx_QXBStringEncodingErrorDomain[] =
    "com.orvane.QXBStringEncodingErrorDomain";
inline constexpr const char kKRVx_QXBStringEncodingBadCharacterIndexKey[] =
    "QXBStringEncodingBadCharacterIndexKey";
enum : int64_t {
  // The encoded text has no ASCII form, or the text to decode is not ASCII.
  kKRVx_QXBStringEncodingErrorUnableToConvertToAscii = 1024,
  // encodeString was given a text that is not valid UTF-8.
  kKRVx_QXBStringEncodingErrorUnableToConvertToUTF8 = 1025,
  kKRVx_QXBStringEncodingErrorUnknownCharacter = 1026,
  kKRVx_QXBStringEncodingErrorExpectedPadding = 1027,
  kKRVx_QXBStringEncodingErrorIncompleteTrailingData = 1028,
};

// A base-N text codec over an alphabet whose length is a power of two (2 to 128): binary,
// hexadecimal, the base32 variants and base64. A configured codec only reads its tables, so one
// instance may be shared between threads for encoding and decoding.
class KRVx_QXBStringEncoding {
 public:
  static std::shared_ptr<KRVx_QXBStringEncoding> binaryStringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> hexStringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> rfc4648Base32StringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> rfc4648Base32HexStringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> crockfordBase32StringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> rfc4648Base64StringEncoding();
  static std::shared_ptr<KRVx_QXBStringEncoding> rfc4648Base64WebsafeStringEncoding();

  // A codec over the alphabet, or null when the alphabet is not ASCII, its length is not a
  // power of two from 2 to 128, or a character repeats.
  static std::shared_ptr<KRVx_QXBStringEncoding> stringEncodingWithString(
      std::string_view alphabet);

  // Characters that decode like the alphabet character before them in the text ("AaBb" makes
  // "a" decode as "A"). Characters must be 7-bit ASCII; others raise NSInvalidArgumentException.
  void addDecodeSynonyms(std::string_view synonyms);
  // Characters skipped when decoding (7-bit ASCII only, as above).
  void ignoreCharacters(std::string_view characters);

  bool doPad() const { return doPad_; }
  void setDoPad(bool doPad) { doPad_ = doPad; }
  // The padding character (7-bit ASCII only, as above).
  void setPaddingChar(char c);

  std::optional<std::string> encode(const platform::Data& data,
                                    std::optional<platform::Error>* error = nullptr) const;
  // Encodes the UTF-8 bytes of the text; ill-formed UTF-8 fails with error 1025.
  std::optional<std::string> encodeString(std::string_view text,
                                          std::optional<platform::Error>* error = nullptr) const;
  std::optional<platform::Data> decode(std::string_view text,
                                       std::optional<platform::Error>* error = nullptr) const;
  // Decodes and reads the bytes as UTF-8; bytes that are not valid UTF-8 give nothing and no
  // error.
  std::optional<std::string> stringByDecoding(
      std::string_view text, std::optional<platform::Error>* error = nullptr) const;

  // "<Base%d StringEncoder: <alphabet bytes>>".
  std::string description() const;

  int shift() const { return shift_; }
  int padLen() const { return padLen_; }

 private:
  KRVx_QXBStringEncoding() = default;
  static std::shared_ptr<KRVx_QXBStringEncoding> padded(std::string_view alphabet);

  static constexpr int32_t kUnknownChar = -1;
  static constexpr int32_t kPaddingChar = -2;
  static constexpr int32_t kIgnoreChar = -3;

  platform::Data charMapData_;
  std::array<int32_t, 128> reverseCharMap_{};
  int32_t shift_ = 0;
  int32_t mask_ = 0;
  bool doPad_ = false;
  char paddingChar_ = '\0';
  int32_t padLen_ = 0;
};
