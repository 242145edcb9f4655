#include "labels/texture_atlas_layout.h"

#include <doctest/doctest.h>

using krvcore::base::MakeReffed;
using krvcore::vector::TextureAtlasLayoutShelf;
using krvcore::vector::TextureAtlasRegion;

TEST_CASE("shelf layout fills rows, reuses released regions and starts over when empty") {
  auto layout = MakeReffed<TextureAtlasLayoutShelf>(64, 32);
  TextureAtlasRegion a, b, c, d;
  REQUIRE(layout->AllocateRegion(40, 10, &a));
  REQUIRE(layout->AllocateRegion(20, 16, &b));
  CHECK((a.x == 0 && a.y == 0 && b.x == 40 && b.y == 0));
  // No room on the first shelf: a new shelf above the tallest region of the first.
  REQUIRE(layout->AllocateRegion(10, 8, &c));
  CHECK((c.x == 0 && c.y == 16));
  CHECK(c.t0 == doctest::Approx(1 - 24.0f / 32));
  CHECK(c.s1 == doctest::Approx(10.0f / 64));
  // Too tall for what is left, nothing changes.
  TextureAtlasRegion untouched;
  untouched.x = -7;
  CHECK_FALSE(layout->AllocateRegion(10, 20, &untouched));
  CHECK(untouched.x == -7);

  SUBCASE("an exact fit is reused, a region matching one side only is not") {
    layout->ReleaseRegion(b);
    REQUIRE(layout->AllocateRegion(20, 8, &d));
    CHECK_FALSE((d.x == 40 && d.y == 0));
    TextureAtlasRegion e;
    REQUIRE(layout->AllocateRegion(20, 16, &e));
    CHECK((e.x == 40 && e.y == 0));
  }
  SUBCASE("releasing the last region clears the shelves") {
    for (const auto& r : {a, b, c}) layout->ReleaseRegion(r);
    layout->ReleaseRegion(c);  // no longer allocated: ignored
    CHECK(layout->AllocatedRegionsCount() == 0);
    REQUIRE(layout->AllocateRegion(64, 32, &d));
    CHECK((d.x == 0 && d.y == 0));
  }
}
