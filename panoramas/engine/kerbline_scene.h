#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "model/coordinate.h"
#include "model/vector3f.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/camera_position.h"
#include "panoramas/engine/kerbline_marker_draw_style.h"
#include "panoramas/engine/overlay.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_depth.h"
#include "panoramas/engine/radian_rectangle.h"
#include "panoramas/engine/tile_index.h"
#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_pano_map.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_tile_data.h"
#include "panoramas/kerbline_tile_index.h"
#include "platform/foundation/run_loop.h"
#include "renderer/image_data.h"

namespace krvcore::renderer {
class EntityRenderer;
}

// Everything a panorama view draws for one panorama: the record and its maps, the tile pyramid
// on the depth-displaced sphere and the overlay of arrows, road names and markers. It turns
// tiles into entities, tells which tiles to fetch next, answers where a double tap leads and
// places markers. Made and held by the view through a shared pointer: tiles in flight hold it
// weakly.
//
// The scene's lock guards the panorama and the renderer pointer; everything but the tile
// stages runs on the main thread.
class KRVKerblineScene : public std::enable_shared_from_this<KRVKerblineScene> {
 public:
  // Told whether a tile was refused (YES) or installed. It runs on the thread of the stage that
  // decided: the caller's or the GL queue's; the view's callback carries it to the main thread.
  using TileCallback = std::function<void(bool ignored)>;

  // Markers farther than this from the panorama (metres, squared) are not shown.
  static constexpr double kMaxMarkerDistanceSquared = 40000;
  // Where a link leads when the panorama map has no neighbour for a direction.
  static constexpr float kFallbackDistance = 20;
  // Façade hits beyond this many metres do not turn the next camera.
  static constexpr float kMaxNavigationDepth = 180;

  // The overlay is visible for the first scene of a view and transparent (to fade in) for
  // later ones.
  KRVKerblineScene(const krvcore::base::reffed_ptr<krvcore::kerbline::Camera>& camera,
                   krvcore::renderer::EntityRenderer* renderer,
                   const krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context,
                   bool firstScene);
  ~KRVKerblineScene();

  // Builds the scene from the first record; later calls change nothing. A record whose sizes do
  // not make a pyramid leaves the scene without a panorama (its tiles are refused).
  void setPanoramaData(const std::shared_ptr<const KRVKerblinePanoramaData>& record);

  // First stage, on the caller's thread: checks, decodes, then hands the installation to the
  // GL queue. Refused are tiles of another panorama, tiles before the record, after teardown or
  // outside the pyramid, and tiles that do not decode (the coarser tile stays; a later load
  // asks again).
  void addTile(const std::shared_ptr<const KRVKerblineTileData>& tile,
               const std::shared_ptr<platform::RunLoop>& glQueue, TileCallback callback);
  // Second stage, on the GL queue: installs the decoded tile and drops the tiles it covers.
  void addDecodedTileImage(krvcore::base::reffed_ptr<krvcore::renderer::ImageData> image,
                           const KRVKerblineTileIndex& index, const TileCallback& callback);
  // The tile's bytes decoded (opaque images as RGB 565), or null.
  static krvcore::base::reffed_ptr<krvcore::renderer::ImageData> imageDataFromTile(
      const KRVKerblineTileData& tile);

  // The missing, visible, uncovered tiles of level 0 and of level zoomLevel.
  void queryTilesToLoadUpToZoomLevel(int zoomLevel, const krvcore::kerbline::RadianRectangle& r,
                                     krvcore::kerbline::TileIndexSet* tiles);

  // Where a double tap at a world yaw and pitch leads: the neighbour's identifier, its offset in
  // panorama space and, when the tap hit a façade in range, the next camera turned towards it.
  std::optional<std::string> getNavigationAtYaw(float yaw, float pitch,
                                                krvcore::math::Vector3f* nextPanoOffset,
                                                krvcore::kerbline::CameraPosition* cameraPosition,
                                                bool* cameraPositionUpdated);
  // The link nearest to the yaw, 20 units along it.
  std::optional<std::string> fallbackNavigationAtYaw(float yaw, krvcore::math::Vector3f* nextPanoOffset);
  float panoramaYawFromWorldYaw(float worldYaw) const;
  float worldYawFromPanoramaYaw(float panoramaYaw) const;

  void updateMarker(const std::shared_ptr<const KRVKerblineMarkerDrawStyle>& style,
                    const KRVCoordinate* position, long long entityID);
  void removeMarker(long long entityID);

  void setLinksHidden(bool hidden);
  void setStreetNamesHidden(bool hidden);
  // Replaces the overlay by a fresh visible one labelled with the full link texts.
  void recreateOverlay();
  // Takes everything off the renderer and lets go of panorama, overlay and renderer.
  void cleanupRenderer();

  // A link text "A / B" shows only the street the viewer is on; other texts stay whole.
  static std::string roadLabelFromLinkText(const std::string& linkText,
                                           const std::string& currentStreetName);

  const std::shared_ptr<const KRVKerblinePanoramaData>& panoramaData() const {
    return panoramaData_;
  }
  std::string panoramaID() const;
  int64_t maxZoomLevel() const;
  krvcore::base::reffed_ptr<krvcore::kerbline::Overlay> overlay() const { return overlay_; }
  krvcore::base::reffed_ptr<krvcore::kerbline::Panorama> panorama() const;
  bool hasLinks() const;
  std::set<std::string> adjacentPanoramaIDs() const;
  bool linksHidden() const { return linksHidden_; }
  bool streetNamesHidden() const { return streetNamesHidden_; }

 private:
  std::shared_ptr<const KRVKerblinePanoramaData> panoramaData_;
  krvcore::base::reffed_ptr<krvcore::kerbline::Panorama> panorama_;
  krvcore::base::reffed_ptr<krvcore::kerbline::Overlay> overlay_;
  krvcore::renderer::EntityRenderer* renderer_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> context_;
  krvcore::base::reffed_ptr<krvcore::kerbline::Camera> camera_;
  std::shared_ptr<KRVKerblinePanoMap> panoMap_;
  std::shared_ptr<KRVKerblineDepthMap> depthMap_;
  std::unique_ptr<krvcore::kerbline::PanoramaDepth> panoramaDepth_;
  bool linksHidden_ = false;
  bool streetNamesHidden_ = false;
  mutable std::mutex adjacentMutex_;
  std::set<std::string> adjacentPanoramaIDs_;
  mutable std::recursive_mutex lock_;
};
