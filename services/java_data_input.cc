#include "services/java_data_input.h"

#include <endian.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/internal_report.h"

namespace krvcore::utils {
namespace {

// Lengths read from the stream allocate at most this much ahead of the bytes that arrived.
constexpr size_t kReadSliceBytes = 64 * 1024;

// Strings this long convert on the stack.
constexpr size_t kStackStringBytes = 150;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the sequence a lead byte starts; 0 for 0xF0 and above, which modified UTF-8 never
// uses (characters outside the basic plane travel as two 3-byte surrogates).
size_t SequenceLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 0;
}

uint32_t ThreeByteUnit(const uint8_t* p) {
  return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

bool IsThreeByteSequence(const uint8_t* p) {
  return (p[0] & 0xF0) == 0xE0 && IsContinuation(p[1]) && IsContinuation(p[2]);
}

// The conversion of ReadModifiedJavaUTF8AndConvertToUTF8 over bytes in place.
size_t ConvertModifiedUTF8(const uint8_t* in, size_t n, char* out) {
  size_t i = 0;
  size_t written = 0;
  while (i < n) {
    const uint8_t lead = in[i];
    const size_t length = SequenceLength(lead);
    if (length == 0 || length > n - i) return SIZE_MAX;
    if (length == 1) {
      out[written++] = static_cast<char>(lead);
      i += 1;
      continue;
    }
    if (length == 2) {
      if (!IsContinuation(in[i + 1])) return SIZE_MAX;
      if (lead == 0xC0 && in[i + 1] == 0x80) {
        out[written++] = '\0';
      } else {
        out[written++] = static_cast<char>(lead);
        out[written++] = static_cast<char>(in[i + 1]);
      }
      i += 2;
      continue;
    }
    if (!IsThreeByteSequence(in + i)) return SIZE_MAX;
    const uint32_t unit = ThreeByteUnit(in + i);
    if ((unit & 0xFC00) == 0xDC00) return SIZE_MAX;  // a low surrogate without its high one
    if ((unit & 0xFC00) == 0xD800) {
      if (n - i < 6 || !IsThreeByteSequence(in + i + 3)) return SIZE_MAX;
      const uint32_t low = ThreeByteUnit(in + i + 3);
      if ((low & 0xFC00) != 0xDC00) return SIZE_MAX;
      const uint32_t code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      out[written++] = static_cast<char>(0xF0 | (code >> 18));
      out[written++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out[written++] = static_cast<char>(0x80 | (code & 0x3F));
      i += 6;
      continue;
    }
    std::memcpy(out + written, in + i, 3);
    written += 3;
    i += 3;
  }
  return written;
}

}  // namespace

uint16_t JavaDataInput::ReadUnsignedShort() { return be16toh(provider_->ReadBEUnsignedShort()); }

int32_t JavaDataInput::ReadInt() { return static_cast<int32_t>(be32toh(provider_->ReadBEInt())); }

int64_t JavaDataInput::ReadLong() { return static_cast<int64_t>(be64toh(provider_->ReadBELong())); }

float JavaDataInput::ReadFloat() { return std::bit_cast<float>(be32toh(provider_->ReadBEInt())); }

double JavaDataInput::ReadDouble() {
  return std::bit_cast<double>(be64toh(provider_->ReadBELong()));
}

void JavaDataInput::ReadShorts(int16_t* dst, size_t n) {
  provider_->ReadBytes(dst, n * sizeof(int16_t));
  for (size_t i = 0; i < n; ++i) {
    dst[i] = static_cast<int16_t>(be16toh(static_cast<uint16_t>(dst[i])));
  }
}

std::vector<int16_t> JavaDataInput::ReadShorts() {
  const int32_t count = ParseVarInt32();
  std::vector<int16_t> values;
  // Grow slice by slice: the count is the server's word, the bytes behind it are not.
  for (size_t done = 0; count > 0 && done < static_cast<size_t>(count);) {
    const size_t slice = std::min(static_cast<size_t>(count) - done, kReadSliceBytes / 2);
    values.resize(done + slice);
    ReadShorts(values.data() + done, slice);
    done += slice;
  }
  return values;
}

std::vector<uint32_t> JavaDataInput::ReadUnsignedInts() {
  const int32_t count = ParseVarInt32();
  std::vector<uint32_t> values;
  for (size_t done = 0; count > 0 && done < static_cast<size_t>(count);) {
    const size_t slice = std::min(static_cast<size_t>(count) - done, kReadSliceBytes / 4);
    values.resize(done + slice);
    provider_->ReadBytes(values.data() + done, slice * sizeof(uint32_t));
    for (size_t i = done; i < done + slice; ++i) values[i] = be32toh(values[i]);
    done += slice;
  }
  return values;
}

int32_t JavaDataInput::ParseVarInt32() {
  // Computed unsigned: the fifth byte's high bits fall off the top of the 32-bit word.
  uint32_t result = 0;
  for (int shift = 0; shift <= 28; shift += 7) {
    const uint8_t byte = provider_->ReadUnsignedByte();
    result |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return static_cast<int32_t>(result);
  }
  // A 64-bit varint (a negative value of a wider field): drop the rest of its bytes.
  while (provider_->ReadUnsignedByte() & 0x80) {
  }
  return static_cast<int32_t>(result);
}

int32_t JavaDataInput::ParseZigZag32() {
  const uint32_t value = static_cast<uint32_t>(ParseVarInt32());
  return static_cast<int32_t>((value >> 1) ^ (0u - (value & 1)));
}

size_t JavaDataInput::ReadModifiedJavaUTF8AndConvertToUTF8(char* out, size_t n) {
  size_t result = SIZE_MAX;
  provider_->ReadBytesRaw(
      n, [&](const uint8_t* bytes) { result = ConvertModifiedUTF8(bytes, n, out); });
  return result;
}

std::optional<std::string> JavaDataInput::ReadUTF() {
  const size_t length = ReadUnsignedShort();
  if (length == 0) return std::string();
  std::array<char, kStackStringBytes> stackBuffer;
  std::vector<char> heapBuffer;
  char* buffer = stackBuffer.data();
  if (length > stackBuffer.size()) {
    heapBuffer.resize(length);
    buffer = heapBuffer.data();
  }
  const size_t written = ReadModifiedJavaUTF8AndConvertToUTF8(buffer, length);
  if (written == SIZE_MAX) {
    KRVCLog("Bad UTF 8 String");
    return std::nullopt;
  }
  return std::string(buffer, written);
}

std::string JavaDataInput::ReadUTF8() { return ReadUTF().value_or(std::string()); }

platform::Data JavaDataInput::ReadDataOfLength(size_t n) {
  std::vector<uint8_t> bytes;
  for (size_t done = 0; done < n;) {
    const size_t slice = std::min(n - done, kReadSliceBytes);
    bytes.resize(done + slice);
    provider_->ReadBytes(bytes.data() + done, slice);
    done += slice;
  }
  return platform::Data(std::move(bytes));
}

}  // namespace krvcore::utils
