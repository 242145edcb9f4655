#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

// Compression and decompression of bytes over zlib, in gzip, zlib and raw deflate framing. Every
// function returns nothing on failure and stores an error of the domain below when given an
// error slot; empty input gives nothing and no error. Pure functions: any thread may call them.

inline constexpr const char kKRVx_QXBNSDataZlibErrorDomain[] =
    "com.orvane.QXBNSDataZlibErrorDomain";
inline constexpr const char kKRVx_QXBNSDataZlibErrorKey[] = "QXBNSDataZlibErrorKey";
inline constexpr const char kKRVx_QXBNSDataZlibRemainingBytesKey[] =
    "QXBNSDataZlibRemainingBytesKey";
// userInfo key of the output cap that an inflation exceeded.
inline constexpr const char kKRVx_QXBNSDataZlibMaximumLengthKey[] = "QXBNSDataZlibMaximumLengthKey";

enum : int64_t {
  // Input of 2^32 bytes or more.
  kKRVx_QXBNSDataZlibErrorGreaterThan32BitsToCompress = 1024,
  // zlib reported an error; its return code is under kKRVx_QXBNSDataZlibErrorKey.
  kKRVx_QXBNSDataZlibErrorInternal = 1025,
  // The compressed stream ended before the input did.
  kKRVx_QXBNSDataZlibErrorDataRemaining = 1026,
  // The inflated output would exceed the caller's maximum length.
  kKRVx_QXBNSDataZlibErrorOutputTooLarge = 1027,
};

// The output cap of inflation when the caller names none. Callers that know their payloads
// (tiles, style tables, panorama maps) pass a tighter one.
inline constexpr size_t kKRVx_qxbDefaultMaxInflatedLength = size_t{64} << 20;

// Compression levels: -1 is zlib's default; other levels below 1 become 1, above 9 become 9.
inline constexpr int kKRVx_qxbDefaultCompressionLevel = -1;

enum class KRVx_QXBCompressionMode { kZlib = 0, kGzip = 1, kRawDeflate = 2 };

// The two workers behind every form below.
std::optional<platform::Data> KRVx_qxb_dataByCompressingBytes(
    const void* bytes, size_t length, int compressionLevel, KRVx_QXBCompressionMode mode,
    std::optional<platform::Error>* error);
// Inflates a zlib or gzip stream (detected from its header), or raw deflate when isRawData.
// Output beyond maxLength bytes fails with error 1027; input of 2^32 bytes or more with 1024.
std::optional<platform::Data> KRVx_qxb_dataByInflatingBytes(
    const void* bytes, size_t length, bool isRawData, std::optional<platform::Error>* error,
    size_t maxLength = kKRVx_qxbDefaultMaxInflatedLength);

// gzip framing.
std::optional<platform::Data> KRVx_qxb_dataByGzippingBytes(
    const void* bytes, size_t length, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByGzippingBytes(const void* bytes, size_t length,
                                                           std::optional<platform::Error>* error);
std::optional<platform::Data> KRVx_qxb_dataByGzippingData(
    const platform::Data& data, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByGzippingData(const platform::Data& data,
                                                          std::optional<platform::Error>* error);

// zlib framing.
std::optional<platform::Data> KRVx_qxb_dataByDeflatingBytes(
    const void* bytes, size_t length, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByDeflatingBytes(const void* bytes, size_t length,
                                                            std::optional<platform::Error>* error);
std::optional<platform::Data> KRVx_qxb_dataByDeflatingData(
    const platform::Data& data, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByDeflatingData(const platform::Data& data,
                                                           std::optional<platform::Error>* error);

// Raw deflate, without header or trailer.
std::optional<platform::Data> KRVx_qxb_dataByRawDeflatingBytes(
    const void* bytes, size_t length, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByRawDeflatingBytes(
    const void* bytes, size_t length, std::optional<platform::Error>* error);
std::optional<platform::Data> KRVx_qxb_dataByRawDeflatingData(
    const platform::Data& data, int compressionLevel = kKRVx_qxbDefaultCompressionLevel,
    std::optional<platform::Error>* error = nullptr);
std::optional<platform::Data> KRVx_qxb_dataByRawDeflatingData(
    const platform::Data& data, std::optional<platform::Error>* error);

// Inflation of zlib or gzip streams, and of raw deflate.
std::optional<platform::Data> KRVx_qxb_dataByInflatingBytes(
    const void* bytes, size_t length, std::optional<platform::Error>* error = nullptr,
    size_t maxLength = kKRVx_qxbDefaultMaxInflatedLength);
std::optional<platform::Data> KRVx_qxb_dataByInflatingData(
    const platform::Data& data, std::optional<platform::Error>* error = nullptr,
    size_t maxLength = kKRVx_qxbDefaultMaxInflatedLength);
std::optional<platform::Data> KRVx_qxb_dataByRawInflatingBytes(
    const void* bytes, size_t length, std::optional<platform::Error>* error = nullptr,
    size_t maxLength = kKRVx_qxbDefaultMaxInflatedLength);
std::optional<platform::Data> KRVx_qxb_dataByRawInflatingData(
    const platform::Data& data, std::optional<platform::Error>* error = nullptr,
    size_t maxLength = kKRVx_qxbDefaultMaxInflatedLength);
