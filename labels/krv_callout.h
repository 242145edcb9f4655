#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/reffed_ptr.h"
#include "labels/callout_arrow_position.h"
#include "renderer/image_data.h"
#include "tiles/feature.h"

namespace krvcore {
namespace vector {
class CalloutStrategy;
}
}  // namespace krvcore

// Where the parts of one callout image lie, in image pixels: the anchor (the pixel placed on the
// callout's point), the bubble's and the arrow's collision rectangles, and the image's size. A
// layout whose width is 0 is not present.
struct CalloutImageLayout {
  uint32_t imageAnchorX = 0;
  uint32_t imageAnchorY = 0;
  uint32_t contentX = 0;
  uint32_t contentY = 0;
  uint32_t contentWidth = 0;
  uint32_t contentHeight = 0;
  uint32_t arrowX = 0;
  uint32_t arrowY = 0;
  uint32_t arrowWidth = 0;
  uint32_t arrowHeight = 0;
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;

  bool present() const { return imageWidth != 0; }
};

// Draws the images of callouts, in six arrow positions and two sizes. Its lock guards the image
// caches of every callout it draws for.
class KRVCalloutImageSource {
 public:
  virtual ~KRVCalloutImageSource() = default;
  // A premultiplied image, or null.
  virtual krvcore::base::reffed_ptr<krvcore::renderer::ImageData> imageWithArrowPosition(
      krvcore::vector::CalloutArrowPosition arrow_position, bool small_size) = 0;
  virtual CalloutImageLayout layoutForArrowPosition(
      krvcore::vector::CalloutArrowPosition arrow_position, bool small_size) = 0;
  virtual bool isVisible() const = 0;
  // False after the content changed until it has been drawn again.
  virtual bool hasRenderedSinceContentUpdate() const = 0;

  std::mutex& callout_lock() const { return callout_lock_; }

 private:
  mutable std::mutex callout_lock_;
};

// The application's object behind a callout.
class KRVCalloutModel {
 public:
  virtual ~KRVCalloutModel() = default;
  // Empty when the model has no rank of its own.
  virtual std::optional<int16_t> rank() const { return std::nullopt; }
};

inline constexpr int16_t KRVx_kCalloutModelRankNormalPriority = 32766;
inline constexpr int16_t KRVx_kCalloutModelRankHighPriority = 32767;
inline constexpr int32_t KRVFeatureTypeCallout = 50;

// One callout: its images come from the image source, its place from its strategy. It may depend
// on another callout, which must have appeared in a labelling pass for this one to show.
class KRVCallout : public KRVFeature {
 public:
  KRVCallout(std::shared_ptr<KRVCalloutImageSource> image_source,
             krvcore::base::reffed_ptr<krvcore::vector::CalloutStrategy> strategy,
             std::shared_ptr<KRVCalloutModel> model,
             const std::shared_ptr<KRVCallout>& dependent_callout = nullptr);
  ~KRVCallout() override;

  CalloutImageLayout layoutForArrowPosition(krvcore::vector::CalloutArrowPosition arrow_position,
                                            bool small_size) const;
  krvcore::base::reffed_ptr<krvcore::renderer::ImageData> rendererImageDataWithArrowPosition(
      krvcore::vector::CalloutArrowPosition arrow_position, bool small_size) const;
  bool isImageValidForPosition(krvcore::vector::CalloutArrowPosition arrow_position,
                               bool small_size) const;
  bool isVisible() const;

  bool didCalloutAppearInLabelingPass() const { return appeared_.load(); }
  void setCalloutAppearedInLabelingPass(bool appeared) const { appeared_.store(appeared); }

  const std::shared_ptr<KRVCalloutImageSource>& imageSource() const { return image_source_; }
  const krvcore::base::reffed_ptr<krvcore::vector::CalloutStrategy>& strategy() const {
    return strategy_;
  }
  const std::shared_ptr<KRVCalloutModel>& model() const { return model_; }
  std::shared_ptr<KRVCallout> dependentCallout() const { return dependent_callout_.lock(); }

  // The tile-feature answers.
  int32_t type() const override { return KRVFeatureTypeCallout; }
  const KRVRenderOpInfo& renderOpInfo() const override;
  int16_t rank() const override { return model_rank_; }
  krvcore::model::StyleID stylingID() const override;
  bool isClickable() const override { return true; }
  std::string description() const override;
  bool shouldShowAfterHalfZoom() const { return false; }
  bool shouldHideLabelWhenTilted() const { return false; }
  bool canFlip() const { return true; }

 private:
  struct Cache {
    std::array<krvcore::base::reffed_ptr<krvcore::renderer::ImageData>,
               krvcore::vector::kCalloutArrowPositionCount>
        images;
    std::array<CalloutImageLayout, krvcore::vector::kCalloutArrowPositionCount> layouts;
  };

  // Under the source's lock.
  void CheckForImageContentUpdate() const;
  Cache& CacheFor(bool small_size) const { return small_size ? small_ : normal_; }

  mutable Cache normal_;
  mutable Cache small_;
  int16_t model_rank_;
  mutable std::atomic<bool> appeared_{false};
  const std::shared_ptr<KRVCalloutImageSource> image_source_;
  const krvcore::base::reffed_ptr<krvcore::vector::CalloutStrategy> strategy_;
  const std::shared_ptr<KRVCalloutModel> model_;
  const std::weak_ptr<KRVCallout> dependent_callout_;
  const bool has_dependent_callout_;
};
