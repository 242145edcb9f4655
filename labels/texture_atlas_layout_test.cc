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

TEST_CASE("shelf layout places 100x20, 100x30 and 400x10 in a 512 atlas at the documented spots") {
  auto layout = MakeReffed<TextureAtlasLayoutShelf>(512, 512);
  TextureAtlasRegion a, b, c;
  REQUIRE(layout->AllocateRegion(100, 20, &a));
  REQUIRE(layout->AllocateRegion(100, 30, &b));
  REQUIRE(layout->AllocateRegion(400, 10, &c));
  CHECK((a.x == 0 && a.y == 0 && b.x == 100 && b.y == 0 && c.x == 0 && c.y == 30));
}

TEST_CASE("guillotine layout splits the smallest fitting rectangle and never merges releases") {
  using krvcore::vector::TextureAtlasLayoutGuillotine;
  auto layout = MakeReffed<TextureAtlasLayoutGuillotine>(512, 512);
  TextureAtlasRegion a;
  REQUIRE(layout->AllocateRegion(100, 50, &a));
  CHECK((a.x == 0 && a.y == 0 && a.width == 100 && a.height == 50));
  CHECK(a.t0 == doctest::Approx(1 - 50.0f / 512));
  CHECK(a.t1 == doctest::Approx(1.0f));
  // 462 x 100 < 412 x 50 is false: the strip above keeps the full width.
  const auto& free = layout->free_rectangles();
  REQUIRE(free.size() == 2);
  CHECK((free[0].x == 0 && free[0].y == 50 && free[0].width == 512 && free[0].height == 462));
  CHECK((free[1].x == 100 && free[1].y == 0 && free[1].width == 412 && free[1].height == 50));

  SUBCASE("the smallest rectangle that fits is chosen") {
    TextureAtlasRegion b;
    REQUIRE(layout->AllocateRegion(40, 40, &b));
    CHECK((b.x == 100 && b.y == 0));
  }
  SUBCASE("nothing fits: false and the output untouched") {
    TextureAtlasRegion b;
    b.x = -3;
    CHECK_FALSE(layout->AllocateRegion(513, 1, &b));
    CHECK(b.x == -3);
  }
  SUBCASE("a released region returns unmerged and the layout is not reset") {
    layout->ReleaseRegion(a);
    CHECK(layout->AllocatedRegionsCount() == 0);
    CHECK(layout->free_rectangles().size() == 3);
    TextureAtlasRegion b;
    REQUIRE(layout->AllocateRegion(100, 50, &b));
    CHECK((b.x == 0 && b.y == 0));  // the released rectangle is the smallest that fits
    layout->Clear();
    CHECK(layout->free_rectangles().size() == 1);
  }
}
