#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"
#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"

// Plays a frame animation from a sprite sheet: square frames stacked top to bottom in one image,
// shown by a sublayer whose contents rectangle steps through them at the frame rate. A tint
// recolours the sheet's shapes. A sheet without one whole frame (shorter than it is wide) plays
// nothing: its run ends at once, finished. Main thread only.
class KRVx_WKFSpritedAnimationView : public platform::View {
 public:
  using ImagePtr = std::shared_ptr<const platform::Image>;
  using Completion = std::function<void(bool finished)>;
  static constexpr const char kAnimationKey[] = "spriteAnimate";

  // A view of zero frame; the frame count comes from the sheet.
  static std::shared_ptr<KRVx_WKFSpritedAnimationView> initWithSpriteSheetImage(ImagePtr image);
  // The sheet with a frame count of the caller's.
  static std::shared_ptr<KRVx_WKFSpritedAnimationView> initWithSpriteSheetImage(
      ImagePtr image, int64_t numberOfFrames);
  static std::shared_ptr<KRVx_WKFSpritedAnimationView> initWithFrame(const platform::Rect& frame);
  // Archived sprite views are not supported: raises "NSInvalidArgumentException".
  static std::shared_ptr<KRVx_WKFSpritedAnimationView> initWithCoder(const platform::Value& coder);

  KRVx_WKFSpritedAnimationView() = default;
  ~KRVx_WKFSpritedAnimationView() override;

  const ImagePtr& spriteSheetImage() const { return sheet_; }
  // Stops any run; null only forgets the stored sheet (the layer keeps showing it).
  void setSpriteSheetImage(ImagePtr image);
  const std::optional<platform::Color>& tintColor() const { return tint_; }
  // A tint other than the current one recolours the stored sheet; none leaves the tinted sheet
  // as it is until a new sheet is set.
  void setTintColor(std::optional<platform::Color> tint);
  int64_t frameRate() const { return frameRate_; }
  void setFrameRate(int64_t rate) { frameRate_ = rate; }
  // Runs per start; 0 repeats until stopped.
  int64_t animationRepeatCount() const { return repeatCount_; }
  void setAnimationRepeatCount(int64_t count) { repeatCount_ = count; }
  int64_t numberOfFrames() const { return frames_; }
  void setNumberOfFrames(int64_t frames) { frames_ = frames; }
  // The share of the sheet's height one frame takes (1 / frames in single precision; 1 for a
  // sheet without frames).
  double singleFrameWidthInPercent() const { return fraction_; }
  void setSingleFrameWidthInPercent(double fraction) { fraction_ = fraction; }
  const std::shared_ptr<platform::Layer>& spriteLayer() const { return spriteLayer_; }
  // Whether the sprite layer holds the run (a single run stays on it after it ends).
  bool isAnimating() const;

  // Every start, stop, seek and sheet change first ends the pending run's completion with false.
  void startAnimatingWithCompletion(Completion completion);
  void stop();
  void seekToBeginning();
  void seekToEnd();
  // The run's end: only the run the sprite layer holds now ends the pending completion.
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation, bool finished);

  // The sheet recoloured by the tint, the image itself without one.
  ImagePtr colorizedSpriteSheet(const ImagePtr& image) const;
  void updateSpriteAnimationLayer();

  platform::Size intrinsicContentSize() const override;
  void layoutSubviews() override;

 private:
  void commonInit(ImagePtr image);
  platform::Rect frameRect(int64_t index) const;
  // The frame count and fraction of the sheet.
  void measureSheet(const platform::Image& image);

  ImagePtr sheet_;
  std::optional<platform::Color> tint_;
  int64_t frameRate_ = 60;
  int64_t repeatCount_ = 1;
  int64_t frames_ = 0;
  double fraction_ = 1.0;
  Completion pending_;
  std::shared_ptr<platform::Layer> spriteLayer_;
};
