/*
 * Reads and writes the batch wire format over strings. WireReader walks a borrowed view with a
 * cursor, checks each read against the bytes left, and throws WireError when they run out.
 * WireWriter appends big-endian integers, length-prefixed texts and frames to a string of its own.
 * Frames tie both to Compress and Inflate through zlib: a negative length marks compressed bytes,
 * which the reader inflates and the writer produces.
 */
#include "tools/braid_server/braid_wire.h"

#include <zlib.h>

namespace braid_server {

void WireReader::need(size_t n) const {
  // Subtracts offset_, which never passes the size, from the size instead of adding n to offset_,
  // so even a very large n fails here rather than wrapping.
  if (bytes_.size() - offset_ < n) throw WireError("request body ended early");
}

uint8_t WireReader::u8() {
  need(1);
  return static_cast<uint8_t>(bytes_[offset_++]);
}

int16_t WireReader::i16() {
  uint16_t high = u8();
  // Reading high in its own statement fixes the order; in one expression the two u8() calls could
  // run either way. Bytes 0x01 0x02 give 0x0102 = 258.
  return static_cast<int16_t>((high << 8) | u8());
}

int32_t WireReader::i32() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | u8();
  return static_cast<int32_t>(value);
}

int64_t WireReader::i64() {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | u8();
  return static_cast<int64_t>(value);
}

// The length goes through uint16_t, so a length of 40000, which i16 returns as negative, still
// reads 40000 bytes.
std::string WireReader::utf() { return bytes(static_cast<uint16_t>(i16())); }

std::string WireReader::bytes(size_t n) {
  need(n);
  std::string out(bytes_.substr(offset_, n));
  offset_ += n;
  return out;
}

std::string WireReader::frame() {
  const int64_t length = i32();
  if (length >= 0) return bytes(static_cast<size_t>(length));
  // A length of -20 means the next 20 bytes are compressed; the payload returned is what they
  // inflate to, not those 20 bytes.
  std::optional<std::string> inflated = Inflate(bytes(static_cast<size_t>(-length)));
  if (!inflated) throw WireError("request frame does not inflate");
  return *inflated;
}

void WireWriter::i16(int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  bytes_.push_back(static_cast<char>(v >> 8));
  bytes_.push_back(static_cast<char>(v & 0xFF));
}

void WireWriter::i32(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void WireWriter::i64(int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void WireWriter::utf(std::string_view text) {
  i16(static_cast<int16_t>(text.size()));
  bytes_.append(text);
}

void WireWriter::frame(std::string_view payload, FrameCompression compression) {
  if (compression == FrameCompression::None) {
    i32(static_cast<int32_t>(payload.size()));
    bytes_.append(payload);
    return;
  }
  const std::string compressed = Compress(payload, compression);
  i32(-static_cast<int32_t>(compressed.size()));
  bytes_.append(compressed);
}

std::string Compress(std::string_view bytes, FrameCompression compression) {
  z_stream stream{};
  // In zlib, windowBits 31 (15 + 16) writes a gzip header and trailer; 15 writes zlib framing.
  const int windowBits = compression == FrameCompression::Gzip ? 31 : 15;
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::optional<std::string> Inflate(std::string_view bytes) {
  z_stream stream{};
  // 32 + 15: zlib or gzip, whichever header the bytes carry.
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char chunk[16384];
  int status = Z_OK;
  // Inflates in 16 KiB pieces while inflate returns Z_OK. Z_STREAM_END ends the loop with the
  // output; any other status, or the 8 MiB cap, ends it with nullopt, as does input cut short
  // before the stream end.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    // Requests are small: a test server has no business inflating more than a few MiB.
    if (out.size() > (size_t{8} << 20)) status = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace braid_server
