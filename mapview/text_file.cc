#include "mapview/text_file.h"

#include <cstdint>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/file_util.h"
#include "platform/foundation/text.h"

namespace {

constexpr char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
constexpr int64_t kUnknownStringEncodingCode = 264;

enum class ByteOrder { kLittle, kBig };

// Whole code units only; unpaired surrogates become replacement characters.
std::optional<std::string> DecodeUTF16(std::string_view bytes, ByteOrder order) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<uint8_t>(bytes[2 * i]);
    const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    units[i] = order == ByteOrder::kLittle ? static_cast<char16_t>(first | second << 8)
                                           : static_cast<char16_t>(first << 8 | second);
  }
  return platform::FromUTF16(units);
}

std::optional<std::string> DecodeText(std::string_view bytes) {
  auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (startsWith("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  else if (startsWith("\xFF\xFE"))
    return DecodeUTF16(bytes.substr(2), ByteOrder::kLittle);
  else if (startsWith("\xFE\xFF"))
    return DecodeUTF16(bytes.substr(2), ByteOrder::kBig);
  else if (bytes.size() >= 2 && bytes.size() % 2 == 0 && (bytes[0] == 0) != (bytes[1] == 0)) {
    // A first character below U+0100 saved without a mark: its zero byte tells the order. UTF-8
    // text never holds a zero byte there.
    return DecodeUTF16(bytes, bytes[0] == 0 ? ByteOrder::kBig : ByteOrder::kLittle);
  }
  if (!platform::IsValidUTF8(bytes)) return std::nullopt;
  return std::string(bytes);
}

}  // namespace

std::optional<std::string> KRVReadTextFileDetectingEncoding(const std::string& path,
                                                            std::optional<platform::Error>* error) {
  // The application names the file, which may well be a link into its own resources.
  std::optional<platform::Data> data = platform::FileUtil::readRegularFile(
      path, error, platform::FileUtil::kDefaultMaxReadBytes, /*followLinks=*/true);
  if (!data) return std::nullopt;
  std::optional<std::string> text = DecodeText(data->stringView());
  if (!text && error) {
    *error = platform::Error::withDescription(
        kCocoaErrorDomain, kUnknownStringEncodingCode,
        "The file couldn't be opened because the text encoding of its contents can't be "
        "determined.");
  }
  return text;
}
