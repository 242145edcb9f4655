#pragma once

#include <cstdint>
#include <memory>

#include "base/reffed_ptr.h"
#include "labels/labeling_behavior.h"
#include "mapview/entity_provider.h"
#include "mapview/map_view_indoor.h"
#include "model/point_2d.h"
#include "renderer/entity_renderer.h"

class KRVAnalytics;

// The calls the map view makes on its built-in providers. The providers themselves (tiles,
// labels, my-location) implement these and are handed to the view as they are built; until a
// provider is there, the settings that go to it do nothing.

class KRVVectorMapTilesProvider : public KRVEntityProvider {
 public:
  virtual bool isNightMode() const = 0;
  virtual void setNightMode(bool night) = 0;
  virtual bool isBuildingsEnabled() const = 0;
  virtual void setBuildingsEnabled(bool enabled) = 0;
  virtual bool shouldMakePOIsTappable() const = 0;
  virtual void setMakePOIsTappable(bool tappable) = 0;
  virtual int mapImageMode() const = 0;
  virtual int mapVectorMode() const = 0;
  virtual void setMapImageMode(int imageMode, int vectorMode) = 0;
  virtual bool lastTileUpdateHadAllTiles() const = 0;
  virtual void setNavigating(bool navigating) = 0;
  virtual void networkWasLost() = 0;
  virtual void networkWasFound() = 0;
  // Bits 0-1 of the vector tile performance mode are the map view's roads mode.
  virtual uint32_t glVectorTilePerformanceMode() const = 0;
  virtual void setGLVectorTilePerformanceMode(uint32_t mode,
                                              krvcore::renderer::EntityRenderer* renderer) = 0;
  virtual void setFetchOnlyRequiredBaseTiles(bool only) = 0;
  // The analytics whose tile-preparation timer the tiles are timed with (null: none).
  virtual void setAnalytics(const std::shared_ptr<KRVAnalytics>& /*analytics*/) {}

  // Indoor maps. What an indoor session is made of (no listener); with a session the provider
  // carries its tile observer and draws its floor plans, without it neither.
  virtual KRVMapIndoorContext indoorContext() const { return {}; }
  virtual void setIndoorState(const std::shared_ptr<KRVMapIndoor>& /*indoor*/) {}
  virtual void setFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& /*building*/) {}
  virtual std::shared_ptr<KRVIndoorBuilding> focusedBuilding() const { return nullptr; }
  virtual krvcore::model::IndoorID levelIDForCoordinate(KRVCoordinate /*coordinate*/) const {
    return {};
  }
};

class KRVVectorMapLabelsProvider : public KRVEntityProvider {
 public:
  virtual bool isLabelingEnabled() const = 0;
  virtual void setLabelingEnabled(bool enabled) = 0;
  virtual void setCameraFollowingUser(bool following) = 0;
  virtual void setNavigating(bool navigating) = 0;
  virtual void setPerformanceLabelingMode(bool on) = 0;
  virtual void setCameraMoving(bool moving) = 0;
  virtual bool visibleLabelsAreStable() const = 0;
  virtual bool hasDelayedRendering() const = 0;
  // The map view's labelling listener, registered while a renderer exists.
  virtual void addLabelingBehaviorListener(
      const krvcore::base::reffed_ptr<krvcore::vector::LabelingBehavior::Listener>& /*listener*/) {}
  virtual void removeLabelingBehaviorListener(
      const krvcore::base::reffed_ptr<krvcore::vector::LabelingBehavior::Listener>& /*listener*/) {}
};

class KRVVectorMapMyLocationProvider : public KRVEntityProvider {
 public:
  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setTapEnabled(bool enabled) = 0;
  virtual int locationDotMode() const = 0;
  virtual void setLocationDotMode(int mode) = 0;
  // The dot's world point; the origin when there is none.
  virtual krvcore::model::Point2D location() const = 0;
  virtual void setLocation(const krvcore::model::Point2D& location, double bearing,
                           double accuracy) = 0;
};
