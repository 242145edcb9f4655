/*
 * Checks KRVDelegateForward with a primary test protocol and a secondary one. Each protocol lists
 * its selectors and uses KRV_DELEGATE_IMPLEMENTS to report which of them a delegate class
 * overrides. The delegate classes cover full, partial and indirect overrides, an overloaded name,
 * an unrelated class and one that releases itself mid-call. The cases read respondsToSelector and
 * send to confirm three things: only overridden methods on a live delegate are reached, every
 * other send answers zero, and the forwarder owns the delegate only for the length of a call.
 */
#include "mapview/delegate_forward.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A primary protocol with methods of every kind of result, and an overloaded name.
class KRVTestDelegate {
 public:
  virtual ~KRVTestDelegate() = default;
  virtual void didTap(int) {}
  virtual bool shouldSelect(int) { return true; }
  virtual double heightFor(int) { return 1; }
  virtual std::shared_ptr<std::string> titleFor(int) { return std::make_shared<std::string>("?"); }
  virtual void didMove(int) {}
  virtual void didMove(int, int) {}

  static constexpr auto kDidTap = KRVDelegateMethod(0, &KRVTestDelegate::didTap);
  static constexpr auto kShouldSelect = KRVDelegateMethod(1, &KRVTestDelegate::shouldSelect);
  static constexpr auto kHeightFor = KRVDelegateMethod(2, &KRVTestDelegate::heightFor);
  static constexpr auto kTitleFor = KRVDelegateMethod(3, &KRVTestDelegate::titleFor);
  // didMove is overloaded, so explicit template arguments choose which member pointer the selector
  // takes: one int here at index 4, two ints for kDidMoveBy at index 5.
  static constexpr auto kDidMove =
      KRVDelegateMethod<KRVTestDelegate, void, int>(4, &KRVTestDelegate::didMove);
  static constexpr auto kDidMoveBy =
      KRVDelegateMethod<KRVTestDelegate, void, int, int>(5, &KRVTestDelegate::didMove);

  // Sets one bit per selector index, each only when D overrides that method; both didMove
  // selectors test the same name against their own signatures.
  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet()
        .with(kDidTap, KRV_DELEGATE_IMPLEMENTS(D, kDidTap, didTap))
        .with(kShouldSelect, KRV_DELEGATE_IMPLEMENTS(D, kShouldSelect, shouldSelect))
        .with(kHeightFor, KRV_DELEGATE_IMPLEMENTS(D, kHeightFor, heightFor))
        .with(kTitleFor, KRV_DELEGATE_IMPLEMENTS(D, kTitleFor, titleFor))
        .with(kDidMove, KRV_DELEGATE_IMPLEMENTS(D, kDidMove, didMove))
        .with(kDidMoveBy, KRV_DELEGATE_IMPLEMENTS(D, kDidMoveBy, didMove));
  }
};

// A secondary protocol.
class KRVTestExtraDelegate {
 public:
  virtual ~KRVTestExtraDelegate() = default;
  virtual bool didTapPOI(const std::string&) { return false; }

  static constexpr auto kDidTapPOI = KRVDelegateMethod(0, &KRVTestExtraDelegate::didTapPOI);

  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet().with(kDidTapPOI,
                                       KRV_DELEGATE_IMPLEMENTS(D, kDidTapPOI, didTapPOI));
  }
};

using Forward = KRVDelegateForward<KRVTestDelegate, KRVTestExtraDelegate>;

// Overrides every method of both protocols and records the void ones in call order.
class FullDelegate : public KRVTestDelegate, public KRVTestExtraDelegate {
 public:
  void didTap(int x) override { calls.push_back("tap " + std::to_string(x)); }
  bool shouldSelect(int x) override { return x > 0; }
  double heightFor(int x) override { return x * 2.5; }
  std::shared_ptr<std::string> titleFor(int x) override {
    return std::make_shared<std::string>("title " + std::to_string(x));
  }
  void didMove(int x) override { calls.push_back("move " + std::to_string(x)); }
  void didMove(int x, int y) override {
    calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
  }
  bool didTapPOI(const std::string& id) override {
    calls.push_back("poi " + id);
    return true;
  }

  std::vector<std::string> calls;
};

// Implements one method; the defaults of the others must not be mistaken for answers.
class SelectOnlyDelegate : public KRVTestDelegate {
 public:
  // The only override, so only bit 1 is set; it answers false so that a forwarded answer differs
  // from the protocol's default of true.
  bool shouldSelect(int) override { return false; }
};

// Overrides one overload of a name and keeps the other visible.
class MoveOnlyDelegate : public KRVTestDelegate {
 public:
  using KRVTestDelegate::didMove;
  // Only the two-int overload is overridden; the using line keeps the protocol's one-int overload
  // visible, and the test expects it to count as not implemented.
  void didMove(int, int) override { ++moves; }
  int moves = 0;
};

// Overrides through a class in between.
class BaseOfTapper : public KRVTestDelegate {
 public:
  // The override lives in the base class; Tapper adds nothing, yet name lookup through Tapper
  // still finds a member below the protocol.
  void didTap(int) override { ++taps; }
  int taps = 0;
};
class Tapper : public BaseOfTapper {};

// Adopts neither protocol.
class Unrelated {
 public:
  virtual ~Unrelated() = default;
};

// True only when initWithProtocol accepts a shared_ptr to D, and its derived_from constraint
// limits that to classes adopting the primary protocol.
template <class D>
concept CanForward = requires(std::shared_ptr<D> d) {
  Forward::initWithProtocol(d);
};

static_assert(CanForward<FullDelegate>);
static_assert(CanForward<SelectOnlyDelegate>);
// A delegate that does not adopt the primary protocol gets no forwarder.
static_assert(!CanForward<Unrelated>);
// Adopting only the secondary protocol is not enough.
static_assert(!CanForward<KRVTestExtraDelegate>);

TEST_CASE("a message the delegate implements reaches it") {
  auto delegate = std::make_shared<FullDelegate>();
  auto forward = Forward::initWithProtocol(delegate);
  REQUIRE(forward != nullptr);
  // krv_internalDelegate answers the same object, seen as the primary protocol.
  CHECK(forward->krv_internalDelegate() == delegate);

  forward->send(KRVTestDelegate::kDidTap, 3);
  CHECK(forward->send(KRVTestDelegate::kShouldSelect, 1));
  CHECK_FALSE(forward->send(KRVTestDelegate::kShouldSelect, -1));
  // 2 × 2.5 = 5.
  CHECK(forward->send(KRVTestDelegate::kHeightFor, 2) == 5.0);
  CHECK(*forward->send(KRVTestDelegate::kTitleFor, 7) == "title 7");
  forward->send(KRVTestDelegate::kDidMove, 1);
  forward->send(KRVTestDelegate::kDidMoveBy, 1, 2);
  // The secondary protocol's methods travel the same way.
  CHECK(forward->send(KRVTestExtraDelegate::kDidTapPOI, std::string("0x1:0x2")));
  // Only the void methods and the POI tap push entries, so the list shows each call arrived once
  // and in order.
  CHECK(delegate->calls == std::vector<std::string>{"tap 3", "move 1", "move 1 2", "poi 0x1:0x2"});
  CHECK(forward->respondsToSelector(KRVTestExtraDelegate::kDidTapPOI));
}

TEST_CASE("a message the delegate lacks answers zero and does nothing") {
  auto delegate = std::make_shared<SelectOnlyDelegate>();
  auto forward = Forward::initWithProtocol(delegate);
  REQUIRE(forward != nullptr);

  CHECK(forward->respondsToSelector(KRVTestDelegate::kShouldSelect));
  // Here false comes from the override itself.
  CHECK_FALSE(forward->send(KRVTestDelegate::kShouldSelect, 1));
  // The protocol's defaults answer true, 1 and a title; the forwarder answers zero instead.
  CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kDidTap));
  CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kHeightFor));
  // Unimplemented sends answer a value-initialised result: 0.0 for double, null for a shared_ptr
  // and false for bool.
  CHECK(forward->send(KRVTestDelegate::kHeightFor, 2) == 0.0);
  CHECK(forward->send(KRVTestDelegate::kTitleFor, 2) == nullptr);
  // It does not adopt the secondary protocol.
  CHECK_FALSE(forward->respondsToSelector(KRVTestExtraDelegate::kDidTapPOI));
  CHECK_FALSE(forward->send(KRVTestExtraDelegate::kDidTapPOI, std::string("x")));
}

TEST_CASE("what counts as implemented") {
  SUBCASE("one overload of a name") {
    auto delegate = std::make_shared<MoveOnlyDelegate>();
    auto forward = Forward::initWithProtocol(delegate);
    CHECK(forward->respondsToSelector(KRVTestDelegate::kDidMoveBy));
    // Overriding didMove(int, int) does not mark didMove(int).
    CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kDidMove));
    forward->send(KRVTestDelegate::kDidMove, 1);
    forward->send(KRVTestDelegate::kDidMoveBy, 1, 2);
    // Only the two-int send arrived; the one-int send did nothing.
    CHECK(delegate->moves == 1);
  }
  SUBCASE("an override in a class in between") {
    auto delegate = std::make_shared<Tapper>();
    auto forward = Forward::initWithProtocol(delegate);
    CHECK(forward->respondsToSelector(KRVTestDelegate::kDidTap));
    CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kShouldSelect));
    forward->send(KRVTestDelegate::kDidTap, 1);
    CHECK(delegate->taps == 1);
  }
  SUBCASE("the protocol itself implements nothing") {
    // A delegate of exactly the protocol class overrides nothing, so every bit is clear.
    auto forward = Forward::initWithProtocol(std::make_shared<KRVTestDelegate>());
    CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kDidTap));
    CHECK_FALSE(forward->send(KRVTestDelegate::kShouldSelect, 1));
  }
}

TEST_CASE("the forwarder holds its delegate weakly") {
  auto delegate = std::make_shared<FullDelegate>();
  auto forward = Forward::initWithProtocol(delegate);
  REQUIRE(forward != nullptr);
  // Only the test's pointer owns the delegate, because the forwarder's slots hold weak pointers.
  CHECK(delegate.use_count() == 1);

  // Once the delegate is gone, every selector reads as unanswered, whatever the method set says.
  delegate.reset();
  CHECK(forward->krv_internalDelegate() == nullptr);
  CHECK_FALSE(forward->respondsToSelector(KRVTestDelegate::kShouldSelect));
  CHECK_FALSE(forward->send(KRVTestDelegate::kShouldSelect, 1));
  CHECK(forward->send(KRVTestDelegate::kHeightFor, 2) == 0.0);
  CHECK(forward->send(KRVTestDelegate::kTitleFor, 2) == nullptr);
  CHECK_FALSE(forward->send(KRVTestExtraDelegate::kDidTapPOI, std::string("x")));
  // A void send to a dead delegate simply returns.
  forward->send(KRVTestDelegate::kDidTap, 1);
}

TEST_CASE("no delegate, no forwarder") {
  // A null delegate yields a null forwarder, not one with empty slots.
  CHECK(Forward::initWithProtocol(std::shared_ptr<FullDelegate>()) == nullptr);
}

// A delegate that lets go of itself while being called stays alive for the call.
class SelfReleasingDelegate : public KRVTestDelegate {
 public:
  void didTap(int) override {
    // Drops the self-owning reference; after this, only the forwarder's locked copy keeps the
    // object alive.
    self.reset();
    // Still this object's memory: the forwarder holds the delegate until the call returns.
    finished = true;
  }
  std::shared_ptr<SelfReleasingDelegate> self;
  bool finished = false;
};

TEST_CASE("a delegate released during its own call finishes the call") {
  auto delegate = std::make_shared<SelfReleasingDelegate>();
  // The delegate owns itself, so releasing the test's pointer leaves it alive until the call.
  delegate->self = delegate;
  std::weak_ptr<SelfReleasingDelegate> weak = delegate;
  auto forward = Forward::initWithProtocol(delegate);
  delegate.reset();
  // During this send the forwarder's lock is the last owner, so the object is destroyed when the
  // send ends.
  forward->send(KRVTestDelegate::kDidTap, 1);
  // The delegate has expired once the call returns, which shows the lock was what kept it alive
  // during the call.
  CHECK(weak.expired());
  CHECK(forward->krv_internalDelegate() == nullptr);
}

}  // namespace
