/*
 * Checks that KRVx_TVCSOrderSubviews swaps two out-of-order siblings and leaves in-order or
 * foreign views alone.
 */
#include "base/stackshot/order_subviews.h"

#include <doctest/doctest.h>

#include <memory>
#include <vector>

namespace {

using platform::View;

TEST_CASE("Ordering subviews puts the first view below the second") {
  auto parent = View::create({0, 0, 100, 100});
  auto a = View::create();
  auto b = View::create();
  auto c = View::create();
  auto d = View::create();
  for (const auto& view : {a, b, c, d}) parent->addSubview(view);

  // d is at 3 and b at 1: d moves to 1 (a, d, b, c), then b moves to 3 (a, d, c, b).
  KRVx_TVCSOrderSubviews(d, b);
  CHECK(parent->subviews() == std::vector<std::shared_ptr<View>>{a, d, c, b});
  // The layers follow the views.
  CHECK(parent->layer()->sublayers().at(1) == d->layer());

  // Already in order, or a view elsewhere: no change.
  KRVx_TVCSOrderSubviews(a, b);
  KRVx_TVCSOrderSubviews(c, View::create());
  // A fresh view has no superview, so the call returns at once.
  KRVx_TVCSOrderSubviews(View::create(), a);
  CHECK(parent->subviews() == std::vector<std::shared_ptr<View>>{a, d, c, b});
}

}  // namespace
