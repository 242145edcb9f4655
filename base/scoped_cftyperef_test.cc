#include "base/scoped_cftyperef.h"

#include <doctest/doctest.h>

#include <utility>

namespace {

using krvcore::base::kAdoptRef;
using krvcore::base::kTakeNewRef;

// A counted handle that records its retains and how often it was freed.
struct Counted {
  int retains = 1;
  int frees = 0;
};

struct CountedTraits {
  static void Retain(Counted* handle) { ++handle->retains; }
  static void Release(Counted* handle) {
    CHECK(handle->retains > 0);
    if (--handle->retains == 0) ++handle->frees;
  }
};

using Holder = krvcore::base::scoped_cftyperef<Counted*, CountedTraits>;

TEST_CASE("Counted handle holders adopt retain and release") {
  Counted a;
  SUBCASE("adopt then destroy frees once") {
    {
      Holder held(&a);
      CHECK(a.retains == 1);
      CHECK(held.get() == &a);
    }
    CHECK(a.retains == 0);
    CHECK(a.frees == 1);
  }
  SUBCASE("construction taking a new retain") {
    {
      Holder held(&a, kTakeNewRef);
      CHECK(a.retains == 2);
    }
    CHECK(a.retains == 1);
  }
  SUBCASE("reset with the held handle") {
    {
      Holder held(&a);
      // The caller's own retain, handed back by the adopting reset: the surplus goes at once.
      CountedTraits::Retain(&a);
      held.reset(&a);
      CHECK(a.retains == 1);
      held.reset(&a, kTakeNewRef);
      CHECK(a.retains == 1);
      CountedTraits::Retain(&a);
      held.reset(&a, kAdoptRef);
      CHECK(a.retains == 1);
      CHECK(a.frees == 0);
    }
    CHECK(a.frees == 1);
  }
  SUBCASE("reset to another handle kept alive only by the old one") {
    Counted b;
    Holder held(&a);
    // b's one retain belongs to a (say, an image owned by a context); taking a new retain
    // must come before a is released.
    held.reset(&b, kTakeNewRef);
    CountedTraits::Release(&b);
    CHECK(b.retains == 1);
    CHECK(b.frees == 0);
    CHECK(a.frees == 1);
    held.reset();
    CHECK(b.frees == 1);
    CHECK_FALSE(held);
    held.reset();  // empty stays empty
    CHECK(held.get() == nullptr);
  }
}

TEST_CASE("Counted handle holders copy move swap and release") {
  Counted a;
  Counted b;
  {
    Holder first(&a);
    Holder copy(first);
    CHECK(a.retains == 2);
    CHECK(copy == first);
    copy = first;  // same handle: nothing changes
    Holder& same = copy;
    copy = same;
    CHECK(a.retains == 2);

    Holder moved(std::move(copy));
    CHECK(a.retains == 2);
    CHECK_FALSE(copy);

    moved = std::move(first);  // both held a: one retain goes
    CHECK(a.retains == 1);
    CHECK_FALSE(first);

    Holder other(&b);
    other.swap(moved);
    CHECK(other.get() == &a);
    CHECK(moved.get() == &b);
    CHECK(a.retains == 1);
    CHECK(b.retains == 1);

    moved = other;  // copy assignment: a retained, b released
    CHECK(a.retains == 2);
    CHECK(b.frees == 1);

    Counted* given = other.release();
    CHECK(given == &a);
    CHECK(a.retains == 2);
    CountedTraits::Release(given);
  }
  CHECK(a.retains == 0);
  CHECK(a.frees == 1);
  CHECK(b.frees == 1);
}

}  // namespace
