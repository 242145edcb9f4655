/*
 * Serializes values into a growing in-memory byte buffer in big-endian order, plus 7-bit varints
 * and zigzag integers, and can write that buffer to a local file. Each Write method appends to
 * buffer_ either directly or through WriteChar, WriteInt or WriteLong, so shorts, floats and
 * doubles reuse the integer paths bit for bit. WriteUTF encodes into a scratch vector first and
 * appends only after the length check passes, so a rejected string leaves the buffer untouched.
 * WriteToURL only reads the buffer, and the helpers turn open, write and close failures into
 * platform errors.
 */
#include "services/java_data_output.h"

#include <endian.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/text.h"

namespace krvcore::utils {
namespace {

constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";
constexpr int64_t kFileWriteUnknownError = 512;
constexpr int64_t kFileWriteUnsupportedSchemeError = 518;
constexpr size_t kMaxUTFBytes = 65535;

// Builds the error WriteToURL reports. The URL's path always goes into the info dictionary, but a
// description is added only for a non-empty reason; the unsupported-scheme case passes an empty
// one.
platform::Error FileWriteError(int64_t code, const platform::URL& url, const std::string& reason) {
  platform::Value info = platform::Value::Dictionary();
  info.set(platform::kURLErrorFailingURLStringKey, url.path());
  if (!reason.empty()) info.set(platform::kLocalizedDescriptionKey, reason);
  return platform::Error(kCocoaErrorDomain, code, std::move(info));
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    // A write interrupted by a signal is retried. Any other negative result fails, and so does a
    // zero-byte write, which would otherwise loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Partial writes move the pointer on and shrink size, so 10 bytes written as 6 and then 4 take
    // two passes.
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void JavaDataOutput::WriteChar(uint16_t value) {
  const uint16_t big = htobe16(value);
  buffer_.append(&big, sizeof big);
}

void JavaDataOutput::WriteInt(int32_t value) {
  const uint32_t big = htobe32(static_cast<uint32_t>(value));
  buffer_.append(&big, sizeof big);
}

// The float's bits go through WriteInt unchanged, so 1.0f is written as 3F 80 00 00.
void JavaDataOutput::WriteFloat(float value) { WriteInt(std::bit_cast<int32_t>(value)); }

void JavaDataOutput::WriteLong(int64_t value) {
  const uint64_t big = htobe64(static_cast<uint64_t>(value));
  buffer_.append(&big, sizeof big);
}

void JavaDataOutput::WriteDouble(double value) { WriteLong(std::bit_cast<int64_t>(value)); }

void JavaDataOutput::WriteUTF(std::string_view text) {
  const std::u16string units = platform::ToUTF16(text);
  // One scratch buffer of the largest size the units can take, appended once.
  std::vector<uint8_t> scratch(units.size() * 3);
  size_t length = 0;
  for (const char16_t unit : units) {
    // U+0000 gets the two-byte form C0 80 instead of a single zero byte, so the output never holds
    // a zero byte.
    if (unit == 0) {
      scratch[length++] = 0xC0;
      scratch[length++] = 0x80;
    } else if (unit < 0x80) {
      scratch[length++] = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
      scratch[length++] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      scratch[length++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else {
      // Every unit from U+0800 up, surrogates included, takes three bytes: U+20AC becomes E2 82
      // AC.
      scratch[length++] = static_cast<uint8_t>(0xE0 | (unit >> 12));
      scratch[length++] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
      scratch[length++] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
  }
  // The limit applies to encoded bytes, not units. For example, 21,846 three-byte units make
  // 65,538 bytes and are rejected before anything is appended.
  if (length > kMaxUTFBytes) {
    throw platform::Exception(
        kJavaDataOutputStringTooLongException,
        platform::StringPrintf("String generated %zu bytes, 65535 is the limit", length));
  }
  // The check above guarantees that the byte count fits this 16-bit prefix.
  WriteChar(static_cast<uint16_t>(length));
  buffer_.append(scratch.data(), length);
}

void JavaDataOutput::WriteVarInt32(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  // The low seven bits go first, and every byte except the last has its high bit set: 300 becomes
  // AC 02.
  while (bits >= 0x80) {
    buffer_.append(static_cast<uint8_t>((bits & 0x7F) | 0x80));
    bits >>= 7;
  }
  buffer_.append(static_cast<uint8_t>(bits));
}

void JavaDataOutput::WriteZigZag32(int32_t value) {
  // ZigZag maps 0, -1, 1, -2 to 0, 1, 2, 3. As a result, -1 takes one varint byte instead of five.
  const uint32_t bits = static_cast<uint32_t>(value);
  // (n << 1) XOR (n >> 31, arithmetic), in unsigned arithmetic.
  WriteVarInt32(static_cast<int32_t>((bits << 1) ^ (0u - (bits >> 31))));
}

bool JavaDataOutput::WriteToURL(const platform::URL& url, bool append,
                                std::optional<platform::Error>* error) const {
  // Only file URLs are written. Others fail with code 518 and no description.
  if (!url.isFileURL()) {
    if (error) *error = FileWriteError(kFileWriteUnsupportedSchemeError, url, "");
    return false;
  }
  const std::string path = url.path();
  // O_NOFOLLOW makes open fail when the last path component is a symbolic link. O_TRUNC or
  // O_APPEND chooses between replacing and extending the file, and 0600 applies only when the file
  // is created.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    if (error) *error = FileWriteError(kFileWriteUnknownError, url, std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, buffer_.bytes(), buffer_.size());
  // The reason is taken before close, because close could overwrite errno.
  const std::string reason = written ? std::string() : std::strerror(errno);
  // The descriptor is closed even after a failed write, and a failing close is reported like a
  // failed write.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    if (error) *error = FileWriteError(kFileWriteUnknownError, url, reason);
    return false;
  }
  // On success, any error left in the out-parameter from an earlier call is cleared.
  if (error) error->reset();
  return true;
}

}  // namespace krvcore::utils
