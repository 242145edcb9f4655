/*
 * Wraps zlib's deflate and inflate for three framings: gzip, zlib and raw deflate, chosen through
 * the window-bits value zlib takes. Both workers feed the whole input at once and collect output
 * in fixed-size chunks into a growing buffer. Failures go to an optional error slot as errors of
 * one domain, and zlib's own code is kept in userInfo. Inflation also stops at a caller's output
 * cap and refuses bytes left after the stream ends. The macro and the short functions at the end
 * only pick a framing and default level, then call one of the two workers.
 */
#include "fetcher/data_zlib_additions.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// The size of the stack buffer that each deflate or inflate call writes into before it is
// appended.
constexpr size_t kChunkSize = 1024;
// zlib's avail_in is an unsigned int, so input of 2^32 bytes or more could not be described to it
// in one go.
constexpr uint64_t kMaxInputLength = uint64_t{1} << 32;

// Does nothing when the caller passed no error slot, so callers can pass nullptr.
void SetZlibDomainError(std::optional<platform::Error>* error, int64_t code,
                        platform::Value::Dictionary userInfo = {}) {
  if (error) {
    *error =
        platform::Error(kKRVx_QXBNSDataZlibErrorDomain, code, platform::Value(std::move(userInfo)));
  }
}

void SetZlibError(std::optional<platform::Error>* error, int zlibCode, const char* message) {
  platform::Value::Dictionary userInfo;
  userInfo.emplace(kKRVx_QXBNSDataZlibErrorKey, platform::Value(zlibCode));
  // stream.msg can be null, and then only the zlib code is stored.
  if (message) userInfo.emplace(platform::kLocalizedDescriptionKey, platform::Value(message));
  SetZlibDomainError(error, kKRVx_QXBNSDataZlibErrorInternal, std::move(userInfo));
}

// zlib reads window bits 15 as a zlib wrapper, 15 + 16 as gzip, and -15 as raw deflate with no
// header or trailer.
int WindowBits(KRVx_QXBCompressionMode mode) {
  switch (mode) {
    case KRVx_QXBCompressionMode::kGzip:
      return 15 + 16;
    case KRVx_QXBCompressionMode::kRawDeflate:
      return -15;
    case KRVx_QXBCompressionMode::kZlib:
      break;
  }
  return 15;
}

}  // namespace

std::optional<platform::Data> KRVx_qxb_dataByCompressingBytes(
    const void* bytes, size_t length, int compressionLevel, KRVx_QXBCompressionMode mode,
    std::optional<platform::Error>* error) {
  // Null or empty input returns nothing without touching the error slot.
  if (!bytes || length == 0) return std::nullopt;
  if (length >= kMaxInputLength) {
    SetZlibDomainError(error, kKRVx_QXBNSDataZlibErrorGreaterThan32BitsToCompress);
    return std::nullopt;
  }
  // Levels 1 to 9 pass as they are, 0 and below become 1, and above 9 become 9. For example, 12
  // becomes 9 and 0 becomes 1, while -1 stays zlib's default.
  if (compressionLevel != Z_DEFAULT_COMPRESSION)
    compressionLevel = std::clamp(compressionLevel, 1, 9);

  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  stream.avail_in = static_cast<uInt>(length);
  int status =
      deflateInit2(&stream, compressionLevel, Z_DEFLATED, WindowBits(mode), 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    SetZlibError(error, status, nullptr);
    return std::nullopt;
  }

  platform::MutableData output;
  // Reserves a guess of a quarter of the input, so a typical output seldom needs to grow the
  // buffer.
  output.reserve(length / 4);
  Bytef chunk[kChunkSize];
  while (true) {
    stream.next_out = chunk;
    stream.avail_out = kChunkSize;
    // All input is already in the stream, so Z_FINISH is passed every time. Each call fills at
    // most one chunk and returns Z_OK until the last one returns Z_STREAM_END.
    status = deflate(&stream, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END) {
      deflateEnd(&stream);
      SetZlibError(error, status, nullptr);
      return std::nullopt;
    }
    // Appends only the bytes this call wrote: the chunk size minus what is left free.
    output.append(chunk, kChunkSize - stream.avail_out);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return output.take();
}

std::optional<platform::Data> KRVx_qxb_dataByInflatingBytes(const void* bytes, size_t length,
                                                            bool isRawData,
                                                            std::optional<platform::Error>* error,
                                                            size_t maxLength) {
  // Nil or empty input gives nothing without an error, which callers rely on; oversize input is
  // a failure and says so, as compression does.
  if (!bytes || length == 0) return std::nullopt;
  if (length >= kMaxInputLength) {
    SetZlibDomainError(error, kKRVx_QXBNSDataZlibErrorGreaterThan32BitsToCompress);
    return std::nullopt;
  }

  z_stream stream{};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  stream.avail_in = static_cast<uInt>(length);
  // 15 + 32 makes zlib detect a zlib or gzip header on its own, and -15 reads raw deflate.
  int status = inflateInit2(&stream, isRawData ? -15 : 15 + 32);
  if (status != Z_OK) {
    SetZlibError(error, status, stream.msg);
    return std::nullopt;
  }

  platform::MutableData output;
  // The usual expansion of map payloads, but never more than the cap allows.
  output.reserve(std::min(maxLength, length <= SIZE_MAX / 4 ? length * 4 : SIZE_MAX));
  Bytef chunk[kChunkSize];
  std::optional<platform::Data> result;
  while (true) {
    stream.next_out = chunk;
    stream.avail_out = kChunkSize;
    // Once the input is used up without a stream end, inflate can make no progress and returns
    // Z_BUF_ERROR. A truncated stream therefore fails here.
    status = inflate(&stream, Z_NO_FLUSH);
    // Every failure breaks out with result still empty, so the single inflateEnd below frees the
    // stream on every path.
    if (status != Z_OK && status != Z_STREAM_END) {
      SetZlibError(error, status, stream.msg);
      break;
    }
    size_t produced = kChunkSize - stream.avail_out;
    // output.size() never exceeds maxLength, so the subtraction cannot wrap. For example, with a
    // cap of 65 536 and 65 000 bytes held, a 1 024-byte chunk is more than the 536 left, and the
    // result is error 1027.
    if (produced > maxLength - output.size()) {
      platform::Value::Dictionary userInfo;
      userInfo.emplace(
          kKRVx_QXBNSDataZlibMaximumLengthKey,
          platform::Value(static_cast<int64_t>(std::min<size_t>(maxLength, INT64_MAX))));
      SetZlibDomainError(error, kKRVx_QXBNSDataZlibErrorOutputTooLarge, std::move(userInfo));
      break;
    }
    output.append(chunk, produced);
    if (status == Z_STREAM_END) {
      // Bytes left after the end of the stream fail with error 1026, and their count goes under
      // the remaining-bytes key.
      if (stream.avail_in > 0) {
        platform::Value::Dictionary userInfo;
        userInfo.emplace(kKRVx_QXBNSDataZlibRemainingBytesKey,
                         platform::Value(static_cast<int64_t>(stream.avail_in)));
        SetZlibDomainError(error, kKRVx_QXBNSDataZlibErrorDataRemaining, std::move(userInfo));
      } else {
        // A result is set only here, when the stream ended and all input was used.
        result = output.take();
      }
      break;
    }
  }
  inflateEnd(&stream);
  return result;
}

// For each framing, defines the Bytes and Data forms with and without a level. Forms without one
// pass the default level of -1.
#define KRV_COMPRESSION_FORMS(Name, Mode)                                                         \
  std::optional<platform::Data> Name##Bytes(const void* bytes, size_t length, int level,          \
                                            std::optional<platform::Error>* error) {              \
    return KRVx_qxb_dataByCompressingBytes(bytes, length, level, Mode, error);                    \
  }                                                                                               \
  std::optional<platform::Data> Name##Bytes(const void* bytes, size_t length,                     \
                                            std::optional<platform::Error>* error) {              \
    return KRVx_qxb_dataByCompressingBytes(bytes, length, kKRVx_qxbDefaultCompressionLevel, Mode, \
                                           error);                                                \
  }                                                                                               \
  std::optional<platform::Data> Name##Data(const platform::Data& data, int level,                 \
                                           std::optional<platform::Error>* error) {               \
    return KRVx_qxb_dataByCompressingBytes(data.bytes(), data.size(), level, Mode, error);        \
  }                                                                                               \
  std::optional<platform::Data> Name##Data(const platform::Data& data,                            \
                                           std::optional<platform::Error>* error) {               \
    return KRVx_qxb_dataByCompressingBytes(data.bytes(), data.size(),                             \
                                           kKRVx_qxbDefaultCompressionLevel, Mode, error);        \
  }

KRV_COMPRESSION_FORMS(KRVx_qxb_dataByGzipping, KRVx_QXBCompressionMode::kGzip)
KRV_COMPRESSION_FORMS(KRVx_qxb_dataByDeflating, KRVx_QXBCompressionMode::kZlib)
KRV_COMPRESSION_FORMS(KRVx_qxb_dataByRawDeflating, KRVx_QXBCompressionMode::kRawDeflate)

#undef KRV_COMPRESSION_FORMS

std::optional<platform::Data> KRVx_qxb_dataByInflatingBytes(const void* bytes, size_t length,
                                                            std::optional<platform::Error>* error,
                                                            size_t maxLength) {
  // false selects header detection, so zlib and gzip input are both accepted here.
  return KRVx_qxb_dataByInflatingBytes(bytes, length, false, error, maxLength);
}

std::optional<platform::Data> KRVx_qxb_dataByInflatingData(const platform::Data& data,
                                                           std::optional<platform::Error>* error,
                                                           size_t maxLength) {
  return KRVx_qxb_dataByInflatingBytes(data.bytes(), data.size(), false, error, maxLength);
}

std::optional<platform::Data> KRVx_qxb_dataByRawInflatingBytes(
    const void* bytes, size_t length, std::optional<platform::Error>* error, size_t maxLength) {
  return KRVx_qxb_dataByInflatingBytes(bytes, length, true, error, maxLength);
}

std::optional<platform::Data> KRVx_qxb_dataByRawInflatingData(const platform::Data& data,
                                                              std::optional<platform::Error>* error,
                                                              size_t maxLength) {
  return KRVx_qxb_dataByInflatingBytes(data.bytes(), data.size(), true, error, maxLength);
}
