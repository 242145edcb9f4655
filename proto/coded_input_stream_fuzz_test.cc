// Seeded random and mutated inputs for the coded input stream and the unknown field set. Under
// the sanitizers any read past the buffer fails the run; the checks add that malformed input
// only ever raises the runtime's own exceptions and that whatever parses writes back stably.
// KRV_FUZZ_ITERATIONS raises the count for a longer run by hand.

#include <doctest/doctest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "proto/coded_input_stream.h"
#include "proto/pb_test_bytes.h"
#include "proto/unknown_field_set.h"

namespace {

uint64_t Iterations() {
  const char* text = std::getenv("KRV_FUZZ_ITERATIONS");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 3000;
}

const char* const kSeeds[] = {
    "08 96 01 10 ff ff ff ff ff ff ff ff ff 01 1a 03 61 62 63",
    "0b 10 05 1a 03 08 01 02 0c",
    "1b 08 01 23 08 02 24 1c 2d 01 02 03 04 31 01 02 03 04 05 06 07 08",
    "0a 06 0a 04 0a 02 08 01",
    "a2 06 04 01 02 ff 7f 80 80 80 80 10",
};

std::vector<uint8_t> Mutate(std::mt19937_64& random) {
  platform::Data seed = PBTestBytes(kSeeds[random() % std::size(kSeeds)]);
  std::vector<uint8_t> bytes = seed.toVector();
  int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 5) {
      case 0:
        if (!bytes.empty()) bytes[at] = static_cast<uint8_t>(random());
        break;
      case 1:
        bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
        break;
      case 2:
        bytes.resize(at);
        break;
      case 3:
        if (!bytes.empty()) bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      default: {
        // A fully random tail, often with lengths and tags far out of range.
        size_t n = random() % 24;
        for (size_t k = 0; k < n; ++k) bytes.push_back(static_cast<uint8_t>(random()));
      }
    }
  }
  return bytes;
}

bool IsRuntimeException(const platform::Exception& e) {
  return e.name() == "NSParseErrorException" || e.name() == "NSInvalidArgumentException";
}

}  // namespace

TEST_CASE("fuzzed input reaches unknown fields safely") {
  std::mt19937_64 random(20240501);
  uint64_t parsed = 0;
  for (uint64_t i = 0; i < Iterations(); ++i) {
    platform::Data input(Mutate(random));
    auto set = KRVx_PBUnknownFieldSet::make();
    try {
      set->mergeFromData(input);
    } catch (const platform::Exception& e) {
      if (!IsRuntimeException(e))
        FAIL_CHECK(e.name() << ": " << e.reason() << " for " << PBTestHex(input));
      continue;
    }
    ++parsed;
    // Written form: sorted and regrouped, so a second round trip must give the same bytes.
    platform::Data written = set->data();
    auto again = KRVx_PBUnknownFieldSet::make();
    again->mergeFromData(written);
    if (!again->isEqual(*set) || again->data() != written) {
      FAIL_CHECK("unstable round trip for " << PBTestHex(input));
    }
  }
  MESSAGE("parsed " << parsed << " of " << Iterations() << " inputs");
  CHECK(parsed > 0);
}

TEST_CASE("fuzzed reads stay inside the buffer and the limit") {
  std::mt19937_64 random(77);
  for (uint64_t i = 0; i < Iterations(); ++i) {
    std::vector<uint8_t> bytes(random() % 32);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
    KRVx_PBCodedInputStream in{platform::Data(bytes)};
    uint64_t size = bytes.size();
    try {
      for (int op = 0; op < 12; ++op) {
        uint64_t before = in.position();
        switch (random() % 10) {
          case 0:
            in.readTag();
            break;
          case 1:
            in.readInt64();
            break;
          case 2:
            in.readSInt32();
            break;
          case 3:
            in.readFixed64();
            break;
          case 4:
            in.readFloat();
            break;
          case 5:
            in.readString();
            break;
          case 6:
            in.readData();
            break;
          case 7:
            in.skipField(static_cast<int32_t>(random() % 64));
            break;
          case 8:
            in.pushLimit(random() % 16);
            break;
          default:
            in.skipMessage();
        }
        CHECK(in.position() >= before);
        CHECK(in.position() <= size);
      }
    } catch (const platform::Exception& e) {
      CHECK(IsRuntimeException(e));
      CHECK(in.position() <= size);
    }
  }
}
