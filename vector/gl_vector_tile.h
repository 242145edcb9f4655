#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/indoor_id.h"
#include "vector/gl_tile.h"

class KRVArea;

// A drawable vector tile: besides the drawable tile's operations, the tile updater updates it
// every frame, and the indoor level animation fades it and moves it up or down.
class KRVGLVectorTile : public KRVGLTile {
 public:
  // Applies pending diff tiles and brings the stencil states up to the offset and fade state.
  // The zoom, performance mode and navigation flag are there for tiles that draw by them.
  virtual void updateRenderer(krvcore::renderer::EntityRenderer* renderer,
                              krvcore::renderer::Behavior* behavior,
                              const std::shared_ptr<KRVGLTileResources>& tileResources,
                              float cameraZoom, uint32_t performanceMode,
                              const krvcore::model::IndoorID* focusedIndoorLevelID,
                              bool navigating) = 0;
  virtual bool hasPendingDiffTiles() const = 0;
  // 0 none, 1 drawn with the fade-in states, 2 with the fade-out states.
  virtual void setFadeState(int32_t fadeState) = 0;
  // World units.
  virtual void setVerticalOffset(float offset) = 0;
  virtual float worldUnitsFromMeters(float meters) const = 0;
  // The indoor level's background areas.
  virtual std::vector<std::shared_ptr<const KRVArea>> indoorBounds() const = 0;
};
