#pragma once

#include <cstdint>

#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_frustum_2d.h"

// What the tile coordinate generators need of the map camera. The camera lives in the vector
// drawing subsystem, above the tile pipeline, so the pipeline states its needs here and the
// camera implements them.
class KRVTileCoordsGeneratorCamera {
 public:
  // The value of the camera's change token: it moves whenever anything below may have changed.
  virtual int64_t TileCoordsCameraStateToken() const = 0;
  // The position's target (not the look target): zoom tables are chosen there.
  virtual krvcore::model::Point2D TileCoordsCameraTarget() const = 0;
  virtual float TileCoordsCameraZoom() const = 0;
  // The ground footprint of the screen, and the one used for labels.
  virtual krvcore::model::WrappedFrustum2D GetFrustumProjection() const = 0;
  virtual krvcore::model::WrappedFrustum2D GetLabelingFrustumProjection() const = 0;
  // Area in square pixels of a world rectangle drawn on the screen; not finite when a corner
  // lies behind the eye.
  virtual float ComputeRect2DScreenProjectedArea(const krvcore::model::Rectangle2D& r) const = 0;

 protected:
  ~KRVTileCoordsGeneratorCamera() = default;
};
