// Capped inflation of arbitrary zlib, gzip and raw deflate streams. The first byte picks raw
// deflate (bit 0) and the output cap (2^(bits 1-4) bytes, up to 32 KiB); the rest is the stream.
// What inflates stays within the cap and deflates and inflates back to itself; what does not
// inflate fails with an error of the zlib domain.

#include <cstddef>
#include <cstdint>

#include "fetcher/data_zlib_additions.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool isRawData = (data[0] & 1) != 0;
  const size_t maxLength = size_t{1} << ((data[0] >> 1) & 0xF);
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;

  std::optional<platform::Error> error;
  auto inflated = KRVx_qxb_dataByInflatingBytes(stream, length, isRawData, &error, maxLength);
  if (!inflated) {
    // Empty input fails without an error; anything else names what went wrong.
    KRV_FUZZ_CHECK(length == 0 || (error && error->domain == kKRVx_QXBNSDataZlibErrorDomain));
    return 0;
  }
  KRV_FUZZ_CHECK(inflated->size() <= maxLength);
  if (inflated->empty()) return 0;
  auto deflated = isRawData ? KRVx_qxb_dataByRawDeflatingData(*inflated)
                            : KRVx_qxb_dataByDeflatingData(*inflated);
  KRV_FUZZ_CHECK(deflated.has_value());
  auto again = KRVx_qxb_dataByInflatingBytes(deflated->bytes(), deflated->size(), isRawData,
                                             nullptr, maxLength);
  KRV_FUZZ_CHECK(again.has_value() && *again == *inflated);
  return 0;
}
