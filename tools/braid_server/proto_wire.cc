/*
 * Writes and reads protocol-buffer wire bytes. ProtoWriter appends each field's key and value to
 * one growing byte string, which callers read through bytes() once the message is complete.
 * ForEachProtoField walks a message from the start and hands each field to a visitor in wire
 * order. Every key is the field number shifted left three bits, ORed with the wire type.
 */
#include "tools/braid_server/proto_wire.h"

#include "tools/braid_server/braid_wire.h"

namespace braid_server {

// Base-128 varint, low seven bits first, with the high bit set on every byte but the last; for
// example, 300 goes out as 0xAC 0x02.
void ProtoWriter::varint(uint64_t value) {
  while (value >= 0x80) {
    bytes_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  bytes_.push_back(static_cast<char>(value));
}

void ProtoWriter::tag(int field, int wireType) {
  // For example, field 2 with wire type 2 gives the key byte 0x12.
  varint((static_cast<uint64_t>(field) << 3) | static_cast<uint64_t>(wireType));
}

void ProtoWriter::varintField(int field, uint64_t value) {
  tag(field, 0);
  varint(value);
}

void ProtoWriter::fixed64Field(int field, uint64_t value) {
  tag(field, 1);
  // Little-endian: the lowest byte goes first.
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i)));
}

void ProtoWriter::bytesField(int field, std::string_view bytes) {
  tag(field, 2);
  varint(bytes.size());
  bytes_.append(bytes);
}

void ProtoWriter::startGroup(int field) { tag(field, 3); }
void ProtoWriter::endGroup(int field) { tag(field, 4); }

namespace {

uint64_t ReadVarint(std::string_view message, size_t& at) {
  uint64_t value = 0;
  // Accepts at most ten bytes (shifts 0 to 63), and leaves `at` just past the last byte read.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= message.size()) throw WireError("varint runs past the message");
    auto byte = static_cast<uint8_t>(message[at++]);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  throw WireError("varint too long");
}

void Skip(std::string_view message, size_t& at, size_t n) {
  // Comparing what remains against n, rather than at + n against the size, keeps a huge decoded
  // length from wrapping around; `at` never exceeds the size here.
  if (message.size() - at < n) throw WireError("field runs past the message");
  at += n;
}

}  // namespace

void ForEachProtoField(std::string_view message, const ProtoFieldVisitor& visit) {
  size_t at = 0;
  while (at < message.size()) {
    uint64_t key = ReadVarint(message, at);
    int field = static_cast<int>(key >> 3);
    switch (key & 7) {
      case 0:
        visit(field, {}, ReadVarint(message, at));
        break;
      case 1:
        Skip(message, at, 8);
        // Fixed-width fields are skipped, so the visitor sees them with value 0.
        visit(field, {}, 0);
        break;
      case 2: {
        uint64_t length = ReadVarint(message, at);
        size_t start = at;
        Skip(message, at, length);
        // The bytes are a view into `message` and are valid only as long as it is.
        visit(field, message.substr(start, length), 0);
        break;
      }
      case 5:
        Skip(message, at, 4);
        visit(field, {}, 0);
        break;
      default:
        // The requests the handlers read carry no groups.
        throw WireError("unexpected wire type");
    }
  }
}

}  // namespace braid_server
