/*
 * Plays a sprite sheet whose frames are stacked top to bottom, each a square the width of the
 * sheet. It steps the contentsRect of a sublayer through a discrete keyframe animation. The frame
 * count and each frame's unit height come from the sheet's proportions, or from an explicit count.
 * A tint redraws the sheet in that colour while keeping its alpha. One completion is pending at a
 * time: it gets true when the run finishes or when there is nothing to play. It gets false when
 * stop, a restart or a new sheet ends the run first.
 */
#include "uikit/sprited_animation_view.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/animation/transaction.h"
#include "platform/foundation/exception.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/screen.h"
#include "uikit/animation_curve.h"

namespace {

// Hears the end of a run for the view without keeping the view alive.
class SpriteRunDelegate : public platform::AnimationDelegate {
 public:
  // The weak reference lets the layer's animation hold this delegate without keeping the view
  // alive. After the view is gone, callbacks do nothing.
  explicit SpriteRunDelegate(std::weak_ptr<KRVx_WKFSpritedAnimationView> view)
      : view_(std::move(view)) {}
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override {
    if (auto view = view_.lock()) view->animationDidStop(animation, finished);
  }

 private:
  std::weak_ptr<KRVx_WKFSpritedAnimationView> view_;
};

}  // namespace

std::shared_ptr<KRVx_WKFSpritedAnimationView> KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(
    ImagePtr image) {
  auto view = View::make<KRVx_WKFSpritedAnimationView>(platform::Rect());
  view->commonInit(std::move(image));
  return view;
}

std::shared_ptr<KRVx_WKFSpritedAnimationView> KRVx_WKFSpritedAnimationView::initWithSpriteSheetImage(
    ImagePtr image, int64_t numberOfFrames) {
  // The count given here replaces the one measured from the image, and the layer is rebuilt to
  // show frame 0 at the new fraction.
  auto view = initWithSpriteSheetImage(std::move(image));
  view->frames_ = numberOfFrames;
  // The division is done in float and then widened, as in measureSheet. For 3 frames the fraction
  // is float(1/3), not the double value. A count of zero or less gives 1.0.
  view->fraction_ = numberOfFrames > 0 ? static_cast<double>(1.0f / numberOfFrames) : 1.0;
  view->updateSpriteAnimationLayer();
  return view;
}

std::shared_ptr<KRVx_WKFSpritedAnimationView> KRVx_WKFSpritedAnimationView::initWithFrame(
    const platform::Rect& frame) {
  auto view = initWithSpriteSheetImage(nullptr);
  view->setFrame(frame);
  return view;
}

std::shared_ptr<KRVx_WKFSpritedAnimationView> KRVx_WKFSpritedAnimationView::initWithCoder(
    const platform::Value&) {
  throw platform::Exception(platform::kInvalidArgumentException,
                            "sprited animation views cannot be unarchived");
}

KRVx_WKFSpritedAnimationView::~KRVx_WKFSpritedAnimationView() = default;

void KRVx_WKFSpritedAnimationView::commonInit(ImagePtr image) {
  setBackgroundColor(platform::Color{0, 0, 0, 0});
  setOpaque(false);
  setUserInteractionEnabled(false);
  // The sprite layer must exist before setSpriteSheetImage, because that calls stop, which removes
  // an animation from it.
  spriteLayer_ = platform::Layer::create();
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation(
      [&] { spriteLayer_->setBounds(layer()->bounds()); });
  layer()->addSublayer(spriteLayer_);
  setSpriteSheetImage(std::move(image));
}

void KRVx_WKFSpritedAnimationView::measureSheet(const platform::Image& image) {
  const platform::Size size = image.size();
  // A sheet narrower than zero or shorter than one frame has no frame at all; dividing by its
  // count would give an infinite fraction.
  const double count = size.width > 0 ? std::floor(size.height / size.width) : 0;
  frames_ = count >= 1 && count < static_cast<double>(std::numeric_limits<int32_t>::max())
                ? static_cast<int64_t>(count)
                : 0;
  fraction_ = frames_ > 0 ? static_cast<double>(1.0f / static_cast<float>(frames_)) : 1.0;
}

void KRVx_WKFSpritedAnimationView::setSpriteSheetImage(ImagePtr image) {
  // Ends any running run first, calling its completion with false.
  stop();
  if (!image) {
    sheet_ = nullptr;
    return;
  }
  measureSheet(*image);
  sheet_ = colorizedSpriteSheet(image);
  updateSpriteAnimationLayer();
}

void KRVx_WKFSpritedAnimationView::setTintColor(std::optional<platform::Color> tint) {
  // An unchanged tint skips the redraw.
  if (tint == tint_) return;
  tint_ = tint;
  sheet_ = colorizedSpriteSheet(sheet_);
  updateSpriteAnimationLayer();
}

platform::Rect KRVx_WKFSpritedAnimationView::frameRect(int64_t index) const {
  // Unit coordinates of the sheet. With a fraction of 0.25, index 1 is (0, 0.25, 1, 0.25).
  return platform::Rect(0, static_cast<double>(index) * fraction_, 1, fraction_);
}

void KRVx_WKFSpritedAnimationView::updateSpriteAnimationLayer() {
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    spriteLayer_->setContents(sheet_);
    const double width = sheet_ ? sheet_->size().width : 0;
    // The layer is sized to one frame, a square of the sheet's width, and starts on frame 0.
    spriteLayer_->setBounds(platform::Rect(0, 0, width, width));
    spriteLayer_->setContentsRect(frameRect(0));
  });
}

bool KRVx_WKFSpritedAnimationView::isAnimating() const {
  // A run counts as active only while an animation is held under the key.
  return spriteLayer_->animationForKey(kAnimationKey) != nullptr;
}

void KRVx_WKFSpritedAnimationView::startAnimatingWithCompletion(Completion completion) {
  stop();
  if (frames_ <= 0 || frameRate_ <= 0) {
    // Nothing to play: the run is over as soon as it begins.
    if (completion) completion(true);
    return;
  }
  // Any earlier completion has already been called with false by stop, so this one is the only one
  // pending.
  pending_ = std::move(completion);
  std::vector<platform::Value> values;
  std::vector<double> keyTimes;
  for (int64_t i = 0; i < frames_; ++i) {
    const platform::Rect frame = frameRect(i);
    values.push_back(platform::Value(platform::Value::Array{
        platform::Value(frame.minX()), platform::Value(frame.minY()),
        platform::Value(frame.size.width), platform::Value(frame.size.height)}));
    // With 4 frames the key times are 0, 0.25, 0.5 and 0.75. In discrete mode each frame holds
    // until the next time.
    keyTimes.push_back(static_cast<double>(i) * fraction_);
  }
  auto animation = platform::KeyframeAnimation::withKeyPath(platform::kLayerContentsRectKey);
  animation->setValues(std::move(values));
  animation->setKeyTimes(std::move(keyTimes));
  animation->setCalculationMode(platform::KeyframeCalculation::kDiscrete);
  animation->setDelegate(std::make_shared<SpriteRunDelegate>(
      std::static_pointer_cast<KRVx_WKFSpritedAnimationView>(shared_from_this())));
  // One pass shows every frame once. For example, 4 frames at a rate of 12 take about 0.333 s.
  animation->setDuration(static_cast<double>(frames_) / static_cast<double>(frameRate_));
  // A repeat count of 0 means the run loops forever.
  animation->setRepeatCount(repeatCount_ == 0 ? std::numeric_limits<double>::infinity()
                                              : static_cast<double>(repeatCount_));
  // A single run stays on the layer when it ends (its end value holds), so the last frame
  // keeps showing.
  if (repeatCount_ == 1) animation->setRemovedOnCompletion(false);
  spriteLayer_->addAnimation(animation, kAnimationKey);
}

void KRVx_WKFSpritedAnimationView::stop() {
  // The pending field is cleared before the call, so a completion that starts a new run keeps its
  // own new completion. A later delegate callback for the removed run finds nothing to call.
  Completion completion = std::exchange(pending_, nullptr);
  if (completion) completion(false);
  spriteLayer_->removeAnimationForKey(kAnimationKey);
}

void KRVx_WKFSpritedAnimationView::seekToBeginning() {
  stop();
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation(
      [&] { spriteLayer_->setContentsRect(frameRect(0)); });
  // Shows frame 0 at once, without animating the jump.
  spriteLayer_->setNeedsDisplay();
}

void KRVx_WKFSpritedAnimationView::seekToEnd() {
  stop();
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation(
      [&] { spriteLayer_->setContentsRect(platform::Rect(0, 1 - fraction_, 1, fraction_)); });
  layer()->setNeedsDisplay();
}

void KRVx_WKFSpritedAnimationView::animationDidStop(
    const std::shared_ptr<platform::Animation>& animation, bool finished) {
  // Only the animation still held under the key may complete the run. A callback from one that was
  // already removed or replaced is ignored.
  if (!animation || spriteLayer_->animationForKey(kAnimationKey) != animation) return;
  Completion completion = std::exchange(pending_, nullptr);
  if (completion) completion(finished);
}

KRVx_WKFSpritedAnimationView::ImagePtr KRVx_WKFSpritedAnimationView::colorizedSpriteSheet(
    const ImagePtr& image) const {
  if (!tint_ || !image) return image;
  const double scale = platform::Screen::mainScreen()->scale();
  const platform::Size size = image->size();
  // Pixel sizes are rounded up. For example, a 40x120 sheet on a scale-2 screen gives 80x240.
  const int width = static_cast<int>(std::ceil(size.width * scale));
  const int height = static_cast<int>(std::ceil(size.height * scale));
  auto context = platform::BitmapContext::createRGB(width, height);
  // If the bitmap cannot be made, the untinted image is used.
  if (!context) return image;
  // The context runs y down like the image, so the sheet is drawn upright without a flip.
  const platform::Rect all(0, 0, width, height);
  context->drawImage(*image, all);
  // Source-in fills the tint only where the sheet has alpha, so the frames keep their shapes in
  // the new colour.
  context->setBlendMode(platform::BlendMode::SourceIn);
  context->setFillColor(*tint_);
  context->fillRect(all);
  // Giving the screen scale keeps the new image's point size equal to the source's.
  return context->makeImage(scale);
}

platform::Size KRVx_WKFSpritedAnimationView::intrinsicContentSize() const {
  if (!sheet_) return View::intrinsicContentSize();
  const double width = sheet_->size().width;
  // One frame's square, sized by the sheet's width.
  return {width, width};
}

void KRVx_WKFSpritedAnimationView::layoutSubviews() {
  View::layoutSubviews();
  const platform::Rect bounds = this->bounds();
  // The sheet follows the view at once; a layer of its own would otherwise glide there.
  KRVx_VNTAnimation::applyPropertiesWithoutAnimation([&] {
    // Centring the layer with bounds equal to the view's bounds makes it fill the view.
    spriteLayer_->setPosition({bounds.size.width / 2, bounds.size.height / 2});
    spriteLayer_->setBounds(bounds);
  });
}
