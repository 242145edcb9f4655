/*
 * Tests ReferenceCounted and reffed_ptr through Tracked, which counts its deletions in an int that
 * the test owns. The cases check the starting count, what Unref returns, both reset modes,
 * assignment when the holders alias each other or share one object, and ordering by address. One
 * case also has threads drop holders at the same time and checks that each object is deleted
 * exactly once.
 */
#include "base/reffed_ptr.h"

#include <doctest/doctest.h>

#include <set>
#include <thread>
#include <vector>

namespace krvcore {
namespace base {
namespace {

// Counts deletions so each test can check an object went exactly once.
class Tracked : public ReferenceCounted {
 public:
  // The counter must outlive the object, because the destructor writes through it.
  explicit Tracked(int* deletions) : deletions_(deletions) {}
  // Lets one object hold the only reference to another, so a test can switch a holder to an object
  // kept alive solely by the one being released.
  reffed_ptr<Tracked> child;

 protected:
  // Protected, as the base requires: the only way to delete is Unref.
  ~Tracked() override { ++*deletions_; }

 private:
  int* deletions_;
};

// Used to exercise the converting copy, move and assignment from a reffed_ptr of a derived class.
class Derived : public Tracked {
 public:
  using Tracked::Tracked;
};

TEST_CASE("Counted objects start at one and are deleted once by the last holder") {
  int deletions = 0;
  auto* object = new Tracked(&deletions);
  CHECK(object->ref_count() == 1);
  CHECK(object->RefIsUnique());
  {
    // Adopting takes over the creator's reference, so the count stays at 1.
    reffed_ptr<Tracked> first(object, kAdoptRef);
    CHECK(object->ref_count() == 1);
    reffed_ptr<Tracked> second = first;
    CHECK(object->ref_count() == 2);
    CHECK_FALSE(object->RefIsUnique());
    CHECK(first == second);
  }
  CHECK(deletions == 1);
}

TEST_CASE("Unref reports whether it deleted") {
  int deletions = 0;
  auto* object = new Tracked(&deletions);
  object->Ref();
  CHECK_FALSE(object->Unref());
  CHECK(object->ref_count() == 1);
  CHECK(deletions == 0);
  CHECK(object->Unref());
  CHECK(deletions == 1);
}

TEST_CASE("Reset follows the reference taking mode") {
  int deletions = 0;
  reffed_ptr<Tracked> holder = MakeReffed<Tracked>(&deletions);
  Tracked* p = holder.get();

  SUBCASE("adopting the held object drops the caller's extra reference") {
    p->Ref();
    CHECK(p->ref_count() == 2);
    // Adopting the pointer the holder already has drops the surplus reference, taking the count
    // from 2 to 1.
    holder.reset(p, kAdoptRef);
    CHECK(p->ref_count() == 1);
    CHECK(holder.get() == p);
  }
  SUBCASE("taking a new reference of the held object changes nothing") {
    holder.reset(p, kTakeNewRef);
    CHECK(p->ref_count() == 1);
  }
  SUBCASE("a new object only the old one keeps alive survives the switch") {
    holder->child = MakeReffed<Tracked>(&deletions);
    Tracked* q = holder->child.get();
    // q's count goes to 2 first; releasing the old object deletes it, and its child holder drops q
    // back to 1.
    holder.reset(q, kTakeNewRef);
    CHECK(deletions == 1);  // the old object went, q stayed
    CHECK(holder.get() == q);
    CHECK(q->ref_count() == 1);
  }
  SUBCASE("reset to null releases") {
    holder.reset();
    CHECK(deletions == 1);
    CHECK_FALSE(holder);
  }
  // Each subcase reruns the setup with a fresh holder; only the third leaves q behind, which is
  // why the check below uses at least one.
  holder.reset();
  CHECK(deletions >= 1);
}

TEST_CASE("Assignment keeps counts right for self and shared objects") {
  int deletions = 0;
  reffed_ptr<Tracked> a = MakeReffed<Tracked>(&deletions);
  reffed_ptr<Tracked> b = a;
  CHECK(a->ref_count() == 2);

  SUBCASE("self assignment") {
    auto& alias = a;
    a = alias;
    CHECK(a->ref_count() == 2);
  }
  SUBCASE("assignment between holders of the same object") {
    b = a;
    CHECK(a->ref_count() == 2);
  }
  SUBCASE("assignment from a holder inside the old object") {
    reffed_ptr<Tracked> c = MakeReffed<Tracked>(&deletions);
    c->child = MakeReffed<Tracked>(&deletions);
    // Assign adds a reference to the child before releasing c's old object, whose destruction then
    // drops the child's other reference.
    c = c->child;  // the source lives inside the object being released
    CHECK(deletions == 1);
    CHECK(c->ref_count() == 1);
  }
  SUBCASE("converting assignment and moves") {
    reffed_ptr<Derived> d = MakeReffed<Derived>(&deletions);
    b = d;
    CHECK(d->ref_count() == 2);
    CHECK(a->ref_count() == 1);
    reffed_ptr<Tracked> moved = std::move(b);
    CHECK(d->ref_count() == 2);
    CHECK_FALSE(b);
    // A move into itself (through another name, as it happens in real code) keeps the object.
    reffed_ptr<Tracked>& same = moved;
    // The guard this != &other keeps a self-move from releasing the object it holds.
    moved = std::move(same);
    CHECK(d->ref_count() == 2);
    // a's old object had one reference and is deleted; d's count stays 2 because moved's reference
    // passes to a.
    a = std::move(moved);  // the object a held goes
    CHECK(deletions == 1);
    CHECK(d->ref_count() == 2);
  }
  a.reset();
  b.reset();
}

TEST_CASE("Holders order by address and serve as set keys") {
  int deletions = 0;
  std::vector<reffed_ptr<Tracked>> objects;
  for (int i = 0; i < 5; ++i) objects.push_back(MakeReffed<Tracked>(&deletions));
  // Inserting a holder that is already present adds nothing, so the set stays at five.
  std::set<reffed_ptr<Tracked>> set(objects.begin(), objects.end());
  set.insert(objects[2]);
  CHECK(set.size() == 5);
  const Tracked* previous = nullptr;
  for (const auto& holder : set) {
    // A null previous sorts before any object under std::less, so the first element passes.
    CHECK(std::less<const Tracked*>()(previous, holder.get()));
    previous = holder.get();
  }
  // One reference is in the vector and one is in the set.
  CHECK(objects[0]->ref_count() == 2);
  set.clear();
  objects.clear();
  CHECK(deletions == 5);
}

TEST_CASE("Holders shared across threads delete the object exactly once") {
  int deletions = 0;
  for (int round = 0; round < 20; ++round) {
    reffed_ptr<Tracked> shared = MakeReffed<Tracked>(&deletions);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each thread captures its own copy, and the main holder is dropped while the threads run,
      // so the last Unref can happen on any thread.
      threads.emplace_back([copy = shared] {
        for (int i = 0; i < 1000; ++i) {
          reffed_ptr<Tracked> local = copy;
          local.reset();
        }
      });
    }
    shared.reset();
    for (auto& thread : threads) thread.join();
  }
  CHECK(deletions == 20);
}

}  // namespace
}  // namespace base
}  // namespace krvcore
