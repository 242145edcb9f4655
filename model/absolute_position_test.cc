// Absolute label positions: equality and their text.

#include "model/absolute_position.h"

#include <doctest/doctest.h>

#include <limits>

using krvcore::model::AbsolutePosition;

TEST_CASE("An absolute position prints its rotation and bound only when present") {
  AbsolutePosition plain;
  plain.position = {10, 20};
  // Rotation and bound rotation keep their default 1.0, so neither is printed.
  CHECK(plain.StringValue() == "position: (10, 20)");

  AbsolutePosition rotated = plain;
  rotated.rotation = 45;
  CHECK(rotated.StringValue() == "position: (10, 20) rotation: 45.000000");

  AbsolutePosition bounded = plain;
  bounded.bound_center = {1, 2};
  // A bound rotation other than 1.0 makes the bound print; %f gives six decimals.
  bounded.bound_rotation = 0;
  bounded.bound_height = 3;
  bounded.bound_width = 4;
  CHECK(bounded.StringValue() ==
        "position: (10, 20) bound: (ctr: (1, 2), rot: 0.000000, hgt: 3.000000 wdt: 4.000000)");
}

TEST_CASE("Absolute positions compare every field as floats") {
  AbsolutePosition base;
  base.position = {1, 2};
  // Copies base and applies one edit, so each entry below differs from base in exactly one field.
  auto changed = [&](auto change) {
    AbsolutePosition other = base;
    change(other);
    return other;
  };
  CHECK(base == changed([](AbsolutePosition&) {}));
  const AbsolutePosition different[] = {
      changed([](AbsolutePosition& p) { p.position.y = 3; }),
      changed([](AbsolutePosition& p) { p.rotation = 2; }),
      changed([](AbsolutePosition& p) { p.bound_center.x = 9; }),
      changed([](AbsolutePosition& p) { p.bound_rotation = 0; }),
      changed([](AbsolutePosition& p) { p.bound_height = 2; }),
      changed([](AbsolutePosition& p) { p.bound_width = 2; }),
  };
  for (const auto& other : different) {
    CHECK(base != other);
  }
  AbsolutePosition nan = base;
  nan.rotation = std::numeric_limits<float>::quiet_NaN();
  // NaN compares unequal even to itself, so a position holding one is never equal.
  CHECK(nan != nan);
}
