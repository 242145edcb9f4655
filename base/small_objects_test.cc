/*
 * Checks null arrays of size zero and three, that setting one slot leaves the others null, and the
 * empty default property set.
 */
#include "base/small_objects.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("Arrays of nulls and write once properties") {
  CHECK(KRVMutableArrayOfNulls(0).empty());
  auto nulls = KRVMutableArrayOfNulls(3);
  REQUIRE(nulls.size() == 3);
  for (const platform::Value& value : nulls) CHECK(value.isNull());
  nulls[1] = platform::Value(7);
  CHECK(nulls[0].isNull());
  CHECK(nulls[2].isNull());

  CHECK(KRVWriteOncePropertiesObject::defaultBehaviorProperties().empty());
}

}  // namespace
