#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "vector/camera.h"
#include "vector/gl_tile.h"
#include "vector/gl_tile_provider.h"
#include "vector/mutable_state.h"

class KRVGLTileResources;

namespace krvcore::renderer {
class EntityRenderer;
}

// Result bits of KRVGLTileProviderState::updateTilesForCamera.
inline constexpr uint64_t kKRVTileStateTilesChanged = 1;
inline constexpr uint64_t kKRVTileStateTilesMissing = 2;
inline constexpr uint64_t kKRVTileStateCopyrightsChanged = 4;
inline constexpr uint64_t kKRVTileStateFallbacksChanged = 8;
// The provider's coordinate generator has no zoom tables yet, so which tiles the camera needs is
// not known: an empty visible set is then no complete frame.
inline constexpr uint64_t kKRVTileStateCoverUnknown = 16;

// The frame side of one GL tile provider of a map view: once per frame it brings the visible
// tile set up to date for the behaviour camera, asking the provider only when the camera, the
// provider, its coordinate generator, a tracked token or the navigation or base-tiles-only flag
// changed, or when a visible tile was found expired (tested at most every ten seconds). It
// stands loaded tiles in for missing coordinates, lists which tiles entered and left, keeps the
// copyrights of the visible tiles and prefetches the ancestors of newly shown tiles. It never
// touches the renderer: the tile updater moves the listed tiles' entities. Tiles compare by
// identity. Rendering thread only.
class KRVGLTileProviderState {
 public:
  using GLTilePtr = KRVGLTileProvider::GLTilePtr;
  using GLTileArray = KRVGLTileProvider::GLTileArray;
  using Copyrights = std::set<std::string>;

  KRVGLTileProviderState(
      std::shared_ptr<KRVGLTileProvider> tileProvider, bool isBaseProvider, bool useFallback,
      bool prefetchParentTiles,
      std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>> statesToTrack);

  void didCreateRenderer(krvcore::renderer::EntityRenderer* renderer,
                         std::shared_ptr<KRVGLTileResources> tileResources,
                         const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera);
  void willDestroyRenderer(krvcore::renderer::EntityRenderer* renderer);

  // Once per frame, between didCreateRenderer and willDestroyRenderer; the result bits above.
  // The camera is the behaviour camera (any tile-coordinate camera will do).
  uint64_t updateTilesForCamera(const KRVTileCoordsGeneratorCamera* camera, bool isNavigation,
                                bool baseTilesOnlyPerfMode);
  // Marks the visible tiles that expired; runs only once the visible set has been left alone
  // for more than ten seconds, and then at most every ten seconds.
  bool tilesHaveExpired();

  const std::shared_ptr<KRVGLTileProvider>& tileProvider() const { return tileProvider_; }
  bool isBaseProvider() const { return isBaseProvider_; }
  const GLTileArray& visibleTiles() const { return visibleTiles_; }
  const GLTileArray& visibleTilesJustAdded() const { return visibleTilesJustAdded_; }
  const GLTileArray& visibleTilesJustRemoved() const { return visibleTilesJustRemoved_; }
  const std::optional<GLTileArray>& fallbackTiles() const { return fallbackTiles_; }
  const KRVTileCoords::Array& missingTileCoordinates() const { return missingTileCoordinates_; }
  // Absent until first computed.
  const std::optional<Copyrights>& copyrights() const { return copyrights_; }
  const std::optional<Copyrights>& imageryCopyrights() const { return imageryCopyrights_; }
  // -1 when the visible tiles carry no year; 0 until first computed.
  int32_t copyrightYear() const { return copyrightYear_; }
  std::string description() const;

 private:
  int64_t uptimeMillis() const;
  // Bits 2 and 16 as the last update that asked the provider left them.
  uint64_t incompleteBits() const;

  std::shared_ptr<KRVGLTileResources> tileResources_;
  // The last camera token acted on; none right after attaching, so the first update asks.
  std::optional<int64_t> cameraStateToken_;
  // The generator's token is a plain counter; it is watched like the others, starting one behind.
  int64_t lastGeneratorState_;
  std::vector<krvcore::vector::MutableStateTracker> stateTrackers_;
  bool lastWasNavigation_ = false;
  bool lastWasBaseOnly_ = false;
  GLTileArray visibleTiles_;
  GLTileArray visibleTilesJustAdded_;
  GLTileArray visibleTilesJustRemoved_;
  KRVTileCoords::Array missingTileCoordinates_;
  // The last update that asked the provider could not know which tiles the camera needs.
  bool coverUnknown_ = false;
  const bool isBaseProvider_;
  const bool useFallback_;
  const bool prefetchParentTiles_;
  std::optional<Copyrights> copyrights_;
  std::optional<Copyrights> imageryCopyrights_;
  int32_t copyrightYear_ = 0;
  int64_t lastTileUpdateTimeMs_ = 0;
  int64_t lastTileExpirationTestTimeMs_ = 0;
  const std::shared_ptr<KRVGLTileProvider> tileProvider_;
  std::optional<GLTileArray> fallbackTiles_;
};
