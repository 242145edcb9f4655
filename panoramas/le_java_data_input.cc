#include "panoramas/le_java_data_input.h"

#include <endian.h>

#include <bit>

namespace krvcore::kerbline::services {

// The provider hands fixed-width values over in stream order; only the conversion differs from
// the big-endian reader.
uint16_t KRVx_LEJavaDataInput::ReadUnsignedShort() {
  return le16toh(provider_->ReadBEUnsignedShort());
}

int32_t KRVx_LEJavaDataInput::ReadInt() {
  return static_cast<int32_t>(le32toh(provider_->ReadBEInt()));
}

float KRVx_LEJavaDataInput::ReadFloat() {
  return std::bit_cast<float>(le32toh(provider_->ReadBEInt()));
}

void KRVx_LEJavaDataInput::ReadFloats(float* dst, size_t n) {
  if (n == 0) return;
  // One bounds check for the whole block, so a short source leaves dst untouched.
  provider_->ReadBytes(dst, n * sizeof(float));
  for (size_t i = 0; i < n; ++i) {
    dst[i] = std::bit_cast<float>(le32toh(std::bit_cast<uint32_t>(dst[i])));
  }
}

}  // namespace krvcore::kerbline::services
