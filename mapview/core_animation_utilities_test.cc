/*
 * Exercises four mapview animation helpers on platform layers under manual time.
 * KRVPrefillCABasicAnimation fills a basic animation's absent from and to values. The
 * accessibility label cleaner flattens text to one line. KRVBlockAnimationDelegate keeps an
 * animation's start and completion blocks. The follow-along hints keep a layer displaying. The
 * follow-along cases advance a layer's animations to chosen times and read whether any still run.
 */
#include <doctest/doctest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapview/accessibility_label_cleaner.h"
#include "mapview/block_animation_delegate.h"
#include "mapview/follow_along.h"
#include "mapview/prefill_basic_animation.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"

namespace {

using platform::BasicAnimation;
using platform::Value;

TEST_CASE("Prefilling a basic animation's missing ends") {
  auto layer = platform::Layer::create();
  {
    platform::TransactionScope scope;
    // With actions disabled, setting opacity starts no implicit animation, so the layer presents
    // 0.25 when the cases read it.
    platform::Transaction::setDisableActions(true);
    layer->setValue("opacity", Value(0.25));
  }
  struct Case {
    std::optional<double> from, by, to;
    double wantFrom, wantTo;
  };
  // Worked cases: with only by 5 and to 20, from is 20 − 5 = 15; with from 3 and by 5, to is 8;
  // with by alone, from is the presented 0.25 and to is 0.25 + 5 = 5.25; when all three are set
  // they are left as they are.
  const Case cases[] = {
      {std::nullopt, 5, 20, 15, 20},
      {3, 5, std::nullopt, 3, 8},
      {std::nullopt, std::nullopt, 0.75, 0.25, 0.75},  // from what the layer presents
      {0.5, std::nullopt, std::nullopt, 0.5, 0.25},    // to the model value
      {std::nullopt, 5, std::nullopt, 0.25, 5.25},
      {1, 2, 9, 1, 9},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh animation, since prefilling writes into it.
    BasicAnimation animation("opacity");
    auto set = [](std::optional<double> v) {
      return v ? std::optional<Value>(Value(*v)) : std::nullopt;
    };
    animation.setFromValue(set(c.from));
    animation.setByValue(set(c.by));
    animation.setToValue(set(c.to));
    KRVPrefillCABasicAnimation(*layer, animation);
    CHECK(animation.fromValue()->doubleValue() == c.wantFrom);
    CHECK(animation.toValue()->doubleValue() == c.wantTo);
  }
}

TEST_CASE("Accessibility labels are read as one line") {
  CHECK(KRVx_CleanStringForAccessibilityLabel("Main St\nBridge") == "Main St Bridge");
  // Each newline becomes one space; runs of newlines are not merged and a trailing one stays.
  CHECK(KRVx_CleanStringForAccessibilityLabel("a\n\nb\n") == "a  b ");
  CHECK(KRVx_CleanStringForAccessibilityLabel("one line") == "one line");
}

TEST_CASE("Animation blocks run once each") {
  platform::ManualTimeScope time;
  auto layer = platform::Layer::create();
  auto animation = BasicAnimation::withKeyPath("opacity");
  animation->setToValue(Value(0.0));
  animation->setDuration(0.5);
  // A new animation has no start block until one is set.
  CHECK_FALSE(KRVAnimationStartBlock(*animation));
  int started = 0;
  std::vector<bool> completed;
  KRVAnimationSetStartBlock(*animation, [&started] { ++started; });
  KRVAnimationSetCompletionBlock(*animation, [&completed](bool f) { completed.push_back(f); });
  CHECK(KRVAnimationStartBlock(*animation));
  CHECK(KRVAnimationCompletionBlock(*animation));

  layer->addAnimation(animation, "fade");
  // Advancing to the current media time starts the animation and runs the start block once.
  CHECK(layer->advanceAnimations(platform::TimeSource::mediaTimeSeconds()));
  CHECK(started == 1);
  // One second passes the 0.5 s duration, so the animation ends, the completion block runs with
  // true, and the start block does not run again.
  platform::TimeSource::advanceSeconds(1);
  layer->advanceAnimations(platform::TimeSource::mediaTimeSeconds());
  CHECK(started == 1);
  CHECK(completed == std::vector<bool>{true});

  // A delegate of another kind is replaced, and its blocks are none.
  class Other : public platform::AnimationDelegate {};
  auto other = BasicAnimation::withKeyPath("opacity");
  other->setDelegate(std::make_shared<Other>());
  // A delegate of another class yields no completion block; setting a block puts a
  // KRVBlockAnimationDelegate in its place.
  CHECK_FALSE(KRVAnimationCompletionBlock(*other));
  KRVAnimationSetCompletionBlock(*other, [](bool) {});
  CHECK(dynamic_cast<KRVBlockAnimationDelegate*>(other->delegate().get()) != nullptr);
}

// A layer that draws itself when it displays, and counts its displays.
class SelfDrawingLayer : public platform::Layer {
 public:
  bool needsDisplayForKey(const std::string& key) const override {
    // Defers to the follow-along check, so a change of the follow-along key redisplays the layer.
    return KRVLayerNeedsDisplayForKeyFollowAlong(key);
  }
  void display() override { ++displays; }
  int displays = 0;
};

TEST_CASE("Follow-along hints keep a layer displaying") {
  platform::ManualTimeScope time;
  auto layer = std::make_shared<SelfDrawingLayer>();
  const double start = platform::TimeSource::mediaTimeSeconds();
  // Whether a hint still runs `seconds` after the start, displaying the layer.
  auto runsAt = [&layer, start](double seconds) { return layer->advanceAnimations(start + seconds); };
  CHECK(KRVLayerNeedsDisplayForKeyFollowAlong(kKRVFollowAlongKey));
  CHECK_FALSE(KRVLayerNeedsDisplayForKeyFollowAlong("opacity"));

  SUBCASE("a change outside animations displays on the next frame") {
    {
      platform::TransactionScope scope;
      platform::Transaction::setDisableActions(true);
      // With actions disabled, the hint displays the layer on the next advance for exactly one
      // frame.
      KRVLayerHintDidChangeValueForDisplayKey(*layer);
    }
    CHECK(runsAt(0));
    CHECK(layer->displays == 1);
    CHECK_FALSE(runsAt(0.01));
  }
  SUBCASE("inside an animating transaction or on a presentation copy there is no hint") {
    {
      platform::TransactionScope scope;
      // A transaction with an animation duration counts as animating, so a hint inside it adds
      // nothing; neither does a hint on the presentation copy.
      platform::Transaction::setAnimationDuration(0.4);
      KRVLayerHintDidChangeValueForDisplayKey(*layer);
    }
    KRVLayerHintDidChangeValueForDisplayKey(*layer->presentationLayer());
    CHECK_FALSE(runsAt(0));
  }
  SUBCASE("a broken display animation is followed for its longest candidate") {
    auto group = platform::AnimationGroup::create();
    auto a = BasicAnimation::withKeyPath("cameraZoomLevel");
    a->setDuration(0.7);
    auto b = BasicAnimation::withKeyPath("cameraBearing");
    b->setDuration(1.5);
    auto c = BasicAnimation::withKeyPath("opacity");
    c->setDuration(3);
    group->setAnimations({a, b, c});
    // Opacity is not among the candidate keys, so this hint follows nothing.
    KRVLayerHintBrokenDisplayAnimation(*layer, c, {"cameraZoomLevel"});  // no candidate
    CHECK_FALSE(runsAt(0));
    // Of the group's animations only cameraZoomLevel, 0.7 s, and cameraBearing, 1.5 s, are
    // candidates. The longer one, 1.5 s, sets how long the layer is followed, so it runs at 1.4
    // and has stopped by 1.6. Opacity's 3 s is ignored.
    KRVLayerHintBrokenDisplayAnimation(*layer, group, {"cameraZoomLevel", "cameraBearing"});
    CHECK(runsAt(0));
    CHECK(runsAt(1.4));
    CHECK_FALSE(runsAt(1.6));
    CHECK(layer->displays == 3);
  }
  SUBCASE("following an animation lasts as long as it, no animation one frame") {
    auto a = BasicAnimation::withKeyPath("cameraZoomLevel");
    a->setDuration(0.5);
    // Following a 0.5 s animation keeps the layer running at 0.4 and stopped at 0.6.
    KRVLayerFollowAlongToAnimation(*layer, a);
    CHECK(runsAt(0.4));
    CHECK_FALSE(runsAt(0.6));
    platform::TimeSource::advanceSeconds(1);
    // With no animation the layer is followed for one frame at the current time, which is one
    // second on.
    KRVLayerFollowAlongToAnimation(*layer, nullptr);
    CHECK(runsAt(1));
    CHECK_FALSE(runsAt(1.01));
  }
  // Commits whatever transaction is still pending before the case returns.
  platform::Transaction::flush();
}

}  // namespace
