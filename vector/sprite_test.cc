/*
 * Checks that SpriteOrdering sorts by its three-member tuple, then priority, then name, and that a
 * Sprite compares by the ordering it holds. It also checks that a std::set using sprite_compare
 * puts ordered sprites first, keeps distinct unordered ones and rejects a sprite whose ordering
 * equals one already held. Sprites are built through SpriteWith, which fixes every constructor
 * argument except the ordering. A last case reads the defaults of Sprite and the fields of
 * GroundPlaneSprite.
 */
#include "vector/sprite.h"

#include <doctest/doctest.h>

#include <set>

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::Sprite;
using krvcore::vector::sprite_compare;
using krvcore::vector::SpriteOrdering;

namespace {

// Only the ordering varies: the other arguments are a null pointer, a zero offset, a zero position
// and not flipped, so the comparisons below depend on the ordering alone.
reffed_ptr<Sprite> SpriteWith(reffed_ptr<SpriteOrdering> ordering) {
  return MakeReffed<Sprite>(nullptr, krvcore::math::Vector2f{}, krvcore::model::Point2D{}, false,
                            std::move(ordering));
}

}  // namespace

TEST_CASE("Sprite ordering compares tuple, then priority, then name") {
  struct Case {
    const char* label;
    SpriteOrdering::Order a_order;
    int32_t a_priority;
    const char* a_name;
    SpriteOrdering::Order b_order;
    int32_t b_priority;
    const char* b_name;
    // a_first and b_first hold the expected results of a < b and b < a; both false means the two
    // compare equivalent, as in the last row.
    bool a_first;
    bool b_first;
  };
  // The third tuple member is unsigned, so 0xFFFFFFFF sorts after 1, while the signed first member
  // puts -1 before 1. Priority decides only when the tuples are equal, so priority 9 still comes
  // first in the tuple row.
  const Case cases[] = {
      {"first member signed", {-1, 0, 0}, 0, "", {1, 0, 0}, 0, "", true, false},
      {"second member signed", {0, -5, 0}, 0, "", {0, 3, 0}, 0, "", true, false},
      {"third member unsigned", {0, 0, 0xFFFFFFFFu}, 0, "", {0, 0, 1}, 0, "", false, true},
      {"tuple before priority", {0, 0, 1}, 9, "", {0, 0, 2}, -9, "", true, false},
      {"lower priority first", {0, 0, 0}, -2, "z", {0, 0, 0}, 1, "a", true, false},
      {"names byte-wise", {0, 0, 0}, 0, "b", {0, 0, 0}, 0, "a", false, true},
      {"bytes above 0x7f after ASCII", {0, 0, 0}, 0, "\xC3\xA9", {0, 0, 0}, 0, "z", false, true},
      {"shorter first on a common prefix", {0, 0, 0}, 0, "ab", {0, 0, 0}, 0, "abc", true, false},
      {"equal", {4, 5, 6}, 7, "same", {4, 5, 6}, 7, "same", false, false},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    auto a = MakeReffed<SpriteOrdering>(c.a_order, c.a_priority, c.a_name);
    auto b = MakeReffed<SpriteOrdering>(c.b_order, c.b_priority, c.b_name);
    CHECK((*a < *b) == c.a_first);
    CHECK((*b < *a) == c.b_first);
    // Sprites carry their ordering's order.
    CHECK((*SpriteWith(a) < *SpriteWith(b)) == c.a_first);
  }
}

TEST_CASE("Sprite sets keep ordered sprites first and drop equal ones") {
  // Orderings that differ only in the third tuple member, with equal priority and name, so 3 sorts
  // before 7 and two orderings of 7 are equivalent.
  auto ordering = [](uint32_t third) {
    return MakeReffed<SpriteOrdering>(SpriteOrdering::Order{0, 0, third}, 0, "n");
  };
  auto late = SpriteWith(ordering(7));
  auto early = SpriteWith(ordering(3));
  auto unordered_a = SpriteWith(nullptr);
  auto unordered_b = SpriteWith(nullptr);
  auto twin_of_late = SpriteWith(ordering(7));

  std::set<reffed_ptr<Sprite>, sprite_compare> set;
  for (const auto& sprite : {unordered_a, late, unordered_b, early}) set.insert(sprite);
  // twin_of_late is a separate sprite whose ordering equals late's, yet the set rejects it just as
  // it rejects late itself; four sprites remain.
  CHECK_FALSE(set.insert(twin_of_late).second);
  CHECK_FALSE(set.insert(late).second);
  REQUIRE(set.size() == 4);
  auto it = set.begin();
  // Ordered sprites come first, by ordering: third member 3 before 7.
  CHECK(*it++ == early);
  CHECK(*it++ == late);
  // Two sprites without ordering are distinct, after every ordered one.
  CHECK(((*it == unordered_a && *std::next(it) == unordered_b) ||
         (*it == unordered_b && *std::next(it) == unordered_a)));
  // A plain Sprite reports a bearing of 0; GroundPlaneSprite below takes its bearing as its last
  // constructor argument.
  CHECK(unordered_a->bearing_angle_radian() == 0);
}

TEST_CASE("Sprite fields") {
  auto sprite = SpriteWith(nullptr);
  // Defaults of a freshly built sprite: full alpha, version 0 and no ordering.
  CHECK(sprite->alpha() == 1.0f);
  CHECK(sprite->version() == 0);
  CHECK(sprite->ordering() == nullptr);
  auto ground = MakeReffed<krvcore::vector::GroundPlaneSprite>(
      nullptr, krvcore::math::Vector2f{2, 3}, krvcore::model::Point2D{5, 6}, true, nullptr, 1.25f);
  CHECK(ground->bearing_angle_radian() == 1.25f);
  CHECK(ground->flipped());
  CHECK(ground->offset() == krvcore::math::Vector2f{2, 3});
  CHECK(ground->position() == krvcore::model::Point2D{5, 6});
}
