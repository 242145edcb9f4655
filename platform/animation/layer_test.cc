/*
 * Tests the layer model under manual time: implicit and explicit animations of a custom key,
 * display passes per display-link refresh, transaction completion blocks, removal and replacement
 * of animations with their delegate events, repeating animations, and the animator's handling of
 * callbacks that change the tree mid-tick. ZoomLayer is the common fixture: it adds a display key
 * whose changes build their own animation from the presented value, and it records every value it
 * displays, so tests can count display passes and check their values. Refresh advances time by one
 * screen refresh and pumps the run loop, which is when commits, animator ticks and completion
 * blocks run. The last cases cover bulk key setting, redisplay on resize, a renderInContext
 * override, and tree geometry with presentation copies.
 */
#include "platform/animation/layer.h"

#include <doctest/doctest.h>

#include "platform/animation/display_link.h"
#include "platform/animation/drag_coefficient.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/run_loop_test_support.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"

namespace platform {
namespace {

constexpr char kZoom[] = "zoom";

// A layer with an animatable key of its own that draws itself from its presented value, the
// way a map's camera layer does.
class ZoomLayer : public Layer {
 public:
  ZoomLayer() = default;
  // The presentation-copy constructor must carry subclass fields too; the tree test checks that
  // the name survives.
  ZoomLayer(const ZoomLayer& other, PresentationCopy tag) : Layer(other, tag), name(other.name) {}

  // Without this override the presentation layer would not be a ZoomLayer, and the
  // dynamic_pointer_cast in the geometry test would fail.
  std::shared_ptr<Layer> makePresentationCopy() const override {
    return std::make_shared<ZoomLayer>(*this, PresentationCopy{});
  }
  // Marking zoom as a display key makes its changes and animations call display().
  bool needsDisplayForKey(const std::string& key) const override {
    return key == kZoom || Layer::needsDisplayForKey(key);
  }
  // 14 is the zoom every test starts from before any value is set.
  Value defaultValueForKey(const std::string& key) const override {
    return key == kZoom ? Value(14.0) : Layer::defaultValueForKey(key);
  }
  // The base action is asked first, so a delegate's answer wins. The custom animation exists only
  // for zoom on a layer in a tree. It starts from the presented value, has its duration scaled by
  // the drag coefficient, and sets no end value; the first test expects it to finish at the new
  // model value.
  std::shared_ptr<Animation> actionForKey(const std::string& key) override {
    if (auto action = Layer::actionForKey(key)) return action;
    if (key != kZoom || !superlayer()) return nullptr;
    auto animation = BasicAnimation::withKeyPath(key);
    animation->setFromValue(presentationLayer()->valueForKey(key));
    animation->setDuration(Transaction::animationDuration() * AnimationDragCoefficient());
    animation->setTimingFunction(Transaction::animationTimingFunction());
    return animation;
  }
  // Reads the presentation layer, not the model, so shown holds the values as they appeared on
  // screen.
  void display() override {
    shown.push_back(presentationLayer()->valueForKey(kZoom).doubleValue());
  }

  double presentedZoom() const { return presentationLayer()->valueForKey(kZoom).doubleValue(); }

  std::string name;
  std::vector<double> shown;
};

// A stop that did not finish is recorded as "stopped", so tests can tell removal from completion.
class RecordingAnimationDelegate : public AnimationDelegate {
 public:
  void animationDidStart(const std::shared_ptr<Animation>&) override { events.push_back("start"); }
  void animationDidStop(const std::shared_ptr<Animation>&, bool finished) override {
    events.push_back(finished ? "finished" : "stopped");
  }
  std::vector<std::string> events;
};

using testing::Pump;

// Each step advances one display-link frame, 1000 divided by the refresh rate in milliseconds,
// then pumps so the commit and the animator tick run.
void Refresh(ManualTimeScope& time, int count = 1) {
  for (int i = 0; i < count; ++i) {
    time.advanceMillis(1000.0 / DisplayLink::kScreenRefreshRate);
    Pump();
  }
}

// A zoom layer in a tree (implicit actions need a superlayer), with the set-up committed.
std::shared_ptr<ZoomLayer> MakeZoomLayer(const std::shared_ptr<Layer>& root) {
  // The pump commits the addition; clearing shown drops the display from that commit so tests
  // count only their own.
  auto layer = std::make_shared<ZoomLayer>();
  root->addSublayer(layer);
  Pump();
  layer->shown.clear();
  return layer;
}

// Ease-in timing lets the first test compare the presentation against that same curve.
void AnimateZoom(ZoomLayer& layer, double to, double duration,
                 std::function<void()> completion = nullptr) {
  TransactionScope transaction;
  Transaction::setAnimationDuration(duration);
  Transaction::setAnimationTimingFunction(MediaTimingFunction::named(kMediaTimingFunctionEaseIn));
  if (completion) Transaction::setCompletionBlock(std::move(completion));
  layer.setValue(kZoom, Value(to));
}

TEST_CASE("layer implicit animation of a custom key moves the presentation along its curve") {
  ManualTimeScope time;
  auto root = Layer::create();
  auto layer = MakeZoomLayer(root);
  CHECK(layer->valueForKey(kZoom) == Value(14.0));

  AnimateZoom(*layer, 18, 1.0);
  CHECK(layer->valueForKey(kZoom) == Value(18.0));  // the model jumps
  CHECK(layer->presentedZoom() == doctest::Approx(14));
  // The implicit animation is stored under the key's own name.
  CHECK(layer->animationKeys() == std::vector<std::string>{kZoom});

  auto curve = MediaTimingFunction::named(kMediaTimingFunctionEaseIn);
  for (double t : {0.25, 0.5, 0.75}) {
    time.advanceSeconds(0.25);
    // At 0.25, 0.5 and 0.75 s the presentation follows the ease-in curve from 14 to 18.
    CHECK(layer->presentedZoom() == doctest::Approx(14 + 4 * curve->evaluate(t)));
  }
  // Twenty refreshes run past the end: the animation is removed and the animator stops ticking.
  Refresh(time, 20);
  CHECK(layer->presentedZoom() == 18);
  CHECK(layer->animationKeys().empty());
  CHECK_FALSE(LayerAnimator::shared().isTicking());

  SUBCASE("no animation without a superlayer or with actions disabled") {
    auto loose = std::make_shared<ZoomLayer>();
    // With no superlayer, actionForKey returns null and the presentation jumps to 3 at once.
    AnimateZoom(*loose, 3, 1.0);
    CHECK(loose->presentedZoom() == 3);
    {
      TransactionScope transaction;
      Transaction::setDisableActions(true);
      layer->setValue(kZoom, Value(5.0));
    }
    CHECK(layer->presentedZoom() == 5);
    CHECK(layer->animationKeys().empty());
  }
  SUBCASE("built-in keys animate unless the delegate declines") {
    struct Declining : LayerDelegate {
      // Returns an engaged optional holding a null animation; the check below expects that to
      // suppress the implicit opacity animation.
      std::optional<std::shared_ptr<Animation>> actionForLayer(Layer&,
                                                               const std::string&) override {
        return std::shared_ptr<Animation>();
      }
    };
    // This layer is in no tree, yet its opacity animates, so only ZoomLayer's own key requires a
    // superlayer.
    auto plain = Layer::create();
    {
      TransactionScope transaction;
      Transaction::setAnimationDuration(1);
      plain->setOpacity(0);
    }
    time.advanceSeconds(0.5);
    CHECK(plain->presentationLayer()->opacity() == doctest::Approx(0.5));
    auto declining = std::make_shared<Declining>();
    plain->setDelegate(declining);
    plain->setOpacity(1);
    CHECK(plain->presentationLayer()->opacity() == 1);
  }
}

TEST_CASE("layer display runs once per tick while a display key animates and stops after") {
  ManualTimeScope time;
  auto root = Layer::create();
  auto layer = MakeZoomLayer(root);

  // A 0.09 s animation.
  AnimateZoom(*layer, 18, 0.09);
  // The commit displays the changed layer once, still showing the start.
  REQUIRE(layer->shown.size() == 1);
  CHECK(layer->shown[0] == doctest::Approx(14));

  std::vector<size_t> perTick;
  for (int i = 0; i < 12; ++i) {
    const size_t before = layer->shown.size();
    Refresh(time);
    perTick.push_back(layer->shown.size() - before);
  }
  // Five refreshes fall inside the 0.09 s, the sixth ends it: one display on each, the last
  // showing the end value, and none after.
  CHECK(perTick == std::vector<size_t>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  // The displayed values rise strictly from 14 up to 18.
  for (size_t i = 1; i < layer->shown.size(); ++i) CHECK(layer->shown[i] > layer->shown[i - 1]);
  CHECK(layer->shown.back() == 18);
  CHECK_FALSE(LayerAnimator::shared().isTicking());

  // A hint animation of a display key with no values keeps the layer displaying too.
  auto hint = PropertyAnimation::withKeyPath(kZoom);
  // A duration of 1.5 sixtieths of a second with no from or to values gives two displays over the
  // five refreshes.
  hint->setDuration(1.5 / 60.0);
  layer->addAnimation(hint, "");
  const size_t before = layer->shown.size();
  Refresh(time, 5);
  CHECK(layer->shown.size() - before == 2);
}

TEST_CASE("transaction completion runs after all its animations end") {
  ManualTimeScope time;
  auto root = Layer::create();
  auto a = MakeZoomLayer(root);
  auto b = MakeZoomLayer(root);
  std::vector<std::string> done;

  SUBCASE("animations of several layers and nested transactions") {
    {
      TransactionScope outer;
      // The outer block also waits for the inner transaction's animation.
      Transaction::setCompletionBlock([&] { done.push_back("outer"); });
      Transaction::setAnimationDuration(0.1);
      a->setValue(kZoom, Value(10.0));
      {
        TransactionScope inner;
        Transaction::setAnimationDuration(0.3);
        Transaction::setCompletionBlock([&] { done.push_back("inner"); });
        b->setValue(kZoom, Value(10.0));
      }
      CHECK(Transaction::animationDuration() == doctest::Approx(0.1));  // the inner one's is gone
    }
    Pump();
    CHECK(done.empty());
    // At 0.2 s the outer 0.1 s animation has ended but the inner 0.3 s one has not, so neither
    // block runs.
    time.advanceSeconds(0.2);
    Pump();
    CHECK(done.empty());  // the outer transaction also waits for the nested animation
    time.advanceSeconds(0.2);
    Pump();
    // The inner block runs before the outer one.
    CHECK(done == std::vector<std::string>{"inner", "outer"});
  }
  SUBCASE("a removed animation counts as ended") {
    AnimateZoom(*a, 20, 10, [&] { done.push_back("removed"); });
    Pump();
    CHECK(done.empty());
    // Removing the animation counts as its end, and the completion block runs on the next pump.
    a->removeAnimationForKey(kZoom);
    Pump();
    CHECK(done == std::vector<std::string>{"removed"});
  }
  SUBCASE("without animations it runs on the next pass, not inside commit") {
    {
      TransactionScope transaction;
      Transaction::setCompletionBlock([&] { done.push_back("empty"); });
    }
    CHECK(done.empty());
    Pump();
    CHECK(done == std::vector<std::string>{"empty"});
  }
  // With no transaction left open, an explicit commit throws.
  CHECK_THROWS_AS(Transaction::commit(), Exception);
}

TEST_CASE("layer removing an animation by key snaps the presentation to the model") {
  ManualTimeScope time;
  auto root = Layer::create();
  auto layer = MakeZoomLayer(root);
  auto delegate = std::make_shared<RecordingAnimationDelegate>();

  auto animation = BasicAnimation::withKeyPath(kZoom);
  animation->setFromValue(Value(0.0));
  animation->setToValue(Value(10.0));
  animation->setDuration(1);
  animation->setDelegate(delegate);
  layer->addAnimation(animation, "move");
  animation->setToValue(Value(99.0));  // the layer runs its own copy
  // Thirty refreshes reach about the middle of the 0-to-10 run, so the presentation shows 5.
  Refresh(time, 30);
  CHECK(layer->presentedZoom() == doctest::Approx(5).epsilon(0.01));

  SUBCASE("removal") {
    layer->shown.clear();
    // Removal sends a stop that did not finish and snaps the presentation to the model's 14 at
    // once; the redraw waits for the pump.
    layer->removeAnimationForKey("move");
    CHECK(layer->presentedZoom() == 14);  // the model value
    CHECK(delegate->events == std::vector<std::string>{"start", "stopped"});
    Pump();
    CHECK(layer->shown == std::vector<double>{14});  // redrawn at the model value
  }
  SUBCASE("replacement under the same key stops the old one") {
    auto next = BasicAnimation::withKeyPath(kZoom);
    next->setToValue(Value(20.0));
    // Adding under a key already in use stops the old animation, and only one key remains.
    layer->addAnimation(next, "move");
    CHECK(delegate->events == std::vector<std::string>{"start", "stopped"});
    CHECK(layer->animationKeys().size() == 1);
  }
  SUBCASE("running to the end reports finished") {
    // Forty refreshes pass the one-second end, after which the animation is gone from its key.
    Refresh(time, 40);
    CHECK(delegate->events == std::vector<std::string>{"start", "finished"});
    CHECK(layer->animationForKey("move") == nullptr);
  }
}

TEST_CASE("layer keeps a repeating animation until its active duration has passed") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto root = Layer::create();
  auto layer = MakeZoomLayer(root);
  auto delegate = std::make_shared<RecordingAnimationDelegate>();
  auto animation = BasicAnimation::withKeyPath(kZoom);
  animation->setFromValue(Value(0.0));
  animation->setToValue(Value(10.0));
  animation->setDuration(0.5);
  // Each repeat runs forward for 0.5 s and back for 0.5 s, so two repeats stay active for 2 s.
  animation->setRepeatCount(2);
  animation->setAutoreverses(true);
  animation->setDelegate(delegate);
  layer->addAnimation(animation, "bounce");
  Refresh(time, 45);  // 0.75 s: on the way back in the first run
  CHECK(layer->presentedZoom() == doctest::Approx(5).epsilon(0.05));
  CHECK(layer->animationForKey("bounce"));
  Refresh(time, 60);  // 1.75 s: still running, past one plain duration many times over
  CHECK(layer->animationForKey("bounce"));
  CHECK(delegate->events == std::vector<std::string>{"start"});
  // Past 2 s the animation is removed and reported finished.
  Refresh(time, 20);  // past 2 s
  CHECK_FALSE(layer->animationForKey("bounce"));
  CHECK(delegate->events == std::vector<std::string>{"start", "finished"});
  // Removed at its end, the animation leaves the model value showing.
  CHECK(layer->presentedZoom() == doctest::Approx(14));
}

// Runs a block when its animation stops.
class StopBlockDelegate : public AnimationDelegate {
 public:
  explicit StopBlockDelegate(std::function<void()> block) : block_(std::move(block)) {}
  void animationDidStop(const std::shared_ptr<Animation>&, bool) override {
    // Moving the block out before calling it makes it run at most once, even if the stop is
    // reported again.
    if (auto block = std::move(block_)) block();
  }

 private:
  std::function<void()> block_;
};

TEST_CASE("layer animator ticks from a snapshot so callbacks may drop and add animating layers") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto root = Layer::create();
  auto first = MakeZoomLayer(root);
  auto second = MakeZoomLayer(root);
  auto third = MakeZoomLayer(root);
  // The weak pointer shows that nothing else, such as the animator, keeps the dropped second layer
  // alive.
  std::weak_ptr<ZoomLayer> secondWeak = second;
  auto animate = [](Layer& layer, double duration, std::shared_ptr<AnimationDelegate> delegate) {
    auto animation = BasicAnimation::withKeyPath(kZoom);
    animation->setFromValue(Value(0.0));
    animation->setDuration(duration);
    animation->setDelegate(std::move(delegate));
    layer.addAnimation(animation, "z");
  };
  // The first layer's animation ends first; its callback drops the second layer outright, stops
  // the third's animation and starts a new one on itself, all inside one tick.
  animate(*first, 0.1, std::make_shared<StopBlockDelegate>([&] {
    second->removeFromSuperlayer();
    // This drops the last strong reference during the tick, so the animator must not rely on the
    // layer staying alive.
    second.reset();
    third->removeAllAnimations();
    animate(*first, 0.5, nullptr);
  }));
  animate(*second, 1, nullptr);
  animate(*third, 1, nullptr);
  // Seven refreshes pass the first layer's 0.1 s end, so its callback runs.
  Refresh(time, 7);
  CHECK(secondWeak.expired());
  CHECK(third->animationKeys().empty());
  CHECK(first->animationForKey("z"));
  // The animator keeps ticking for the new 0.5 s animation on the first layer.
  CHECK(LayerAnimator::shared().isTicking());
  // The new animation runs to its end on later ticks, and then the animator rests.
  Refresh(time, 40);
  CHECK_FALSE(first->animationForKey("z"));
  CHECK_FALSE(LayerAnimator::shared().isTicking());
}

// Records that it rendered, around the plain rendering, as a layer that must prepare for being
// captured does.
class AnnouncingLayer : public Layer {
 public:
  // Logs around the base rendering, so the test can check both sides ran.
  void renderInContext(BitmapContext& context) const override {
    log.push_back("will");
    Layer::renderInContext(context);
    log.push_back("did");
  }
  mutable std::vector<std::string> log;
};

TEST_CASE("layer takes many values at once, redraws on a resize when asked, renders itself") {
  ManualTimeScope time(1'700'000'000.0, 100.0);
  auto root = Layer::create();
  auto layer = MakeZoomLayer(root);
  // One call sets the custom key and the "position.x" key path.
  layer->setValuesForKeys({{kZoom, Value(3.0)}, {"position.x", Value(7.0)}});
  CHECK(layer->valueForKey(kZoom) == Value(3.0));
  CHECK(layer->position().x == 7);
  Pump();
  layer->shown.clear();
  // Without the flag, a bounds change causes no display.
  layer->setBounds(Rect(0, 0, 5, 5));
  Pump();
  CHECK(layer->shown.empty());
  layer->setNeedsDisplayOnBoundsChange(true);
  layer->setBounds(Rect(1, 1, 5, 5));  // the origin alone does not count
  Pump();
  CHECK(layer->shown.empty());
  // A change of size triggers one display.
  layer->setBounds(Rect(0, 0, 6, 5));
  Pump();
  CHECK(layer->shown.size() == 1);

  auto announcing = std::make_shared<AnnouncingLayer>();
  announcing->setBounds(Rect(0, 0, 4, 4));
  announcing->setBackgroundColor(Color{0, 0, 1, 1});
  auto context = BitmapContext::createRGB(4, 4);
  // Renders straight into a 4 by 4 bitmap context, with no renderer.
  announcing->renderInContext(*context);
  CHECK(announcing->log == std::vector<std::string>{"will", "did"});
  CHECK(context->makeImage()->rgbaAt(2, 2) == 0x0000FFFF);
}

TEST_CASE("layer tree geometry and presentation copies") {
  ManualTimeScope time;
  auto root = Layer::create();
  auto child = std::make_shared<ZoomLayer>();
  child->name = "child";
  // With the default anchor at the centre, the position is the frame's middle, (60, 45).
  child->setFrame({10, 20, 100, 50});
  CHECK(child->position() == Point{60, 45});
  CHECK(child->bounds() == Rect(0, 0, 100, 50));
  // Moving the anchor keeps the position, so the frame now starts at (60, 45).
  child->setAnchorPoint({0, 0});
  CHECK(child->frame() == Rect(60, 45, 100, 50));

  root->addSublayer(child);
  auto other = Layer::create();
  // Adding to another layer takes the child out of its old superlayer.
  other->addSublayer(child);  // moves
  CHECK(root->sublayers().empty());
  CHECK(child->superlayer() == other);
  // Index 3 is out of range for a layer with no sublayers, and a layer may not be its own
  // sublayer.
  CHECK_THROWS_AS(root->insertSublayer(Layer::create(), 3), Exception);
  CHECK_THROWS_AS(child->addSublayer(child), Exception);

  auto presented = std::dynamic_pointer_cast<ZoomLayer>(child->presentationLayer());
  REQUIRE(presented);
  CHECK(presented->name == "child");  // made through the subclass's copy hook
  CHECK(presented->isPresentationCopy());
  CHECK(presented->modelLayer() == child);
  CHECK(presented->presentationLayer() == presented);
  // A presentation copy refuses animations.
  CHECK_THROWS_AS(presented->addAnimation(BasicAnimation::withKeyPath(kZoom), "x"), Exception);
  Pump();
}

}  // namespace
}  // namespace platform
