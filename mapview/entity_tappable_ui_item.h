#pragma once

#include <memory>
#include <optional>

#include "mapview/entity_tap_ordering.h"
#include "model/wrapped_frustum_2d.h"
#include "platform/graphics/geometry.h"
#include "vector/camera.h"

// Something on the map that reacts to a tap (a marker, a bubble, a map feature, the my-location
// dot), registered with the map view's tap queue. Main thread only.
class KRVEntityTappableUIItem {
 public:
  virtual ~KRVEntityTappableUIItem() = default;

  // Must not change while the item is registered: items re-register to change it.
  virtual KRVEntityTapOrdering tapOrdering() const = 0;
  // Declared by items; the queue does not consult it.
  virtual bool shouldMoveToEndOnTap() const = 0;
  // Whether the tap hits the item: `area` is the hit box on the ground, `coords` the tap point
  // in view points, `camera` the view camera.
  virtual bool isHitByTap(const krvcore::model::WrappedFrustum2D& area,
                          const platform::Point& coords,
                          const krvcore::vector::Camera& camera) const = 0;
  // The item won a tap.
  virtual void wasTapped() = 0;
  // Whether the other item stands for the same thing (a re-created item of one marker).
  virtual bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const = 0;

  // Optional: a screen point for a tap effect; not consulted by the queue.
  virtual std::optional<platform::Point> tapEffectCenterForCamera(
      const krvcore::vector::Camera& /*camera*/) const {
    return std::nullopt;
  }
  // Optional: the item won a firm press. Answers whether the item acts on firm presses at all.
  virtual bool handleForceTouch() { return false; }
};
