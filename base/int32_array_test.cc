/*
 * Exercises the two Int32 array classes: storage moving between the inline slots and the heap,
 * equality, hashing, text output, copying, coding, range exceptions, and recovery from an
 * allocation that cannot be made. Inline tells whether the values sit in the object's own four
 * slots. RangeReason runs a body and returns the reason of the range exception it raises.
 */
#include "base/int32_array.h"

#include <doctest/doctest.h>

#include <vector>

#include "platform/foundation/text.h"

namespace {

bool Inline(const KRVInt32Array& array) {
  uint64_t capacity = 0;
  return array.buffer() == array.internalBuffer(&capacity) && capacity == 4;
}

std::string RangeReason(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::Exception& e) {
    // An exception with any other name fails this check. If nothing is raised, a marker text is
    // returned that no expected reason matches.
    CHECK(e.name() == "NSRangeException");
    return e.reason();
  }
  return "(nothing raised)";
}

// Gives CommaDelimitedStringValues a type with a StringValue method to join.
struct Labelled {
  std::string StringValue() const { return text; }
  std::string text;
};

}  // namespace

TEST_CASE("Int32 arrays move between inline and heap storage") {
  auto array = std::make_shared<KRVMutableInt32Array>();
  for (int32_t v = 1; v <= 4; ++v) array->appendInt32(v);
  CHECK(Inline(*array));
  // The fifth value leaves the inline slots, and setCount(5) allocates twice the count, 10.
  array->appendInt32(5);
  CHECK_FALSE(Inline(*array));
  CHECK(array->bufferCapacity() == 10);
  CHECK(array->stringValue() == "(1, 2, 3, 4, 5)");

  array->setCount(100);
  CHECK(array->bufferCapacity() == 200);
  const int32_t* block = array->buffer();
  // A 200-slot block still serves 50 values, because 200 / 4 is not above 50. A count of 30 is
  // below that, so the block is replaced by one of 60 and the first values survive.
  array->setCount(50);
  CHECK(array->bufferCapacity() == 200);
  CHECK(array->buffer() == block);
  array->setCount(30);
  CHECK(array->bufferCapacity() == 60);
  CHECK(array->int32AtIndex(4) == 5);

  array->removeAll();
  CHECK(Inline(*array));
  CHECK(array->bufferCapacity() == 4);
  array->appendInt32Array(*KRVInt32Array::arrayWithCount(6, 7));
  // Appending the array to itself doubles its 6 values to 12, even though its buffer moves during
  // the append.
  array->appendInt32Array(*array);
  CHECK(array->count() == 12);
  CHECK(array->indexOfInt32(7) == 0);
  CHECK(array->indexOfInt32(8) == KRVInt32Array::kNotFound);
  CHECK(array->popInt32() == 7);
  CHECK(array->count() == 11);
}

TEST_CASE("Int32 arrays compare hash print and copy") {
  int32_t values[] = {1, 2};
  auto immutable = KRVInt32Array::arrayWithBuffer(values, 2);
  auto mutableArray = KRVMutableInt32Array::arrayWithBuffer(values, 2);
  CHECK(immutable->isEqual(*mutableArray));
  CHECK(mutableArray->isEqual(*immutable));
  // The hash of {1, 2} is 31 * 1 + 2 = 33, and -1 sign-extends to all ones.
  CHECK(immutable->hash() == 33);
  CHECK(KRVInt32Array::arrayWithValue(-1)->hash() == UINT64_MAX);
  CHECK(KRVInt32Array::arrayWithArray(std::vector<int64_t>{-1, 7, 4294967297})->stringValue() ==
        "(-1, 7, 1)");
  CHECK(KRVInt32Array().stringValue() == "()");
  CHECK(immutable->description() == platform::StringPrintf("KRVInt32Array %p: 2 ints (1, 2)",
                                                           static_cast<void*>(immutable.get())));

  // An immutable array owned by a shared_ptr copies to itself, while the mutable array's copy is a
  // separate immutable snapshot.
  CHECK(immutable->copy().get() == immutable.get());
  auto snapshot = mutableArray->copy();
  mutableArray->appendInt32(3);
  CHECK(snapshot->count() == 2);
  CHECK(snapshot->className() == "KRVInt32Array");

  CHECK(KRVAreInt32ArraysEqualOrBothEmpty(nullptr, KRVInt32Array::arrayWithCount(0).get()));
  CHECK_FALSE(KRVAreInt32ArraysEqualOrBothEmpty(nullptr, immutable.get()));
  CHECK(KRVAreInt32ArraysEqualOrBothEmpty(immutable.get(), snapshot.get()));

  platform::Value coder;
  mutableArray->encodeWithCoder(coder);
  CHECK(KRVInt32Array::initWithCoder(coder)->isEqual(*mutableArray));
  platform::Value odd;
  odd.set("Data", platform::Data("\x01\x00\x00\x00\x02\x00", 6));
  // Six bytes hold one whole value; the two extra bytes are dropped.
  CHECK(KRVInt32Array::initWithCoder(odd)->stringValue() == "(1)");

  std::vector<Labelled> labels = {{"a"}, {"b"}};
  CHECK(krvcore::utils::krvutils::CommaDelimitedStringValues(labels) == "[a, b]");
}

TEST_CASE("Int32 array ranges") {
  // A null buffer leaves the three values to be written by the enumeration below.
  auto array = KRVMutableInt32Array::arrayWithBuffer(nullptr, 3);
  array->enumerateMutableBufferUsingBlock(
      [](int32_t* value, uint64_t index) { *value = static_cast<int32_t>(index) * 10; });
  CHECK(array->bufferAtIndex(1, 2)[1] == 20);
  CHECK(RangeReason([&] { array->int32AtIndex(3); }) == "index (3) out of range (2)");
  CHECK(RangeReason([&] { array->setInt32(1, 7); }) == "index (7) out of range (2)");
  CHECK(RangeReason([&] { array->bufferAtIndex(1, 3); }) == "index (3) out of range (2)");
  // index + n - 1 wraps around here; the request must still be refused.
  CHECK(RangeReason([&] { array->mutableBufferAtIndex(1, UINT64_MAX); }) ==
        "index (4294967295) out of range (2)");
  // An empty array reports its last index as 0 - 1, shown in 32 bits.
  CHECK(RangeReason([] { KRVInt32Array().lastInt32(); }) == "index (0) out of range (4294967295)");

  SUBCASE("a request for no values needs only a position up to the end") {
    CHECK(array->bufferAtIndex(0, 0) == array->buffer());
    // Index 3 equals the count, so an empty range at the end is allowed, but one past the end is
    // not.
    CHECK(array->bufferAtIndex(3, 0) == array->buffer() + 3);
    CHECK(RangeReason([&] { array->bufferAtIndex(4, 0); }) == "index (4) out of range (2)");
  }
  SUBCASE("enumeration stops") {
    std::vector<int32_t> seen;
    array->enumerateInt32sUsingBlock([&](int32_t value, uint64_t, bool* stop) {
      seen.push_back(value);
      *stop = value == 10;
    });
    // The block asks to stop after the value 10, so 20 is never seen.
    CHECK(seen == std::vector<int32_t>{0, 10});
  }
  SUBCASE("a size that cannot be allocated leaves an empty array") {
    try {
      // UINT64_MAX / 4 exceeds UINT64_MAX / 8, so no capacity is computed and the call raises as
      // if memory were refused. The array is then empty but still accepts values.
      array->setCount(UINT64_MAX / 4);
      FAIL("expected NSMallocException");
    } catch (const platform::Exception& e) {
      CHECK(e.name() == "NSMallocException");
      CHECK(e.reason().starts_with("allocation too large ("));
    }
    CHECK(array->count() == 0);
    CHECK(array->bufferCapacity() == 0);
    array->appendInt32(4);
    CHECK(array->stringValue() == "(4)");
  }
}
