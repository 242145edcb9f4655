#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace krvcore::utils {

// Name of the exception WriteUTF raises for a string that encodes to more than 65,535 bytes.
inline constexpr const char kJavaDataOutputStringTooLongException[] =
    "JavaDataOutput_Error_StringTooLong";

// Appends the big-endian stream of the server protocol to a growing buffer; callers take the
// bytes when they have finished writing. One thread at a time.
class JavaDataOutput {
 public:
  JavaDataOutput() = default;
  explicit JavaDataOutput(size_t capacity) { buffer_.reserve(capacity); }

  const platform::MutableData& buffer() const { return buffer_; }
  size_t size() const { return buffer_.size(); }
  // A copy of the bytes written so far.
  platform::Data data() const { return buffer_.toData(); }
  // Hands the bytes over; the writer is empty afterwards.
  platform::Data takeData() { return buffer_.take(); }

  void WriteBoolean(bool value) { buffer_.append(static_cast<uint8_t>(value ? 1 : 0)); }
  void WriteByte(int8_t value) { buffer_.append(static_cast<uint8_t>(value)); }
  void WriteChar(uint16_t value);
  void WriteShort(int16_t value) { WriteChar(static_cast<uint16_t>(value)); }
  void WriteInt(int32_t value);
  void WriteFloat(float value);
  void WriteLong(int64_t value);
  void WriteDouble(double value);
  // A 16-bit length and the text's UTF-16 units in modified UTF-8 (U+0000 as C0 80, every
  // surrogate as its own 3 bytes; ill-formed UTF-8 in the text travels as U+FFFD). Raises
  // kJavaDataOutputStringTooLongException, appending nothing, when the encoding needs 65,536
  // bytes or more.
  void WriteUTF(std::string_view text);
  // 1 to 5 bytes; the value is taken as unsigned, so a negative one takes five.
  void WriteVarInt32(int32_t value);
  void WriteZigZag32(int32_t value);
  void WriteBytes(const void* bytes, size_t size) { buffer_.append(bytes, size); }
  void WriteData(const platform::Data& data) { buffer_.append(data); }

  // Writes the buffer to a file: replacing it, or with append at its end (a missing file is
  // created). New files are private to the user (0600); links are never followed. A URL that
  // is not a file URL fails with NSCocoaErrorDomain 518, a failed write with 512 (with the
  // URL's path under kURLErrorFailingURLStringKey).
  bool WriteToURL(const platform::URL& url, bool append,
                  std::optional<platform::Error>* error = nullptr) const;

 private:
  platform::MutableData buffer_;
};

}  // namespace krvcore::utils
