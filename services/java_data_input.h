#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "services/data_input_provider.h"

namespace krvcore::utils {

// Reads the big-endian stream of the server protocol (and of records laid out the same way):
// fixed-width integers and floats in network byte order, varints, and strings as a 16-bit length
// followed by modified UTF-8. Every read may throw DataInputProvider::NotEnoughDataException.
// Holds the source without owning it; one thread at a time.
class JavaDataInput {
 public:
  explicit JavaDataInput(DataInputProvider* provider) : provider_(provider) {}

  DataInputProvider* provider() const { return provider_; }
  bool IsAtEnd() const { return provider_->IsAtEnd(); }
  size_t BytesConsumed() const { return provider_->BytesConsumed(); }
  void SkipBytes(size_t n) { provider_->SkipBytes(n); }
  void ReadBytes(void* dst, size_t n) { provider_->ReadBytes(dst, n); }

  uint8_t ReadUnsignedByte() { return provider_->ReadUnsignedByte(); }
  int16_t ReadShort() { return static_cast<int16_t>(ReadUnsignedShort()); }
  uint16_t ReadUnsignedShort();
  int32_t ReadInt();
  int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();

  // Reads 2n bytes in one block, then puts each element into host order.
  void ReadShorts(int16_t* dst, size_t n);
  // A varint count, then that many values; a count below 1 gives an empty vector.
  std::vector<int16_t> ReadShorts();
  std::vector<uint32_t> ReadUnsignedInts();

  // A varint of up to 32 bits; a longer (64-bit) form reads as its low 32 bits.
  int32_t ParseVarInt32();
  int32_t ParseZigZag32();

  // Converts the next n bytes of modified UTF-8 into standard UTF-8 in out (which holds at
  // least n bytes). Answers the bytes written, or SIZE_MAX when the input is not valid; the n
  // bytes are consumed either way, so the stream stays aligned.
  size_t ReadModifiedJavaUTF8AndConvertToUTF8(char* out, size_t n);
  // A 16-bit length, then that many bytes of modified UTF-8; nothing (ReadUTF) or the empty
  // text (ReadUTF8) when they are not valid, after logging "Bad UTF 8 String".
  std::optional<std::string> ReadUTF();
  std::string ReadUTF8();

  // The next n bytes. They are taken in slices, so a length from the network that the stream
  // cannot back never allocates more than what actually arrived.
  platform::Data ReadDataOfLength(size_t n);

 private:
  DataInputProvider* provider_;
};

}  // namespace krvcore::utils
