#include "labels/texture_atlas_layout.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

namespace atlas_layout_cases {

namespace {

using krvcore::base::reffed_ptr;
using krvcore::vector::TextureAtlasLayout;
using krvcore::vector::TextureAtlasLayoutGuillotine;

enum class Kind { kShelf, kGuillotine };

reffed_ptr<TextureAtlasLayout> MakeLayout(Kind kind, int width, int height) {
  if (kind == Kind::kShelf) return MakeReffed<TextureAtlasLayoutShelf>(width, height);
  return MakeReffed<TextureAtlasLayoutGuillotine>(width, height);
}

struct Size {
  int width;
  int height;
};

// Pixels shared by two regions; zero-sized regions share none.
int64_t SharedArea(const TextureAtlasRegion& a, const TextureAtlasRegion& b) {
  const int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) -
                    std::max<int64_t>(a.x, b.x);
  const int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) -
                    std::max<int64_t>(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

bool Inside(const TextureAtlasRegion& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && int64_t{r.x} + r.width <= width &&
         int64_t{r.y} + r.height <= height;
}

std::string Describe(const TextureAtlasRegion& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

std::string KindName(Kind kind) { return kind == Kind::kShelf ? "shelf" : "guillotine"; }

bool SameFreeRectangles(const TextureAtlasLayout& a, const TextureAtlasLayout& b) {
  const auto* ga = dynamic_cast<const TextureAtlasLayoutGuillotine*>(&a);
  const auto* gb = dynamic_cast<const TextureAtlasLayoutGuillotine*>(&b);
  if (!ga || !gb) return ga == gb;
  const auto& fa = ga->free_rectangles();
  const auto& fb = gb->free_rectangles();
  return std::equal(fa.begin(), fa.end(), fb.begin(), fb.end(),
                    [](const auto& x, const auto& y) { return x.SamePlace(y); });
}

}  // namespace

TEST_CASE("atlas layouts refuse negative sizes and sizes whose end overflows, changing nothing") {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Case {
    Kind kind;
    Size atlas;
    std::vector<Size> before;  // allocated first, in order
    int released;              // index into `before` released afterwards, or -1
    Size request;
  };
  const Case cases[] = {
      // Negative sizes, on a shelf and against a released region.
      {Kind::kShelf, {512, 512}, {{100, 20}}, -1, {-50, 10}},
      {Kind::kShelf, {512, 512}, {{100, 20}}, -1, {10, -1}},
      {Kind::kShelf, {512, 512}, {{100, 20}}, -1, {kMin, kMin}},
      {Kind::kShelf, {512, 512}, {{100, 20}, {50, 50}, {10, 10}}, 1, {-5, 10}},
      // Ends that wrap: beside a region, on a shelf at y 60, on a new shelf above it.
      {Kind::kShelf, {512, 512}, {{10, 10}}, -1, {kMax, 1}},
      {Kind::kShelf, {512, 100}, {{500, 60}, {100, 10}}, -1, {10, kMax}},
      {Kind::kShelf, {512, 100}, {{500, 60}, {100, 10}}, -1, {500, kMax - 30}},
      // Negative sizes on a whole, a split and a released rectangle; far too large.
      {Kind::kGuillotine, {64, 64}, {}, -1, {-5, 10}},
      {Kind::kGuillotine, {64, 64}, {{20, 30}}, -1, {10, -5}},
      {Kind::kGuillotine, {64, 64}, {{20, 30}, {10, 10}}, 0, {kMin, 1}},
      {Kind::kGuillotine, {64, 64}, {{10, 10}}, -1, {kMax, kMax}},
  };
  for (const Case& c : cases) {
    const std::string kind = KindName(c.kind);
    CAPTURE(kind);
    CAPTURE(c.before.size());
    CAPTURE(c.request.width);
    CAPTURE(c.request.height);
    // Two layouts with the same history; only one of them is asked the impossible request.
    auto asked = MakeLayout(c.kind, c.atlas.width, c.atlas.height);
    auto twin = MakeLayout(c.kind, c.atlas.width, c.atlas.height);
    for (const auto& layout : {asked, twin}) {
      std::vector<TextureAtlasRegion> regions(c.before.size());
      for (size_t i = 0; i < c.before.size(); ++i) {
        REQUIRE(layout->AllocateRegion(c.before[i].width, c.before[i].height, &regions[i]));
      }
      if (c.released >= 0) layout->ReleaseRegion(regions[static_cast<size_t>(c.released)]);
    }
    TextureAtlasRegion out;
    out.x = 7;
    out.s0 = 0.25f;
    CHECK_FALSE(asked->AllocateRegion(c.request.width, c.request.height, &out));
    CHECK((out.x == 7 && out.y == 0 && out.width == 0 && out.height == 0 && out.s0 == 0.25f));
    CHECK(asked->AllocatedRegionsCount() == twin->AllocatedRegionsCount());
    CHECK(SameFreeRectangles(*asked, *twin));
    // The next requests land exactly where they would have without the refused one.
    for (const Size next : {Size{30, 30}, Size{5, 40}, Size{50, 5}}) {
      TextureAtlasRegion a, b;
      CHECK(asked->AllocateRegion(next.width, next.height, &a) ==
            twin->AllocateRegion(next.width, next.height, &b));
      CHECK(Describe(a) == Describe(b));
    }
  }
}

TEST_CASE("zero-sized requests are placed without taking room") {
  struct Case {
    Kind kind;
    Size request;
    TextureAtlasRegion placed;
  };
  // After a 100 x 20 region: the shelf places at its cursor, the guillotine at the corner of the
  // smallest free rectangle, which it keeps whole.
  const Case cases[] = {
      {Kind::kShelf, {0, 10}, {100, 0, 0, 10}},
      {Kind::kShelf, {0, 0}, {100, 0, 0, 0}},
      {Kind::kGuillotine, {0, 10}, {100, 0, 0, 10}},
      {Kind::kGuillotine, {10, 0}, {100, 0, 10, 0}},
  };
  for (const Case& c : cases) {
    const std::string kind = KindName(c.kind);
    CAPTURE(kind);
    CAPTURE(c.request.width);
    CAPTURE(c.request.height);
    auto layout = MakeLayout(c.kind, 512, 512);
    TextureAtlasRegion first, zero, next;
    REQUIRE(layout->AllocateRegion(100, 20, &first));
    REQUIRE(layout->AllocateRegion(c.request.width, c.request.height, &zero));
    CHECK(Describe(zero) == Describe(c.placed));
    REQUIRE(layout->AllocateRegion(412, 20, &next));
    CHECK((next.x == 100 && next.y == 0));
  }
}

// Plays a seeded run of requests (mostly sizes that fit, with negative, oversized and wrapping
// sizes mixed in) and releases on a fresh layout. Answers the first fault seen, or nothing: a
// region handed out outside the atlas, of another size or on a held region, a refusal that wrote
// its output, a wrong count, or a free rectangle of the guillotine outside or on a held region.
std::string FirstFaultOfRandomRun(Kind kind, Size atlas, int* placed) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  auto layout = MakeLayout(kind, atlas.width, atlas.height);
  std::mt19937 random(85);  // fixed seed: the same run every time
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const auto dimension = [&](int side) {
    switch (below(10)) {
      case 0:
        return -1 - below(side);
      case 1:
        return kMax - below(side);
      case 2:
        return kMin + below(side);
      case 3:
        return side + below(side);
      default:
        return below(side / 4 + 1);
    }
  };
  std::vector<TextureAtlasRegion> held;
  for (int step = 0; step < 3000; ++step) {
    const std::string at = "step " + std::to_string(step) + ": ";
    if (!held.empty() && below(3) == 0) {
      const size_t i = static_cast<size_t>(below(static_cast<int>(held.size())));
      layout->ReleaseRegion(held[i]);
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      const int w = dimension(atlas.width);
      const int h = dimension(atlas.height);
      TextureAtlasRegion out;
      out.x = -99;
      if (!layout->AllocateRegion(w, h, &out)) {
        if (out.x != -99) return at + "a refused request wrote " + Describe(out);
      } else {
        ++*placed;
        if (out.width != w || out.height != h)
          return at + "asked for another size " + Describe(out);
        if (!Inside(out, atlas.width, atlas.height)) return at + "outside: " + Describe(out);
        for (const auto& other : held) {
          if (SharedArea(out, other) > 0) {
            return at + Describe(out) + " lies on " + Describe(other);
          }
        }
        held.push_back(out);
      }
    }
    if (layout->AllocatedRegionsCount() != held.size()) return at + "wrong count";
    if (const auto* g = dynamic_cast<const TextureAtlasLayoutGuillotine*>(layout.get())) {
      for (const auto& free : g->free_rectangles()) {
        if (!Inside(free, atlas.width, atlas.height)) return at + "free outside: " + Describe(free);
        for (const auto& other : held) {
          if (SharedArea(free, other) > 0) {
            return at + "free " + Describe(free) + " lies on " + Describe(other);
          }
        }
      }
    }
  }
  return "";
}

TEST_CASE("a random run of requests and releases never hands out overlapping or outside regions") {
  struct Case {
    Kind kind;
    Size atlas;
  };
  for (const Case c : {Case{Kind::kShelf, {512, 512}}, Case{Kind::kShelf, {64, 300}},
                       Case{Kind::kGuillotine, {512, 512}}, Case{Kind::kGuillotine, {300, 64}}}) {
    const std::string kind = KindName(c.kind);
    CAPTURE(kind);
    CAPTURE(c.atlas.width);
    CAPTURE(c.atlas.height);
    int placed = 0;
    const std::string fault = FirstFaultOfRandomRun(c.kind, c.atlas, &placed);
    CHECK(fault == "");
    // A clean run really packed the atlas rather than refusing everything.
    if (fault.empty()) CHECK(placed > 500);
  }
}

}  // namespace atlas_layout_cases
