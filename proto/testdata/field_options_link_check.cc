// Built alone with one catalogue message (see proto/CMakeLists.txt): nothing here names the
// field options class, yet a packed field still answers its options.

#include <doctest/doctest.h>

#include "proto/messages/directions_polyline.pb.h"

TEST_CASE("Field options parse in a program that never names their class") {
  const KRVx_PBDescriptor* polyline = KRVx_TVRRDCompactPolyline::descriptor();
  const KRVx_PBFieldDescriptor* latitudes = polyline->fieldWithNumber(1);
  REQUIRE(latitudes != nullptr);
  CHECK(latitudes->isPackable());
  CHECK(latitudes->fieldOptions() != nullptr);
}
