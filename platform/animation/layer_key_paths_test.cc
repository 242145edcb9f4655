/*
 * Checks that dotted key paths on a layer reach into parts of compound values. It reads and writes
 * parts of bounds, position and anchor point, and splits the transform into rotation, scale and
 * translation. It also checks that an animation of one part moves only that part. Time is driven
 * by hand, so each advance puts animations at an exact point of their run.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <string>

#include "platform/animation/layer.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"

namespace platform {
namespace {

// Packs doubles into an array Value, the form the checks compare compound values in, such as
// Numbers({1, 2, 30, 40}) for Rect(1, 2, 30, 40).
Value Numbers(std::initializer_list<double> numbers) {
  Value::Array array;
  for (double n : numbers) array.push_back(Value(n));
  return Value(std::move(array));
}

TEST_CASE("layer key paths read and write parts of compound values") {
  auto layer = Layer::create();
  layer->setBounds(Rect(1, 2, 30, 40));
  layer->setPosition({5, 6});
  struct Case {
    const char* path;
    Value read;
    Value write;
    // The value read back through the `whole` key, to show the write changed only its part.
    Value wholeAfter;  // the compound value after the write
    const char* whole;
  };
  const Case cases[] = {
      {"bounds.origin", Numbers({1, 2}), Numbers({7, 8}), Numbers({7, 8, 30, 40}), "bounds"},
      {"bounds.size", Numbers({30, 40}), Numbers({3, 4}), Numbers({1, 2, 3, 4}), "bounds"},
      {"bounds.origin.y", Value(2.0), Value(9.0), Numbers({1, 9, 30, 40}), "bounds"},
      {"bounds.size.width", Value(30.0), Value(0.5), Numbers({1, 2, 0.5, 40}), "bounds"},
      {"position.x", Value(5.0), Value(-1.0), Numbers({-1, 6}), "position"},
      {"anchorPoint.y", Value(0.5), Value(1.0), Numbers({0.5, 1}), "anchorPoint"},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.path));
    // Each case starts from the same values. Without this reset, "bounds.size" would read after
    // "bounds.origin" wrote 7 and 8, and {1, 2, 3, 4} would not match.
    layer->setBounds(Rect(1, 2, 30, 40));
    layer->setPosition({5, 6});
    layer->setAnchorPoint({0.5, 0.5});
    CHECK(layer->valueForKey(c.path) == c.read);
    layer->setValue(c.path, c.write);
    CHECK(layer->valueForKey(c.whole) == c.wholeAfter);
  }
  // A dotted key that names no part is a key of its own.
  layer->setValue("custom.thing", Value(3));
  CHECK(layer->valueForKey("custom.thing") == Value(3));
  // Position has only x and y parts, so "position.z" reads as null.
  CHECK(layer->valueForKey("position.z").isNull());
}

TEST_CASE("layer transform comes apart into rotation, scale and translation") {
  auto layer = Layer::create();
  CHECK(layer->transform().isIdentity());
  // A quarter turn, then x scaled by 2, then a move of 7 down y, all set through parts of the one
  // transform.
  layer->setValue("transform.rotation.z", Value(M_PI / 2));
  layer->setValue("transform.scale.x", Value(2.0));
  layer->setValue("transform.translation.y", Value(7.0));
  const AffineTransform t = layer->transform();
  // x goes to y doubled; y goes to -x; then the translation.
  const Point p = t.apply({1, 0});
  // (1, 0) scales to (2, 0), turns to (0, 2) and moves to (0, 9).
  CHECK(p.x == doctest::Approx(0).epsilon(1e-9));
  CHECK(p.y == doctest::Approx(9));
  const Point q = t.apply({0, 1});
  // (0, 1) keeps its length, turns to (-1, 0) and moves to (-1, 7).
  CHECK(q.x == doctest::Approx(-1));
  CHECK(q.y == doctest::Approx(7));
  // "transform.rotation" with no axis reads the same angle as "transform.rotation.z".
  CHECK(layer->valueForKey("transform.rotation").doubleValue() == doctest::Approx(M_PI / 2));
  CHECK(layer->valueForKey("transform.scale.x").doubleValue() == doctest::Approx(2));
  CHECK(layer->valueForKey("transform.scale.y").doubleValue() == doctest::Approx(1));
  CHECK(layer->valueForKey("transform.translation") == Numbers({0, 7}));
  // One number for the whole scale sets x and y alike; the rotation set earlier survives it.
  layer->setValue("transform.scale", Value(3.0));
  CHECK(layer->valueForKey("transform.scale.y").doubleValue() == doctest::Approx(3));
  CHECK(layer->valueForKey("transform.rotation.z").doubleValue() == doctest::Approx(M_PI / 2));
  // A mirror (negative determinant) keeps its sign in the y scale.
  layer->setTransform(AffineTransform::scaling(2, -3));
  // scaling(2, -3) has determinant -6, and the minus sign shows up in the y scale, not the x.
  CHECK(layer->valueForKey("transform.scale.y").doubleValue() == doctest::Approx(-3));
}

TEST_CASE("layer animations of key paths run the part") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto root = Layer::create();
  auto layer = Layer::create();
  root->addSublayer(layer);
  {
    // With actions off, the starting bounds are set without an animation of their own, so each
    // subcase starts from a still layer.
    TransactionScope still;
    Transaction::setDisableActions(true);
    layer->setBounds(Rect(0, 0, 10, 10));
  }
  RunLoop::main()->runUntilIdle();

  SUBCASE("an implicit change of a part animates that part only") {
    {
      TransactionScope transaction;
      Transaction::setAnimationDuration(1);
      layer->setValue("bounds.size.width", Value(30.0));
    }
    // The model takes the new width at once; only the presentation moves toward it.
    CHECK(layer->bounds() == Rect(0, 0, 30, 10));
    REQUIRE(layer->animationForKey("bounds.size.width"));
    time.advanceMillis(500);
    // Half of the one-second run goes from 10 to 30: 10 + 0.5 × 20 = 20.
    CHECK(layer->presentationLayer()->bounds().size.width == doctest::Approx(20));
    // The height is outside the animated part, so it stays at 10 throughout.
    CHECK(layer->presentationLayer()->bounds().size.height == 10);
  }
  SUBCASE("a rotation animation turns through the angle, not through the matrix") {
    auto spin = BasicAnimation::withKeyPath("transform.rotation.z");
    spin->setFromValue(Value(0.0));
    spin->setToValue(Value(M_PI));
    spin->setDuration(1);
    layer->addAnimation(spin, "spin");
    time.advanceMillis(500);
    const AffineTransform half = layer->presentationLayer()->transform();
    // A quarter turn: not the zero matrix half-way between identity and a half turn.
    CHECK(half.a == doctest::Approx(0).epsilon(1e-9));
    // At half time the angle is π/2, so a = cos = 0 and b = sin = 1. Averaging the identity and
    // half-turn matrices would give a = (1 − 1) / 2 = 0 and b = 0, so b tells the two apart.
    CHECK(half.b == doctest::Approx(1));
    // An explicit animation leaves the model transform where it was.
    CHECK(layer->transform().isIdentity());
  }
}

}  // namespace
}  // namespace platform
