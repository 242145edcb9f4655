/*
 * Exercises the typed arrays, mostly through their mutable subclass: growth and allocation
 * failure, the order of index and type checks, delegate notices and mutation counts, equality,
 * hashing, printing and copies, boxing and unboxing of numbers, and enumeration. Raised errors are
 * caught with PBTestRaised, which yields the raised name and reason as a pair; the checks compare
 * that pair, or one half of it, with the expected texts.
 */
#include "proto/pb_array.h"

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/text.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_test_bytes.h"

namespace {

using Raised = std::pair<std::string, std::string>;

// For each notice that elements will be added, records the count before the addition and how many
// elements are coming, so a test can see which changes notify.
class CountingDelegate : public PBMutableArrayDelegate {
 public:
  void pbMutableArray(KRVx_PBMutableArray& array, uint64_t willAddElements) override {
    calls.push_back({array.count(), willAddElements});
  }
  std::vector<std::pair<uint64_t, uint64_t>> calls;
};

std::string Address(const void* object) { return platform::StringPrintf("%p", object); }

}  // namespace

// Growth traced: the first add allocates exactly one, the second jumps to 32, capacity then grows
// by 32 up to 128, and from there by half its size, 128 to 192 to 288 to 432 to 648. The buffer
// moves at the adds that make counts 1, 2, 33, 65, 97, 129, 193, 289 and 433, which gives the nine
// reallocations checked below.
TEST_CASE("typed arrays grow exactly, then by 32, then by half their capacity") {
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt64);
  // A new typed array holds no buffer until its first element.
  CHECK(array->data() == nullptr);
  const std::pair<int, uint64_t> steps[] = {{1, 1},     {2, 32},   {32, 32},   {33, 64},
                                            {65, 96},   {97, 128}, {129, 192}, {193, 288},
                                            {289, 432}, {433, 648}};
  int added = 0;
  for (auto [count, capacity] : steps) {
    while (added < count) array->addInt64(-added++);
    // Through a named reference: clang before 16 cannot capture a structured binding.
    const int& filled = count;
    CAPTURE(filled);
    CHECK(array->capacity() == capacity);
  }
  CHECK(array->int64AtIndex(64) == -64);
  CHECK(array->int64AtIndex(432) == -432);
  // Each of the 433 adds counts as one mutation.
  CHECK(array->mutationCount() == 433);
  CHECK(array->reallocationCount() == 9);
  // Removing everything gives the buffer back, not just the count.
  array->removeAllValues();
  CHECK(array->capacity() == 0);
  CHECK(array->data() == nullptr);

  SUBCASE("allocation that cannot succeed raises and keeps the array") {
    auto values = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeDouble);
    values->addDouble(1.5);
    // A request that cannot be allocated raises, and the count, capacity and first value stay as
    // they were; the fixed-count factory returns none instead of raising.
    CHECK(PBTestRaised([&] { values->ensureAdditionalCapacity(UINT64_MAX / 4); }).first ==
          "KRVx_PBArrayAllocationFailureException");
    CHECK(values->count() == 1);
    CHECK(values->capacity() == 1);
    CHECK(values->doubleAtIndex(0) == 1.5);
    CHECK(KRVx_PBArray::initWithCount(UINT64_MAX / 4, KRVx_PBArrayValueTypeInt64) == nullptr);
  }
}

TEST_CASE("typed arrays check index before type on reads and type first on changes") {
  auto floats = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeFloat);
  floats->addFloat(1.5f);
  // Reads check the index first: index 5 of a one-element float array is reported out of range,
  // not as the wrong type.
  CHECK(PBTestRaised([&] { floats->int32AtIndex(5); }) ==
        Raised{"NSRangeException", "idx (5) beyond bounds (1)"});
  CHECK(PBTestRaised([&] { floats->int32AtIndex(0); }) ==
        Raised{"KRVx_PBArrayTypeMismatchException",
               "array value type mismatch (expected 'PBArrayValueTypeInt32')"});
  // Changes check the type first: the same bad index reports a type mismatch for an Int32 replace
  // and a range error only for the matching Float replace.
  CHECK(PBTestRaised([&] { floats->replaceInt32AtIndex(5, 1); }).first ==
        "KRVx_PBArrayTypeMismatchException");
  CHECK(PBTestRaised([&] { floats->replaceFloatAtIndex(5, 1); }).first == "NSRangeException");
  CHECK(PBTestRaised([&] { floats->addDouble(1); }).first == "KRVx_PBArrayTypeMismatchException");
  // firstObject is only for object arrays.
  CHECK(PBTestRaised([&] { floats->firstObject(); }).first == "KRVx_PBArrayTypeMismatchException");

  auto objects = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  CHECK(PBTestRaised([&] { objects->addObject(nullptr); }) ==
        Raised{"NSInvalidArgumentException", "Attempting to add nil to a PBArray"});
  // Setting at an index equal to the count appends, so index 0 of an empty array works, while
  // index 2 of a one-element array is out of range.
  objects->setObject(PBBoxedString::make("a"), 0);
  CHECK(PBTestRaised([&] { objects->setObject(PBBoxedString::make("c"), 2); }).first ==
        "NSRangeException");
  CHECK(objects->firstObject()->description() == "a");
  // Appending raw values or another array of a different type raises a mismatch as well.
  CHECK(PBTestRaised([&] { objects->appendValues("x", KRVx_PBArrayValueTypeBool, 1); }).second ==
        "array value type mismatch (expected 'valueType')");
  CHECK(PBTestRaised([&] { objects->appendArray(floats.get()); }).second ==
        "array value type mismatch (expected 'array->_valueType')");
}

TEST_CASE("typed arrays tell their delegate and count mutations") {
  CountingDelegate delegate;
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
  array->setDelegate(&delegate);
  array->addInt32(1);
  // Notices carry the count before the change: 0 and 1 for the first add, then 1 and 0 for this
  // empty append.
  array->appendValues(nullptr, KRVx_PBArrayValueTypeInt32, 0);  // acts even for no values
  auto empty = KRVx_PBArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32);
  array->appendArray(empty.get());  // no buffer: nothing at all
  array->appendArray(nullptr);
  // Appending the array to itself notifies with 1 and 1 and copies its one value, so index 1 holds
  // 1; the three notices match the three mutations.
  array->appendArray(array.get());  // itself: the values double
  CHECK(delegate.calls == std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {1, 0}, {1, 1}});
  CHECK(array->mutationCount() == 3);
  CHECK(array->int32AtIndex(1) == 1);

  auto objects = KRVx_PBArray::arrayWithObjects({PBBoxedString::make("a")});
  PBObjectPtr same = objects->objectAtIndex(0);
  long before = same.use_count();
  // Putting back the reference already at that index leaves its use count unchanged, yet it still
  // counts as a mutation, giving 2 together with the add made by arrayWithObjects.
  objects->replaceObjectAtIndex(0, same);
  CHECK(same.use_count() == before);
  CHECK(objects->mutationCount() == 2);
}

TEST_CASE("typed arrays compare hash copy and print") {
  // 2147483647 ends the list, so 3 is never added, and a list holding only that marker is empty.
  auto a = KRVx_PBArray::arrayWithInt32s({1, 2, 2147483647, 3});
  CHECK(a->count() == 2);
  CHECK(KRVx_PBArray::arrayWithInt32s({2147483647})->count() == 0);
  // Built from a's raw buffer, b is an immutable array equal to a in both directions and with the
  // same hash.
  auto b = KRVx_PBArray::arrayWithValues(a->data(), 2, KRVx_PBArrayValueTypeInt32);
  CHECK(a->isEqual(*b));
  CHECK(b->isEqual(*a));
  CHECK(a->hash() == 200002);
  CHECK(a->hash() == b->hash());
  // Descriptions name the class and address, then list the elements between braces; an empty array
  // prints two spaces inside.
  CHECK(a->description() == "<KRVx_PBMutableArray " + Address(a.get()) + "> { 1, 2 }");
  CHECK(KRVx_PBArray::arrayWithValueType(KRVx_PBArrayValueTypeInt32)
            ->description()
            .ends_with("> {  }"));

  double zeros[] = {0.0, -0.0};
  auto positive = KRVx_PBArray::arrayWithValues(&zeros[0], 1, KRVx_PBArrayValueTypeDouble);
  auto negative = KRVx_PBArray::arrayWithValues(&zeros[1], 1, KRVx_PBArrayValueTypeDouble);
  // 0.0 and -0.0 count as different elements.
  CHECK_FALSE(positive->isEqual(*negative));

  auto objects =
      KRVx_PBArray::arrayWithObjects({PBBoxedString::make("x\ny"), PBBoxedString::make("z")});
  // Object elements go one per line after a tab, and a newline inside an element gets a tab as
  // well.
  CHECK(objects->description() ==
        "<KRVx_PBMutableArray " + Address(objects.get()) + "> { \n\tx\n\ty,\n\tz\n }");
  CHECK(objects->isEqual(
      *KRVx_PBArray::arrayWithArray(objects->array(), KRVx_PBArrayValueTypeObject)));

  SUBCASE("copies") {
    // b was made immutable, so copy returns the same object; a is mutable, so its copy is a
    // separate plain array that later adds to a do not reach.
    auto immutable = b->copy();
    CHECK(immutable.get() == b.get());
    auto snapshot = a->copy();
    CHECK(snapshot.get() != a.get());
    CHECK(snapshot->className() == "KRVx_PBArray");
    a->addInt32(9);
    CHECK(snapshot->count() == 2);
    // A mutable copy starts without a delegate.
    auto mutableCopy = b->mutableCopy();
    CHECK(mutableCopy->delegate() == nullptr);
    CHECK(mutableCopy->isEqual(*b));
    // The 2 elements of b plus the 3 of a after the add make 5, allocated exactly.
    auto joined = b->arrayByAppendingArray(*a);
    CHECK(joined->count() == 5);
    CHECK(joined->capacity() == 5);
  }
}

TEST_CASE("typed arrays box and unbox numbers") {
  std::vector<PBObjectPtr> members = {PBBoxedNumber::make(int64_t{256}), PBBoxedNumber::make(true),
                                      PBBoxedNumber::make(0.5)};
  // Bool unboxing goes through the signed 8-bit value, so 256 and 0.5 both give NO and only true
  // gives YES.
  auto bools = KRVx_PBArray::arrayWithArray(members, KRVx_PBArrayValueTypeBool);
  CHECK_FALSE(bools->boolAtIndex(0));
  CHECK(bools->boolAtIndex(1));
  CHECK_FALSE(bools->boolAtIndex(2));
  CHECK(bools->description().ends_with("{ NO, YES, NO }"));

  // Unboxing to Int64 clamps 1e300 to the largest value and turns NaN into 0.
  auto doubles = KRVx_PBArray::arrayWithArray(
      {PBBoxedNumber::make(1e300), PBBoxedNumber::make(NAN)}, KRVx_PBArrayValueTypeInt64);
  CHECK(doubles->int64AtIndex(0) == INT64_MAX);
  CHECK(doubles->int64AtIndex(1) == 0);

  CHECK(PBTestRaised([&] {
          KRVx_PBArray::arrayWithArray({PBBoxedString::make("1")}, KRVx_PBArrayValueTypeInt32);
        }) ==
        Raised{"KRVx_PBArrayNumberExpectedException", "NSNumber expected (got 'PBBoxedString')"});

  auto uints = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeUInt64);
  uints->addUInt64(UINT64_MAX);
  auto boxed = uints->array();
  // The largest UInt64 boxes without loss and prints in full.
  CHECK(boxed[0]->description() == "18446744073709551615");
  // A block that returns null for every element yields an empty result.
  auto converted = uints->arrayWithConversion([](const PBObjectPtr&) { return nullptr; });
  CHECK(converted.empty());

  auto ints = KRVx_PBArray::arrayWithInt32s({-1, 7});
  // The 4-byte copy keeps the bits, so -1 reads as 4294967295 when unsigned; an array of 8-byte
  // elements raises a type mismatch instead.
  CHECK(KRVx_MakeUInt32VectorFromPBArray(*ints) == std::vector<uint32_t>{4294967295u, 7});
  CHECK(PBTestRaised([&] { KRVx_MakeInt32VectorFromPBArray(*uints); }).first ==
        "KRVx_PBArrayTypeMismatchException");
}

TEST_CASE("typed array enumeration stops and detects mutation") {
  auto ints = KRVx_PBArray::arrayWithInt32s({5, 6, 7});
  std::vector<int32_t> seen;
  // Setting stop at index 1 ends the walk after two values.
  ints->enumerateInt32sUsingBlock([&](int32_t value, uint64_t index, bool* stop) {
    seen.push_back(value);
    *stop = index == 1;
  });
  CHECK(seen == std::vector<int32_t>{5, 6});

  int calls = 0;
  // Adding from inside the block lets that one call finish, then the enumeration raises with the
  // collection's class and address in the reason.
  std::string reason = PBTestRaised([&] {
                         ints->enumerateInt32sUsingBlock([&](int32_t, uint64_t, bool*) {
                           ++calls;
                           ints->addInt32(1);
                         });
                       }).second;
  CHECK(calls == 1);
  CHECK(reason == "*** Collection <KRVx_PBMutableArray: " + Address(ints.get()) +
                      "> was mutated while being enumerated.");

  auto objects = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  // An empty array never calls the block, so calls stays 1, and its span of objects is empty.
  objects->enumerateObjectsUsingBlock([&](const PBObjectPtr&, uint64_t, bool*) { ++calls; });
  CHECK(calls == 1);
  CHECK(objects->objects().empty());
}
