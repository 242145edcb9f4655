/*
 * Runs one panorama scene. setPanoramaData turns the record into pano and depth maps, a tile
 * pyramid and overlay links. addTile checks and decodes each tile on the caller's thread, then
 * addDecodedTileImage installs it on the GL queue under the recursive lock. Tile queries pick what
 * to fetch next, and getNavigationAtYaw maps a tap to a neighbour and possibly a turned camera.
 * Tiles that arrive before the record, or after cleanupRenderer, are refused. The
 * adjacent-identifier set has its own mutex.
 */
#include "panoramas/engine/kerbline_scene.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

#include "base/image/image_util.h"
#include "model/coordinate_functions.h"
#include "panoramas/kerbline_angles.h"
#include "renderer/entity_renderer.h"
#include "renderer/image_data_cf.h"

using krvcore::kerbline::CameraPosition;
using krvcore::kerbline::KerblineLink;
using krvcore::kerbline::KerblineSceneMarker;
using krvcore::kerbline::kKerblinePi;
using krvcore::kerbline::kKerblineTwoPi;
using krvcore::kerbline::Overlay;
using krvcore::kerbline::Panorama;
using krvcore::kerbline::WrapKerblineYaw;

namespace {

// Sits between street names in a link text. Its length without the terminator, 3, is the step
// taken past each separator.
constexpr char kStreetSeparator[] = " / ";

// A yaw brought into [0, 2π) the way the scene's conversions do.
float WrapYaw(float yaw) { return WrapKerblineYaw(yaw); }

}  // namespace

// The renderer pointer may be null; in that case no entities are added to it.
KRVKerblineScene::KRVKerblineScene(
    const krvcore::base::reffed_ptr<krvcore::kerbline::Camera>& camera,
    krvcore::renderer::EntityRenderer* renderer,
    const krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context, bool firstScene)
    : overlay_(krvcore::base::MakeReffed<Overlay>(camera, context, firstScene)),
      renderer_(renderer),
      context_(context),
      camera_(camera) {}

KRVKerblineScene::~KRVKerblineScene() = default;

void KRVKerblineScene::setPanoramaData(
    const std::shared_ptr<const KRVKerblinePanoramaData>& record) {
  // Only the first non-null record is used; later calls return here.
  if (panoramaData_ != nullptr || record == nullptr) return;
  panoramaData_ = record;
  panoMap_ = std::make_shared<KRVKerblinePanoMap>(record->panoMapData());
  depthMap_ = std::make_shared<KRVKerblineDepthMap>(record->depthMapData());
  panoramaDepth_ = std::make_unique<krvcore::kerbline::PanoramaDepth>(depthMap_);

  // Sizes from the server are checked before they become tables; a record that fails leaves
  // the scene without a panorama.
  krvcore::base::reffed_ptr<Panorama> panorama;
  // maxZoomLevel is wider than int. A value past INT_MAX leaves panorama null instead of being
  // truncated by the cast.
  if (record->maxZoomLevel() <= INT_MAX) {
    panorama = Panorama::Create(record->originalImageWidth(), record->originalImageHeight(),
                                record->tileWidth(), record->tileHeight(),
                                static_cast<int>(record->maxZoomLevel()), panoramaDepth_.get());
  }
  if (panorama != nullptr) {
    // Rotation is applied only when a pyramid was built.
    panorama->SetRotation(record->vehicleYaw(), record->slopeYaw(), record->slopePitch());
  }
  {
    // The pyramid is published under the lock, so tile stages see either null or the finished,
    // rotated pyramid.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    panorama_ = std::move(panorama);
  }

  std::set<std::string> adjacent;
  for (const auto& link : record->links()) {
    // Links reach the overlay even without a pyramid. Each label is shortened by
    // roadLabelFromLinkText.
    overlay_->AddLink({link->yawPosition(), link->panoramaID(),
                       roadLabelFromLinkText(link->linkText(), record->streetName())});
    adjacent.insert(link->panoramaID());
  }
  {
    // The set is built locally and swapped in under its own mutex, so readers never see it half
    // filled.
    std::lock_guard<std::mutex> lock(adjacentMutex_);
    adjacentPanoramaIDs_ = std::move(adjacent);
  }
  // Overlay entities are added only when a renderer is present.
  if (renderer_ != nullptr) overlay_->AddEntitiesToRenderer(renderer_);
}

void KRVKerblineScene::addTile(const std::shared_ptr<const KRVKerblineTileData>& tile,
                               const std::shared_ptr<platform::RunLoop>& glQueue,
                               TileCallback callback) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // panorama_ is only set after panoramaData_, so the identifier comparison never meets a null
    // record. The lock is released before decoding, so decoding does not hold up the GL stage.
    if (panorama_ == nullptr || tile == nullptr ||
        panoramaData_->panoramaID() != tile->index().panoramaID()) {
      callback(true);
      return;
    }
  }
  krvcore::base::reffed_ptr<krvcore::renderer::ImageData> image = imageDataFromTile(*tile);
  // A tile that does not decode is refused rather than installed empty: an empty tile would
  // count as loaded, hide the coarser one and never be asked for again.
  if (image == nullptr) {
    callback(true);
    return;
  }
  // The queued block holds the scene weakly and so does not keep it alive. If the scene is not
  // owned by a shared pointer, lock() yields null and the tile is reported as refused.
  std::weak_ptr<KRVKerblineScene> weakScene = weak_from_this();
  glQueue->performBlock([weakScene, image = std::move(image), tile,
                         callback = std::move(callback)]() mutable {
    if (std::shared_ptr<KRVKerblineScene> scene = weakScene.lock()) {
      scene->addDecodedTileImage(std::move(image), tile->index(), callback);
    } else {
      // The view still counts the tile as in flight; it must hear that nothing came of it.
      callback(true);
    }
  });
}

void KRVKerblineScene::addDecodedTileImage(krvcore::base::reffed_ptr<krvcore::renderer::ImageData> image,
                                           const KRVKerblineTileIndex& index,
                                           const TileCallback& callback) {
  // Starts as refused, so every failed check below reports refusal.
  bool ignored = true;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    krvcore::kerbline::PanoramaLevelData* level =
        panorama_ != nullptr ? panorama_->LevelDataAt(index.zoomLevel()) : nullptr;
    // The level and bounds are checked again because cleanupRenderer may have cleared the pyramid
    // between the two stages.
    if (level != nullptr && level->Contains(index.xIndex(), index.yIndex())) {
      panorama_->SetTileAt(index.zoomLevel(), index.xIndex(), index.yIndex(), std::move(image),
                           renderer_);
      // After installing, the panorama culls what the new tile occludes.
      panorama_->CullOccluded(renderer_);
      ignored = false;
    }
  }
  // The callback runs after the lock is released, so it can re-enter the scene or take other
  // locks.
  callback(ignored);
}

krvcore::base::reffed_ptr<krvcore::renderer::ImageData> KRVKerblineScene::imageDataFromTile(
    const KRVKerblineTileData& tile) {
  // Bytes that do not decode give null, and addTile then refuses the tile.
  std::shared_ptr<platform::Image> image = KRVCreateCGImageWithData(tile.tileImageData());
  if (image == nullptr) return nullptr;
  return krvcore::renderer::ios::CGImageImageData::CreateFromCGImage(
      image, krvcore::renderer::ios::kFormatConversionRGB565);
}

void KRVKerblineScene::queryTilesToLoadUpToZoomLevel(int zoomLevel,
                                                     const krvcore::kerbline::RadianRectangle& r,
                                                     krvcore::kerbline::TileIndexSet* tiles) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (panorama_ == nullptr || tiles == nullptr) return;
  using namespace krvcore::kerbline;
  // Level 0 is always queried (range [0, 1)), so the coarsest cover is requested even when zoomed
  // in. The levels between 0 and zoomLevel are skipped. Only tiles that are not occluded, not
  // loaded, in the camera and inside r are inserted, and entries already in tiles are kept.
  panorama_->QueryTiles(0, 1, kNotOccluded, kNotLoaded, kInCamera, r,
                        std::inserter(*tiles, tiles->end()));
  // A zoom level of 0 or less would only repeat, or fall below, the level-0 query.
  if (zoomLevel > 0) {
    panorama_->QueryTiles(zoomLevel, zoomLevel + 1, kNotOccluded, kNotLoaded, kInCamera, r,
                          std::inserter(*tiles, tiles->end()));
  }
}

float KRVKerblineScene::panoramaYawFromWorldYaw(float worldYaw) const {
  const float vehicleYaw = panoramaData_ != nullptr ? panoramaData_->vehicleYaw() : 0;
  // The two conversions are inverses modulo 2π: v + (w − v + π) + π = w + 2π. With vehicle yaw 0,
  // world yaw 0 maps to panorama yaw π.
  return WrapYaw(worldYaw - vehicleYaw + kKerblinePi);
}

float KRVKerblineScene::worldYawFromPanoramaYaw(float panoramaYaw) const {
  const float vehicleYaw = panoramaData_ != nullptr ? panoramaData_->vehicleYaw() : 0;
  return WrapYaw(vehicleYaw + panoramaYaw + kKerblinePi);
}

std::optional<std::string> KRVKerblineScene::getNavigationAtYaw(
    float yaw, float pitch, krvcore::math::Vector3f* nextPanoOffset, CameraPosition* cameraPosition,
    bool* cameraPositionUpdated) {
  *cameraPositionUpdated = false;
  if (panoramaData_ == nullptr) return std::nullopt;
  const float p = panoramaYawFromWorldYaw(yaw);
  int x = 0;
  int y = 0;
  // A direction outside the pano map falls back to the nearest overlay link.
  if (!panoMap_->getIndicesForYaw(p, pitch, &x, &y)) {
    return fallbackNavigationAtYaw(yaw, nextPanoOffset);
  }
  const krvcore::math::Vector2f q = panoMap_->panoPointAtX(x, y);
  std::optional<std::string> id = panoMap_->panoIDAtX(x, y);
  // A map cell with no neighbour ends navigation here, without trying the link fallback.
  if (!id) return std::nullopt;

  // The neighbour's point turned by the vehicle heading into panorama space.
  const float v = panoramaData_->vehicleYaw();
  // o = (−(x cos v + y sin v), 0, y cos v − x sin v). With v = 0 and q = (3, 4), o = (−3, 0, 4).
  const krvcore::math::Vector3f o = {-(q.x * std::cos(v) + q.y * std::sin(v)), 0,
                            q.y * std::cos(v) - q.x * std::sin(v)};
  *nextPanoOffset = o;

  int dx = 0;
  int dy = 0;
  // If the depth map has no plane for the direction, the camera is left unchanged.
  if (depthMap_->getIndicesForYaw(p, pitch, &dx, &dy)) {
    const krvcore::math::Vector4f n = depthMap_->planeEquationAtX(dx, dy);
    // Only façades turn the next camera; the ground and far surfaces leave it as it is.
    if (std::fabs(n.z) < 0.9f) {
      // t is the distance along the tap direction to the plane. A direction parallel to the plane
      // gives an infinite or NaN t, which the range check below rejects.
      const float t = n.w / (-n.x * std::sin(p) * std::cos(pitch) -
                             n.y * std::cos(p) * std::cos(pitch) + n.z * std::sin(pitch));
      if (t > 0 && t < kMaxNavigationDepth) {
        // The hit point is built with the world yaw. h points from the next panorama to the hit,
        // and its angles follow the same x = −sin yaw convention: h = (0, 0, 5) gives yaw 0 and
        // pitch 0.
        const krvcore::math::Vector3f hit = {-std::sin(yaw) * std::cos(pitch) * t, std::sin(pitch) * t,
                                    std::cos(yaw) * std::cos(pitch) * t};
        const krvcore::math::Vector3f h = hit - o;
        const float newYaw = -std::atan2(h.x, h.z);
        const float newPitch = std::atan2(h.y, std::sqrt(h.x * h.x + h.z * h.z));
        *cameraPosition = cameraPosition->GetWithAngles(newYaw, newPitch);
        *cameraPositionUpdated = true;
      }
    }
  }
  return id;
}

std::optional<std::string> KRVKerblineScene::fallbackNavigationAtYaw(
    float yaw, krvcore::math::Vector3f* nextPanoOffset) {
  KerblineLink link;
  // With no overlay, or no link for the yaw, there is nowhere to go.
  if (overlay_ == nullptr || !overlay_->GetLinkForYaw(yaw, &link)) return std::nullopt;
  *nextPanoOffset = {-kFallbackDistance * std::sin(link.heading), 0,
                     kFallbackDistance * std::cos(link.heading)};
  return link.panoramaID;
}

void KRVKerblineScene::updateMarker(const std::shared_ptr<const KRVKerblineMarkerDrawStyle>& style,
                                    const KRVCoordinate* position, long long entityID) {
  if (panoramaData_ == nullptr || overlay_ == nullptr || position == nullptr) return;
  // Distances are compared squared. 40000 corresponds to 200 m, and the square root is taken only
  // for a marker that is shown.
  const double d2 = KRVCoordinatesFastDistanceSquared(*position, panoramaData_->coordinate());
  if (d2 <= kMaxMarkerDistanceSquared) {
    const double heading = KRVCoordinatesInitialBearing(panoramaData_->coordinate(), *position);
    overlay_->UpdateMarker(krvcore::base::MakeReffed<KerblineSceneMarker>(
        style, static_cast<float>(heading), std::sqrt(d2), entityID));
  } else {
    // A marker that drifts out of range is removed by its identifier.
    overlay_->RemoveMarker(entityID);
  }
}

void KRVKerblineScene::removeMarker(long long entityID) {
  if (overlay_ != nullptr) overlay_->RemoveMarker(entityID);
}

void KRVKerblineScene::setLinksHidden(bool hidden) {
  // The flag is kept so recreateOverlay can reapply it to a fresh overlay.
  linksHidden_ = hidden;
  if (overlay_ != nullptr) overlay_->set_hide_arrows(hidden);
}

void KRVKerblineScene::setStreetNamesHidden(bool hidden) {
  streetNamesHidden_ = hidden;
  if (overlay_ != nullptr) overlay_->set_hide_names(hidden);
}

void KRVKerblineScene::recreateOverlay() {
  if (overlay_ == nullptr) return;
  if (renderer_ != nullptr) overlay_->RemoveEntitiesFromRenderer(renderer_);
  // The new overlay is made visible (firstScene true), and its links carry the full link text
  // rather than the shortened road label.
  overlay_ = krvcore::base::MakeReffed<Overlay>(camera_, context_, true);
  if (panoramaData_ != nullptr) {
    for (const auto& link : panoramaData_->links()) {
      overlay_->AddLink({link->yawPosition(), link->panoramaID(), link->linkText()});
    }
  }
  if (renderer_ != nullptr) overlay_->AddEntitiesToRenderer(renderer_);
  // Reapplies the stored flags, since the new overlay starts with its own defaults.
  overlay_->set_hide_names(streetNamesHidden_);
  overlay_->set_hide_arrows(linksHidden_);
}

void KRVKerblineScene::cleanupRenderer() {
  // Teardown runs under the lock, so a pending tile stage afterwards sees a null pyramid and
  // refuses its tile. If the renderer is already null, panorama and overlay are kept.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (renderer_ != nullptr) {
    if (panorama_ != nullptr) {
      panorama_->RemoveAllEntities(renderer_);
      panorama_ = nullptr;
    }
    if (overlay_ != nullptr) {
      overlay_->RemoveEntitiesFromRenderer(renderer_);
      overlay_ = nullptr;
    }
  }
  renderer_ = nullptr;
}

std::string KRVKerblineScene::roadLabelFromLinkText(const std::string& linkText,
                                                    const std::string& currentStreetName) {
  // Example: with current street "Oak Ave", the text "Main St / Oak Ave" splits into 2 parts, one
  // of which matches, so the label is "Oak Ave". "Main St" alone is a single part and stays whole.
  size_t parts = 1;
  bool current = false;
  size_t start = 0;
  while (true) {
    const size_t end = linkText.find(kStreetSeparator, start);
    // When no separator follows, npos makes substr take the rest of the text.
    const std::string part = linkText.substr(start, end == std::string::npos ? end : end - start);
    current |= part == currentStreetName;
    if (end == std::string::npos) break;
    ++parts;
    start = end + sizeof(kStreetSeparator) - 1;
  }
  // The label is shortened only when there is at least one separator and a part equals the current
  // street.
  return parts >= 2 && current ? currentStreetName : linkText;
}

std::string KRVKerblineScene::panoramaID() const {
  return panoramaData_ != nullptr ? panoramaData_->panoramaID() : std::string();
}

int64_t KRVKerblineScene::maxZoomLevel() const {
  return panoramaData_ != nullptr ? panoramaData_->maxZoomLevel() : 0;
}

krvcore::base::reffed_ptr<Panorama> KRVKerblineScene::panorama() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return panorama_;
}

// Reads overlay_ without the scene lock.
bool KRVKerblineScene::hasLinks() const { return overlay_ != nullptr && !overlay_->links().empty(); }

std::set<std::string> KRVKerblineScene::adjacentPanoramaIDs() const {
  std::lock_guard<std::mutex> lock(adjacentMutex_);
  // Returns a copy, so the caller can iterate it without holding the mutex.
  return adjacentPanoramaIDs_;
}
