#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/data.h"
#include "services/data_input_provider.h"
#include "services/java_data_input.h"

namespace krvcore::kerbline::services {

// Reads the little-endian panorama map blobs. The byte-order-free steps (single bytes, skips,
// data slices, the end test) are those of the big-endian reader over the same source; only the
// fixed-width values are assembled here. Every read may throw
// krvcore::utils::DataInputProvider::NotEnoughDataException. Holds the source without owning it;
// one thread at a time.
class KRVx_LEJavaDataInput {
 public:
  explicit KRVx_LEJavaDataInput(krvcore::utils::DataInputProvider* provider)
      : provider_(provider), bytes_(provider) {}

  bool IsAtEnd() const { return bytes_.IsAtEnd(); }
  uint8_t ReadUnsignedByte() { return bytes_.ReadUnsignedByte(); }
  uint16_t ReadUnsignedShort();
  int32_t ReadInt();
  float ReadFloat();
  // n consecutive floats into dst.
  void ReadFloats(float* dst, size_t n);
  platform::Data ReadDataOfLength(size_t n) { return bytes_.ReadDataOfLength(n); }
  void SkipBytes(size_t n) { bytes_.SkipBytes(n); }

 private:
  krvcore::utils::DataInputProvider* provider_;
  krvcore::utils::JavaDataInput bytes_;
};

}  // namespace krvcore::kerbline::services
