#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "model/indoor_id.h"
#include "model/point_2d.h"
#include "tiles/feature.h"
#include "vector/label_source.h"

class KRVStyleTable;
class KRVTileType;

namespace platform {
class RunLoop;
}

namespace krvcore {
namespace vector {

class LabelableFeature;
class LabelPlacementContext;
class LabelingParams;
class TileLabelableFeature;

// What became of a feature in a labelling pass. 0 is what a lookup of a feature without a result
// gives; it names no outcome.
enum FeatureLabelingResult : int32_t {
  kFeatureLabelingResultNone = 0,
  kFeatureLabelingResultPlaced = 1,
  kFeatureLabelingResultOutsideVisibleRegion = 2,
  kFeatureLabelingResultHiddenWhenTilted = 3,
  kFeatureLabelingResultBelowMinimumZoom = 4,
  kFeatureLabelingResultOverlapping = 5,
  kFeatureLabelingResultExcluded = 6,
  kFeatureLabelingResultDuplicate = 7,
  kFeatureLabelingResultFiltered = 8,
  kFeatureLabelingResultNoLayout = 9,
  kFeatureLabelingResultNewLabelsNotAllowed = 10,
  kFeatureLabelingResultNoLabel = 11,
  kFeatureLabelingResultNothingToLabel = 1000,
};

// Labels of tilt-sensitive styles hide beyond this viewing angle (20 degrees, compared strictly).
extern const double kTiltThresholdViewingAngleRadians;

// How a feature's label must be placed. Owned by its feature.
class LabelProperties {
 public:
  LabelProperties() = default;
  LabelProperties(bool required, bool required_without_clobbering, bool secondary_label_optional)
      : required(required),
        required_without_clobbering(required_without_clobbering),
        secondary_label_optional(secondary_label_optional) {}
  virtual ~LabelProperties() = default;
  virtual std::unique_ptr<LabelProperties> Clone() const;

  // Placed even where it overlaps other labels.
  bool required = false;
  // Required, yet only its secondary group keeps later labels away.
  bool required_without_clobbering = false;
  bool secondary_label_optional = false;
};

// Told when a feature's properties change; the labelling behaviour listens to the features it
// tracks.
class LabelableFeatureListener {
 public:
  virtual ~LabelableFeatureListener() = default;
  virtual void LabelableFeatureHasChanged(const LabelableFeature* feature) = 0;
};

// The draw-order part of the labelling order: the style's z plane, the op's grade and the
// feature's place inside its grade.
struct LabelOrderKey {
  int32_t z_plane = 0;
  int32_t z_grade = 0;
  uint32_t z_within_grade = 0;
  bool operator==(const LabelOrderKey&) const = default;
};

// The key of a tile feature: the z plane of its style at the zoom (0 at zoom 0 or below, without a
// table or without a style), then its op's grade and order inside the grade.
LabelOrderKey ZOrderForKRVFeature(const KRVFeature& feature, int32_t zoom,
                                  const KRVStyleTable* table);

// One thing on the map that may carry a label. Features are compared by identity everywhere.
// Everything but the properties, the listener, the pinned flag and the expired mark is fixed at
// construction. Features are held by shared pointers; the label a feature makes holds it too.
class LabelableFeature : public std::enable_shared_from_this<LabelableFeature> {
 public:
  LabelableFeature(KRVFeaturePtr feature, const base::reffed_ptr<LabelSource>& source,
                   const std::set<model::IndoorID>& indoor_ids, int16_t rank, int32_t zoom,
                   bool is_rir_feature, const LabelOrderKey& order_key);
  virtual ~LabelableFeature();
  LabelableFeature(const LabelableFeature&) = delete;
  LabelableFeature& operator=(const LabelableFeature&) = delete;

  // Makes or reuses the feature's label and offers it through the context.
  virtual FeatureLabelingResult TryToPlaceLabel(const LabelProperties* properties,
                                                LabelPlacementContext* context,
                                                const base::reffed_ptr<LabelingParams>& params,
                                                const std::shared_ptr<platform::RunLoop>& thread,
                                                bool animate) = 0;
  virtual void SetPinned(bool pinned) { pinned_ = pinned; }
  // Kind query of tile features (null for the others).
  virtual const TileLabelableFeature* AsTileLabelableFeature() const { return nullptr; }

  const KRVFeaturePtr& feature() const { return feature_; }
  const base::reffed_ptr<LabelSource>& source() const { return source_; }
  const std::set<model::IndoorID>& indoor_ids() const { return indoor_ids_; }
  int16_t rank() const { return rank_; }
  // The zoom of the tile the feature came from; -1 for callouts.
  int32_t zoom() const { return zoom_; }
  bool is_rir_feature() const { return is_rir_feature_; }
  const LabelOrderKey& order_key() const { return order_key_; }
  bool pinned() const { return pinned_; }
  // The model object's location when it is a point of interest, else the zero point.
  model::Point2D ModelLocation() const;

  // The current properties; null only for a feature made without any.
  const LabelProperties* label_properties() const;
  // Runs the block on the pending properties (a copy of the current ones at first), then tells
  // the listener.
  void UpdateLabelProperties(const std::function<void(LabelProperties*)>& block);
  // Makes the pending properties current.
  void ApplyPendingPropertyChanges();

  // A feature reports only through a listener that is still alive, so a listener that is going
  // away is never called back.
  void SetListener(const std::weak_ptr<LabelableFeatureListener>& listener);
  void ClearListener();

  // Set by the tile when it is done with its features; jobs that still hold the feature may
  // read it.
  void SetExpired() { expired_.store(true, std::memory_order_release); }
  bool expired() const { return expired_.load(std::memory_order_acquire); }

  std::string StringValue() const;

 protected:
  void SetInitialProperties(std::unique_ptr<LabelProperties> properties);

 private:
  const KRVFeaturePtr feature_;
  const base::reffed_ptr<LabelSource> source_;
  const std::set<model::IndoorID> indoor_ids_;
  const int16_t rank_;
  const int32_t zoom_;
  const bool is_rir_feature_;
  const LabelOrderKey order_key_;
  std::atomic<bool> pinned_{false};
  std::atomic<bool> expired_{false};
  std::unique_ptr<LabelProperties> properties_;
  std::unique_ptr<LabelProperties> pending_properties_;
  mutable base::KRVx_Mutex properties_mutex_;
  std::weak_ptr<LabelableFeatureListener> listener_;
  base::KRVx_Mutex listener_mutex_;
};

// A feature of a vector tile: it knows the tile's type and a location on the map.
class TileLabelableFeature : public LabelableFeature {
 public:
  TileLabelableFeature(KRVFeaturePtr feature, const base::reffed_ptr<LabelSource>& source,
                       const std::set<model::IndoorID>& indoor_ids, int16_t rank, int32_t zoom,
                       bool is_rir_feature, const LabelOrderKey& order_key,
                       std::shared_ptr<KRVTileType> tile_type, model::Point2D location);

  const TileLabelableFeature* AsTileLabelableFeature() const override { return this; }
  const std::shared_ptr<KRVTileType>& tile_type() const { return tile_type_; }
  const model::Point2D& location() const { return location_; }

  // -1 for RIR features (shown at every zoom), zoom + 0.5 for labels shown after half a zoom,
  // else zoom - 1.
  float MinimumZoom(bool show_after_half_zoom) const;

 private:
  const std::shared_ptr<KRVTileType> tile_type_;
  const model::Point2D location_;
};

}  // namespace vector
}  // namespace krvcore
