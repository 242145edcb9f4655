// The coded input stream on arbitrary bytes, two ways: as an unknown field set, whose written form
// must read back to the same bytes, and through a walk that reads every field with a typed reader
// chosen by its number and descends into length-delimited fields as embedded messages. Reads must
// never move backwards or past the buffer, and malformed input may only raise the runtime's own
// parse exceptions.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "proto/coded_input_stream.h"
#include "proto/unknown_field_set.h"
#include "proto/wire_format.h"

namespace {

// Bounds the walk's own recursion; what lies deeper is skipped as a whole.
constexpr int kMaxWalkDepth = 80;

void ReadVarint(KRVx_PBCodedInputStream& in, uint32_t number) {
  switch (number % 8) {
    case 0:
      in.readInt32();
      break;
    case 1:
      in.readInt64();
      break;
    case 2:
      in.readUInt32();
      break;
    case 3:
      in.readUInt64();
      break;
    case 4:
      in.readSInt32();
      break;
    case 5:
      in.readSInt64();
      break;
    case 6:
      in.readBool();
      break;
    default:
      in.readEnum();
  }
}

void Walk(KRVx_PBCodedInputStream& in, uint64_t size, int depth);

void ReadLengthDelimited(KRVx_PBCodedInputStream& in, uint32_t number, uint64_t size, int depth) {
  switch (number % 3) {
    case 0:
      in.readString();
      break;
    case 1:
      in.readData();
      break;
    default: {
      // As an embedded message, the way generated code reads one.
      const auto length = static_cast<int32_t>(in.readRawVarint32());
      if (length < 0) PBRaise(kPBParseErrorException);
      const uint64_t oldLimit = in.pushLimit(static_cast<uint64_t>(static_cast<int64_t>(length)));
      if (depth < kMaxWalkDepth) {
        Walk(in, size, depth + 1);
      } else {
        in.skipMessage();
      }
      in.popLimit(oldLimit);
    }
  }
}

void Walk(KRVx_PBCodedInputStream& in, uint64_t size, int depth) {
  while (true) {
    const uint64_t before = in.position();
    const auto tag = static_cast<uint32_t>(in.readTag());
    if (tag == 0) return;
    const uint32_t number = KRVx_PBWireFormatGetTagFieldNumber(tag);
    switch (KRVx_PBWireFormatGetTagWireType(tag)) {
      case KRVx_PBWireFormatVarint:
        ReadVarint(in, number);
        break;
      case KRVx_PBWireFormatFixed64:
        if (number % 3 == 0)
          in.readDouble();
        else if (number % 3 == 1)
          in.readFixed64();
        else
          in.readSFixed64();
        break;
      case KRVx_PBWireFormatFixed32:
        if (number % 3 == 0)
          in.readFloat();
        else if (number % 3 == 1)
          in.readFixed32();
        else
          in.readSFixed32();
        break;
      case KRVx_PBWireFormatLengthDelimited:
        ReadLengthDelimited(in, number, size, depth);
        break;
      case KRVx_PBWireFormatEndGroup:
        return;
      default:
        if (!in.skipField(static_cast<int32_t>(tag))) return;
    }
    KRV_FUZZ_CHECK(in.position() > before);
    KRV_FUZZ_CHECK(in.position() <= size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Data input(data, size);

  auto set = KRVx_PBUnknownFieldSet::make();
  try {
    set->mergeFromData(input);
    // The written form is sorted and regrouped, so a second round trip gives the same bytes.
    const platform::Data written = set->data();
    auto again = KRVx_PBUnknownFieldSet::make();
    again->mergeFromData(written);
    KRV_FUZZ_CHECK(again->isEqual(*set));
    KRV_FUZZ_CHECK(again->data() == written);
  } catch (const platform::Exception& e) {
    KRV_FUZZ_CHECK(KRVFuzzIsParseException(e));
  }

  KRVx_PBCodedInputStream in(input);
  try {
    Walk(in, size, 0);
  } catch (const platform::Exception& e) {
    KRV_FUZZ_CHECK(KRVFuzzIsParseException(e));
  }
  KRV_FUZZ_CHECK(in.position() <= size);
  return 0;
}
