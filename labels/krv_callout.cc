/*
 * Gives a callout a rank, fixed at construction, and serves its images and layouts from the image
 * source. Results are cached per arrow position in one cache per size, all under the source's
 * lock. Each cached call first drops both caches if the source has not drawn since its content
 * changed. Visibility combines the source's answer with whether the callout this one depends on
 * appeared in a labelling pass.
 */
#include "labels/krv_callout.h"

#include <algorithm>
#include <limits>

#include "labels/callout_strategy.h"
#include "model/style_table_ids.h"

namespace {

int16_t InitialRank(const std::shared_ptr<KRVCallout>& dependent,
                    const std::shared_ptr<KRVCalloutModel>& model) {
  // One below the callout it depends on, but no lower than the lowest rank: wrapping would make
  // it the highest.
  if (dependent) {
    // The subtraction runs in int, so rank 120 gives 119 and -32768 gives -32769, which is clamped
    // back to -32768.
    return static_cast<int16_t>(
        std::max(dependent->rank() - 1, int{std::numeric_limits<int16_t>::min()}));
  }
  if (model) {
    // A model rank applies only when there is no dependent callout.
    if (const std::optional<int16_t> rank = model->rank()) return *rank;
  }
  return KRVx_kCalloutModelRankNormalPriority;
}

bool IsKnownArrowPosition(krvcore::vector::CalloutArrowPosition arrow_position) {
  // Guards the array indexing below: valid positions run from 0 up to one less than the count.
  return arrow_position >= 0 && arrow_position < krvcore::vector::kCalloutArrowPositionCount;
}

}  // namespace

KRVCallout::KRVCallout(std::shared_ptr<KRVCalloutImageSource> image_source,
                       krvcore::base::reffed_ptr<krvcore::vector::CalloutStrategy> strategy,
                       std::shared_ptr<KRVCalloutModel> model,
                       const std::shared_ptr<KRVCallout>& dependent_callout)
    : model_rank_(InitialRank(dependent_callout, model)),
      image_source_(std::move(image_source)),
      strategy_(std::move(strategy)),
      model_(std::move(model)),
      dependent_callout_(dependent_callout),
      has_dependent_callout_(dependent_callout != nullptr) {}

KRVCallout::~KRVCallout() = default;

void KRVCallout::CheckForImageContentUpdate() const {
  // While the source has not drawn, every call clears both caches again, so nothing stays cached
  // until it draws.
  if (!image_source_ || image_source_->hasRenderedSinceContentUpdate()) return;
  normal_ = Cache();
  small_ = Cache();
}

CalloutImageLayout KRVCallout::layoutForArrowPosition(
    krvcore::vector::CalloutArrowPosition arrow_position, bool small_size) const {
  // An unknown position yields a layout of width 0, which reports not present.
  if (!image_source_ || !IsKnownArrowPosition(arrow_position)) return CalloutImageLayout();
  std::lock_guard<std::mutex> lock(image_source_->callout_lock());
  CheckForImageContentUpdate();
  CalloutImageLayout& layout = CacheFor(small_size).layouts[static_cast<size_t>(arrow_position)];
  // A layout the source returns with width 0 is never kept, so it is requested again on the next
  // call.
  if (!layout.present()) {
    layout = image_source_->layoutForArrowPosition(arrow_position, small_size);
  }
  return layout;
}

krvcore::base::reffed_ptr<krvcore::renderer::ImageData>
KRVCallout::rendererImageDataWithArrowPosition(krvcore::vector::CalloutArrowPosition arrow_position,
                                               bool small_size) const {
  if (!image_source_ || !IsKnownArrowPosition(arrow_position)) return nullptr;
  std::lock_guard<std::mutex> lock(image_source_->callout_lock());
  CheckForImageContentUpdate();
  auto& image = CacheFor(small_size).images[static_cast<size_t>(arrow_position)];
  // A null image from the source is not kept either and will be requested again.
  if (!image) image = image_source_->imageWithArrowPosition(arrow_position, small_size);
  return image;
}

bool KRVCallout::isImageValidForPosition(krvcore::vector::CalloutArrowPosition arrow_position,
                                         bool small_size) const {
  if (!image_source_ || !IsKnownArrowPosition(arrow_position)) return false;
  std::lock_guard<std::mutex> lock(image_source_->callout_lock());
  CheckForImageContentUpdate();
  // Reads the cache only; it stays false until rendererImageDataWithArrowPosition has fetched a
  // non-null image.
  return CacheFor(small_size).images[static_cast<size_t>(arrow_position)] != nullptr;
}

bool KRVCallout::isVisible() const {
  bool visible = false;
  if (image_source_) {
    std::lock_guard<std::mutex> lock(image_source_->callout_lock());
    visible = image_source_->isVisible();
  }
  // The dependent callout is held weakly: once it is gone this callout has nothing to follow.
  if (has_dependent_callout_) {
    // has_dependent_callout_ tells an expired dependent apart from having none; an expired one
    // hides this callout.
    const std::shared_ptr<KRVCallout> dependent = dependent_callout_.lock();
    return visible && dependent && dependent->didCalloutAppearInLabelingPass();
  }
  return visible;
}

const KRVRenderOpInfo& KRVCallout::renderOpInfo() const {
  // Allocated once and never freed, so the returned reference stays valid for the program's life.
  static const KRVRenderOpInfo* const info = new KRVRenderOpInfo(0, nullptr, 0, 0);
  return *info;
}

krvcore::model::StyleID KRVCallout::stylingID() const { return KRVx_kStyleTable_InvalidStylingID; }

std::string KRVCallout::description() const {
  // For rank 120 this gives "<KRVCallout rank 120>".
  return "<KRVCallout rank " + std::to_string(model_rank_) + ">";
}
