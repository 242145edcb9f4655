#include "vector/gl_tile_provider_state.h"

#include <algorithm>
#include <unordered_set>

#include "base/string_printf.h"
#include "base/system_clock.h"
#include "vector/tile_service_validity.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

namespace {

// Ancestor zooms prefetched for a newly shown tile, largest first.
constexpr int32_t kPrefetchParentZooms[] = {13, 10, 6, 4, 2, 1};
// The expiry test waits for more than ten seconds of rest.
constexpr int64_t kExpirationTestIntervalMs = 10001;

// Identity, not coordinates: a new tile object for the same coordinates counts as a different
// tile. The scan is linear, so the diff loops below cost visible tiles times candidates.
bool Contains(const KRVGLTileProviderState::GLTileArray& tiles, const KRVGLTile* tile) {
  return std::any_of(tiles.begin(), tiles.end(), [tile](const auto& t) { return t.get() == tile; });
}

bool HasStrings(const KRVTile::Copyrights& strings) { return strings && !strings->empty(); }

// Set insertion merges strings shared by several tiles, so "B" from two tiles appears once; a null
// set adds nothing.
void AddStrings(const KRVTile::Copyrights& strings, KRVGLTileProviderState::Copyrights& into) {
  if (strings) into.insert(strings->begin(), strings->end());
}

}  // namespace

KRVGLTileProviderState::KRVGLTileProviderState(
    std::shared_ptr<KRVGLTileProvider> tileProvider, bool isBaseProvider, bool useFallback,
    bool prefetchParentTiles,
    std::vector<krvcore::base::reffed_ptr<krvcore::vector::MutableState>> statesToTrack)
    : lastGeneratorState_(0),
      isBaseProvider_(isBaseProvider),
      useFallback_(useFallback),
      prefetchParentTiles_(prefetchParentTiles),
      tileProvider_(std::move(tileProvider)) {
  const auto& generator = tileProvider_->tileCoordsGenerator();
  // Without a generator the start value is -1; a generator at state 5 stores 4. Either way the
  // first update sees a difference from any generator it then finds.
  lastGeneratorState_ = (generator ? generator->generatorState() : 0) - 1;
  // One slot for the provider's own state plus one per extra state, so the emplace calls below
  // never reallocate. The provider's tracker comes first.
  stateTrackers_.reserve(statesToTrack.size() + 1);
  stateTrackers_.emplace_back(tileProvider_->providerState());
  for (const auto& state : statesToTrack) stateTrackers_.emplace_back(state);
}

void KRVGLTileProviderState::didCreateRenderer(
    krvcore::renderer::EntityRenderer* renderer, std::shared_ptr<KRVGLTileResources> tileResources,
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) {
  // Stored before the move below, which hands the same pointer on to the provider.
  tileResources_ = tileResources;
  cameraStateToken_.reset();
  // An unset token differs from every camera token. A camera given here stores its token minus one
  // (7 stores 6), so an update with that unchanged camera still counts as changed.
  if (camera) cameraStateToken_ = camera->TileCoordsCameraStateToken() - 1;
  tileProvider_->didCreateRenderer(renderer, std::move(tileResources));
}

void KRVGLTileProviderState::willDestroyRenderer(krvcore::renderer::EntityRenderer* renderer) {
  tileProvider_->willDestroyRenderer(renderer);
  tileResources_ = nullptr;
  cameraStateToken_.reset();
  visibleTiles_.clear();
  visibleTilesJustAdded_.clear();
  visibleTilesJustRemoved_.clear();
  missingTileCoordinates_.clear();
  coverUnknown_ = false;
  fallbackTiles_.reset();
}

// Derived from what the last asking update left behind, so a still camera keeps reporting missing
// or unknown cover without asking again. For example, two missing coordinates and a known cover
// give 2; no missing coordinates and an unknown cover give 16.
uint64_t KRVGLTileProviderState::incompleteBits() const {
  return (missingTileCoordinates_.empty() ? 0 : kKRVTileStateTilesMissing) |
         (coverUnknown_ ? kKRVTileStateCoverUnknown : 0);
}

// Gives 0 when the provider has no tile service or the service has no clock; the expiry test then
// compares zeros.
int64_t KRVGLTileProviderState::uptimeMillis() const {
  const auto& service = tileProvider_->tileService();
  const auto& clock = service ? service->timingClock() : nullptr;
  return clock ? clock->uptimeMillis() : 0;
}

uint64_t KRVGLTileProviderState::updateTilesForCamera(const KRVTileCoordsGeneratorCamera* camera,
                                                      bool isNavigation,
                                                      bool baseTilesOnlyPerfMode) {
  // 1-2. Every token is compared, none skipped once a change is seen.
  bool changed = false;
  // A null camera leaves the stored token alone, and later in this update it yields no candidates.
  if (camera != nullptr) {
    const int64_t token = camera->TileCoordsCameraStateToken();
    if (cameraStateToken_ != token) {
      cameraStateToken_ = token;
      changed = true;
    }
  }
  if (const auto& generator = tileProvider_->tileCoordsGenerator()) {
    const int64_t state = generator->generatorState();
    if (state != lastGeneratorState_) {
      lastGeneratorState_ = state;
      changed = true;
    }
  }
  // The provider's own state comes first, so a tile delivered to the provider, which moves its
  // token, leads the next update to ask again.
  for (auto& tracker : stateTrackers_) {
    if (tracker.CheckAndUpdate()) changed = true;
  }
  if (isNavigation != lastWasNavigation_) {
    lastWasNavigation_ = isNavigation;
    changed = true;
  }
  if (baseTilesOnlyPerfMode != lastWasBaseOnly_) {
    lastWasBaseOnly_ = baseTilesOnlyPerfMode;
    changed = true;
  }
  // 3-5.
  const bool expired = tilesHaveExpired();
  // Both lists describe this frame only, so they are emptied even when the update returns early;
  // after a still frame a caller reads both as empty.
  visibleTilesJustAdded_.clear();
  visibleTilesJustRemoved_.clear();
  // Nothing moved and nothing expired: the provider is not asked, and bits 2 and 16 are repeated
  // from the last ask.
  if (!changed && !expired) return incompleteBits();

  // 6-7. The candidates.
  uint64_t bits = 0;
  // The time of this ask holds back the next expiry test until more than ten seconds after it.
  lastTileUpdateTimeMs_ = uptimeMillis();
  missingTileCoordinates_.clear();
  GLTileArray candidates;
  // Reset before the possible skip below, so a provider that is not asked reports neither missing
  // coordinates nor unknown cover.
  coverUnknown_ = false;
  // In base-tiles-only mode a non-base provider gets no candidates, so each visible tile is
  // removed. Leaving that mode flips lastWasBaseOnly_, counts as a change and brings the tiles
  // back.
  if ((!baseTilesOnlyPerfMode || isBaseProvider_) && camera) {
    // The zoom tables arriving clear the generator's cache and move its token, so this is asked
    // again then.
    const auto& generator = tileProvider_->tileCoordsGenerator();
    coverUnknown_ = generator && !generator->knowsWhichTilesExist(isNavigation);
    // If the provider returns no array, candidates stay empty and every visible tile is removed.
    // Coordinates the provider cannot show land in missingTileCoordinates_.
    if (auto tiles =
            tileProvider_->tilesForCamera(*camera, isNavigation, missingTileCoordinates_)) {
      candidates = std::move(*tiles);
    }
  }

  // 8. Loaded tiles stand in for missing coordinates, each once.
  if (useFallback_) {
    GLTileArray fallbacks;
    for (const auto& coords : missingTileCoordinates_) {
      // Each missing coordinate is asked for at its own zoom. Several missing children can yield
      // the same loaded ancestor, which Contains keeps to one entry: four missing zoom-13 children
      // of one loaded zoom-12 tile give one fallback.
      GLTilePtr best = tileProvider_->bestTileForCoords(coords, coords->zoom());
      if (best && !Contains(fallbacks, best.get())) fallbacks.push_back(std::move(best));
    }
    // Bit 8 is raised once when existing fallbacks end, and on every asking update that has any,
    // even when they are the same tiles as before.
    if (fallbacks.empty()) {
      if (fallbackTiles_) bits |= kKRVTileStateFallbacksChanged;
      fallbackTiles_.reset();
    } else {
      // Fallbacks go ahead of the provider's tiles, so new ones are appended to the visible list
      // first. A fallback that is already visible stays, because removal looks only at membership
      // in candidates.
      candidates.insert(candidates.begin(), fallbacks.begin(), fallbacks.end());
      fallbackTiles_ = std::move(fallbacks);
      bits |= kKRVTileStateFallbacksChanged;
    }
  }

  // 9. Removals.
  bool copyrightsChanged = false;
  // Removals are collected first and erased afterwards, because erasing from visibleTiles_ while
  // iterating over it would invalidate the loop.
  for (const auto& tile : visibleTiles_) {
    if (!Contains(candidates, tile.get())) visibleTilesJustRemoved_.push_back(tile);
  }
  for (const auto& tile : visibleTilesJustRemoved_) {
    bits |= kKRVTileStateTilesChanged;
    std::erase(visibleTiles_, tile);
    // A leaving tile forces a rebuild only if it carried strings; a leaving tile that has only a
    // year does not.
    if (HasStrings(tile->copyrights()) || HasStrings(tile->imageryCopyrights())) {
      copyrightsChanged = true;
    }
  }
  // 10. Additions; a candidate standing twice (fallback and provider tile) enters once.
  for (const auto& tile : candidates) {
    // A tile already visible from earlier frames is neither added again nor reported.
    if (Contains(visibleTiles_, tile.get())) continue;
    visibleTiles_.push_back(tile);
    visibleTilesJustAdded_.push_back(tile);
    bits |= kKRVTileStateTilesChanged;
    if (HasStrings(tile->copyrights()) || HasStrings(tile->imageryCopyrights()) ||
        tile->copyrightYear() != copyrightYear_) {
      copyrightsChanged = true;
    }
  }

  // 11. Copyrights of every candidate.
  if (copyrightsChanged) {
    // Rebuilt from scratch over the candidates, so a removed tile's strings vanish. The year
    // starts at -1 and takes the maximum: 2019 and 2021 give 2021, and no candidates give -1.
    Copyrights copyrights;
    Copyrights imagery;
    int32_t year = -1;
    for (const auto& tile : candidates) {
      AddStrings(tile->copyrights(), copyrights);
      AddStrings(tile->imageryCopyrights(), imagery);
      year = std::max(year, tile->copyrightYear());
    }
    copyrights_ = std::move(copyrights);
    imageryCopyrights_ = std::move(imagery);
    copyrightYear_ = year;
    bits |= kKRVTileStateCopyrightsChanged;
  }

  // 12. One prefetch of the ancestors of every added tile.
  if (prefetchParentTiles_ && !visibleTilesJustAdded_.empty()) {
    // The set merges ancestors that neighbours share. A zoom-13 tile yields parents at 10, 6, 4, 2
    // and 1, since 13 is not below its own zoom; neighbouring tiles at x 100 and 101 share all
    // five, so one prefetchTiles call carries five coordinates.
    KRVGLTileProvider::CoordsSet parents;
    for (const auto& tile : visibleTilesJustAdded_) {
      const auto coords = tile->coords();
      if (!coords) continue;
      for (int32_t zoom : kPrefetchParentZooms) {
        if (zoom < coords->zoom()) parents.insert(coords->coordsForParentZoom(zoom));
      }
    }
    if (!parents.empty()) tileProvider_->prefetchTiles(parents);
  }

  return bits | incompleteBits();
}

// Both timestamps must be more than ten seconds old. With an ask at 0 s and a test at 20 s, the
// next test waits until past 30 s. Without a tile service there is no test. The type expirations
// are used only when the service has some; the per-tile check runs either way.
bool KRVGLTileProviderState::tilesHaveExpired() {
  const auto& service = tileProvider_->tileService();
  if (!service) return false;
  const int64_t now = uptimeMillis();
  if (now - lastTileUpdateTimeMs_ < kExpirationTestIntervalMs ||
      now - lastTileExpirationTestTimeMs_ < kExpirationTestIntervalMs) {
    return false;
  }
  // Recorded before the tiles are checked, so a test that finds nothing still postpones the next
  // one by the full interval.
  lastTileExpirationTestTimeMs_ = now;
  const auto expirations = service->expirations();
  const KRVTileServiceValidity validity(*service);
  bool expired = false;
  for (const auto& tile : visibleTiles_) {
    if ((expirations && tile->hasExpiredForTileService(validity, *expirations)) ||
        tile->hasPerTileExpiredForTileService(validity)) {
      tile->setExpired(true);
      expired = true;
    }
  }
  return expired;
}

std::string KRVGLTileProviderState::description() const {
  return KRVx_StringPrintf("KRVGLTileProviderState %p: { %s }", static_cast<const void*>(this),
                           tileProvider_->description().c_str());
}
