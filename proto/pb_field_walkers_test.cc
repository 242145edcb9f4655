// The field walkers visit a class's rows in order, by value type or by type code.

#include "proto/pb_field_walkers.h"

#include <doctest/doctest.h>

#include <utility>
#include <vector>

#include "proto/testdata/naming_options.pb.h"

namespace {

using Visits = std::vector<std::pair<uint32_t, int>>;  // field number, table entry

// The one context shared by every function in a table: it records each visit and decides which
// field ends the walk.
struct Recorder {
  Visits visits;
  uint32_t stopAt = 0;  // the field number whose function answers false
};

// One instance per table slot, so the recorded Entry shows which slot the walker chose. It answers
// false only for stopAt, and since the test message's field numbers run from 1, the default of 0
// never stops a walk.
template <int Entry>
bool Record(const KRVx_PBFieldDescriptor* field, void* context) {
  auto* recorder = static_cast<Recorder*>(context);
  recorder->visits.emplace_back(field->number(), Entry);
  return field->number() != recorder->stopAt;
}

// Expands 0 through 7 into a table whose slot i holds Record<i>.
template <int... Entries>
PBFieldFunctionsByValueType ValueTypeTable(std::integer_sequence<int, Entries...>) {
  return {{&Record<Entries>...}};
}

// Slot i holds Record<i> for each type code, so a visit's entry is the code the strict walker
// indexed by.
template <int... Entries>
PBFieldFunctionsByType TypeTable(std::integer_sequence<int, Entries...>) {
  return {{&Record<Entries>...}};
}

const PBFieldFunctionsByValueType kByValueType =
    ValueTypeTable(std::make_integer_sequence<int, 8>());
const PBFieldFunctionsByType kByType =
    TypeTable(std::make_integer_sequence<int, kKRVx_PBTypeCount>());

}  // namespace

TEST_CASE("The value type walker visits rows in order and stops at a false answer") {
  auto link = KRVx_TSTNLink::message();
  // Strings, messages, bytes and the repeated field take Object (0); bools Bool (1); int32 and
  // enum fields Int32 (2).
  const Visits all = {{1, 0}, {2, 0}, {3, 2}, {4, 0},  {5, 0}, {6, 0},
                      {7, 1}, {8, 1}, {9, 2}, {10, 2}, {11, 0}};
  Recorder every;
  KRVx_PBApplyFunctionsToMessageFields(kByValueType, *link, &every);
  CHECK(every.visits == all);

  Recorder stopping;
  stopping.stopAt = 7;
  KRVx_PBApplyFunctionsToMessageFields(kByValueType, *link, &stopping);
  // The function for field 7 still records its visit before answering false, so exactly the first
  // seven entries appear and none after.
  CHECK(stopping.visits == Visits(all.begin(), all.begin() + 7));

  Recorder one;
  // Field 10 takes the Int32 slot (2). The call answers true because 10 is not stopAt, which stays
  // 0.
  CHECK(KRVx_PBApplyFunctionsBasedOnField(link->descriptor()->fieldWithNumber(10), kByValueType,
                                          &one));
  CHECK(one.visits == Visits{{10, 2}});
}

TEST_CASE("The strict walker starts anywhere wraps and answers where it stopped") {
  auto link = KRVx_TSTNLink::message();
  struct Case {
    const char* name;
    uint64_t start;
    uint32_t stopAt;
    uint64_t answer;
    std::vector<uint32_t> numbers;
  };
  const Case cases[] = {
      {"from the first row", 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"from the middle round to it", 9, 0, 9, {10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"past the end counts as the first row", 40, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"stops at a false answer", 9, 2, 1, {10, 11, 1, 2}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    Recorder recorder;
    recorder.stopAt = c.stopAt;
    CHECK(KRVx_PBApplyStrictFunctionsToMessageFields(kByType, *link, c.start, &recorder) ==
          c.answer);
    std::vector<uint32_t> numbers;
    for (const auto& [number, entry] : recorder.visits) {
      numbers.push_back(number);
      // The strict table is indexed by type code, so the slot used must equal the field's type.
      CHECK(entry == link->descriptor()->fieldWithNumber(number)->type());
    }
    CHECK(numbers == c.numbers);
  }
}
