/*
 * Checks that AssociatedValues keeps each view's values apart by key and view, hands them back by
 * type, and destroys a value when it is replaced, cleared or its view is swept out. Watched counts
 * destructions, so each step's expected count shows which values are gone.
 */
#include "platform/ui/associated_values.h"

#include <doctest/doctest.h>

#include <string>

#include "platform/ui/view.h"

namespace platform {
namespace {

// Bumps the shared counter on destruction, so the test sees exactly when the table let go of a
// value.
struct Watched {
  explicit Watched(int* destroyed) : destroyed(destroyed) {}
  ~Watched() { ++*destroyed; }
  int* destroyed;
};

TEST_CASE("Associated values live on their view under their key until replaced, cleared or the "
          "view goes") {
  int destroyed = 0;
  auto a = View::create(), b = View::create();
  AssociatedValues::set(*a, "level", 2.5);
  AssociatedValues::set(*a, "owner", std::make_shared<Watched>(&destroyed));
  CHECK(std::any_cast<double>(AssociatedValues::get(*a, "level")) == 2.5);
  CHECK_FALSE(AssociatedValues::get(*b, "level").has_value());
  CHECK(AssociatedValues::getObject<Watched>(*a, "owner"));
  // The stored std::any holds a shared_ptr<Watched>, so the cast to shared_ptr<std::string> fails
  // and null comes back.
  CHECK_FALSE(AssociatedValues::getObject<std::string>(*a, "owner"));

  AssociatedValues::set(*a, "owner", std::make_shared<Watched>(&destroyed));
  // Replacing the value destroys the first Watched once the new one is in place.
  CHECK(destroyed == 1);
  AssociatedValues::set(*a, "owner", std::any());
  CHECK(destroyed == 2);
  CHECK_FALSE(AssociatedValues::get(*a, "owner").has_value());

  AssociatedValues::set(*b, "owner", std::make_shared<Watched>(&destroyed));
  // The dead view's entry stays in the table until the next set sweeps out expired views; get does
  // not sweep.
  b.reset();
  // A view made after another went never sees the old one's values.
  auto c = View::create();
  CHECK_FALSE(AssociatedValues::get(*c, "owner").has_value());
  AssociatedValues::set(*c, "level", 1.0);
  // The set on c runs the sweep, which erases b's entry and destroys its Watched, bringing the
  // count to 3.
  CHECK(destroyed == 3);
}

}  // namespace
}  // namespace platform
