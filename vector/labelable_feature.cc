/*
 * Implements labelable features: their draw-order key, a mutex-guarded pair of current and pending
 * label properties, a weakly held change listener, and the minimum zoom of tile features. Edits go
 * to a pending copy made from the current properties on the first edit, and the listener is told
 * after each edit. ApplyPendingPropertyChanges later swaps the pending copy in, so
 * label_properties returns the old values until then. SetInitialProperties replaces the current
 * properties and drops any pending edits.
 */
#include "vector/labelable_feature.h"

#include "base/string_printf.h"
#include "tiles/model_style.h"
#include "tiles/point_of_interest.h"
#include "tiles/style_table.h"

namespace krvcore {
namespace vector {

// 20 degrees expressed in radians (20 × π / 180).
const double kTiltThresholdViewingAngleRadians = 0.3490658503988659;

std::unique_ptr<LabelProperties> LabelProperties::Clone() const {
  return std::make_unique<LabelProperties>(required, required_without_clobbering,
                                           secondary_label_optional);
}

LabelOrderKey ZOrderForKRVFeature(const KRVFeature& feature, int32_t zoom,
                                  const KRVStyleTable* table) {
  LabelOrderKey key;
  // Zoom 0 or below, no table, or no style at the zoom leaves z_plane at 0. The two grade fields
  // come from the feature's render op in every case.
  if (zoom > 0 && table != nullptr) {
    if (auto style = table->styleForStylingID(feature.stylingID(), zoom)) {
      key.z_plane = style->zPlane();
    }
  }
  key.z_grade = feature.renderOpInfo().zGrade();
  key.z_within_grade = feature.renderOpInfo().zWithinGrade();
  return key;
}

LabelableFeature::LabelableFeature(KRVFeaturePtr feature,
                                   const base::reffed_ptr<LabelSource>& source,
                                   const std::set<model::IndoorID>& indoor_ids, int16_t rank,
                                   int32_t zoom, bool is_rir_feature,
                                   const LabelOrderKey& order_key)
    : feature_(std::move(feature)),
      source_(source),
      indoor_ids_(indoor_ids),
      rank_(rank),
      zoom_(zoom),
      is_rir_feature_(is_rir_feature),
      order_key_(order_key),
      properties_(std::make_unique<LabelProperties>()) {}

LabelableFeature::~LabelableFeature() = default;

model::Point2D LabelableFeature::ModelLocation() const {
  // Only points of interest give a location here; any other feature, or a null one, gives the
  // default point.
  if (feature_ && feature_->type() == KRVFeatureTypePointOfInterest) {
    return static_cast<const KRVPointOfInterest&>(*feature_).location();
  }
  return model::Point2D();
}

const LabelProperties* LabelableFeature::label_properties() const {
  base::MutexLock lock(&properties_mutex_);
  return properties_.get();
}

void LabelableFeature::UpdateLabelProperties(
    const std::function<void(LabelProperties*)>& block) {
  {
    base::MutexLock lock(&properties_mutex_);
    // Edits accumulate: only the first edit since the last apply copies the current properties,
    // and later edits change that same pending copy. With no current properties, a default one is
    // used.
    if (!pending_properties_) {
      pending_properties_ =
          properties_ ? properties_->Clone() : std::make_unique<LabelProperties>();
    }
    if (block) block(pending_properties_.get());
  }
  std::shared_ptr<LabelableFeatureListener> listener;
  {
    base::MutexLock lock(&listener_mutex_);
    // The weak handle is promoted under the listener lock, so SetListener or ClearListener on
    // another thread cannot change it mid-read.
    listener = listener_.lock();
  }
  // Called outside the lock: the strong handle keeps the listener alive for the call, and a
  // listener may clear itself from inside it.
  if (listener) listener->LabelableFeatureHasChanged(this);
}

void LabelableFeature::ApplyPendingPropertyChanges() {
  base::MutexLock lock(&properties_mutex_);
  // Without a pending copy nothing changes, so a second call in a row leaves the properties as
  // they are.
  if (pending_properties_) properties_ = std::move(pending_properties_);
}

void LabelableFeature::SetListener(const std::weak_ptr<LabelableFeatureListener>& listener) {
  base::MutexLock lock(&listener_mutex_);
  listener_ = listener;
}

void LabelableFeature::ClearListener() {
  base::MutexLock lock(&listener_mutex_);
  listener_.reset();
}

std::string LabelableFeature::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf(
      "<LabelableFeature %p rank:%d zoom:%d source:%s>", static_cast<const void*>(this), rank_,
      zoom_, source_ ? source_->name().c_str() : "(none)");
}

void LabelableFeature::SetInitialProperties(std::unique_ptr<LabelProperties> properties) {
  base::MutexLock lock(&properties_mutex_);
  properties_ = std::move(properties);
  // Edits pending from before this call are dropped, not applied on top of the new properties.
  pending_properties_.reset();
}

TileLabelableFeature::TileLabelableFeature(
    KRVFeaturePtr feature, const base::reffed_ptr<LabelSource>& source,
    const std::set<model::IndoorID>& indoor_ids, int16_t rank, int32_t zoom, bool is_rir_feature,
    const LabelOrderKey& order_key, std::shared_ptr<KRVTileType> tile_type,
    model::Point2D location)
    : LabelableFeature(std::move(feature), source, indoor_ids, rank, zoom, is_rir_feature,
                       order_key),
      tile_type_(std::move(tile_type)),
      location_(location) {}

float TileLabelableFeature::MinimumZoom(bool show_after_half_zoom) const {
  // Example for zoom 14: an RIR feature gives -1, half-zoom display gives 14.5, and otherwise the
  // result is 13.
  if (is_rir_feature()) return -1.0f;
  return show_after_half_zoom ? static_cast<float>(zoom()) + 0.5f
                              : static_cast<float>(zoom()) - 1.0f;
}

}  // namespace vector
}  // namespace krvcore
