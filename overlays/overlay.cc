/*
 * Implements the overlay base. Setters store a value and then hand the overlay to its map through
 * updateOnMap(), which checks the main thread even when there is no map. setMap() moves the
 * overlay between maps. The rest builds descriptions, accessibility strings and the base part of
 * copies.
 */
#include "overlays/overlay.h"

#include "overlays/map_overlays.h"

#include <cstdio>

#include "mapview/map_view.h"

std::string KRVObjectDescription(const std::string& className, const void* object) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", object);
  return "<" + className + ": " + address + ">";
}

void KRVOverlay::setTitle(std::optional<std::string> title) {
  title_ = std::move(title);
  // The value is stored before updateOnMap's thread check can raise, so it stays even then; the
  // next two setters do the same.
  updateOnMap();
}

void KRVOverlay::setTappable(bool tappable) {
  tappable_ = tappable;
  updateOnMap();
}

void KRVOverlay::setZIndex(int32_t zIndex) {
  zIndex_ = zIndex;
  updateOnMap();
}

void KRVOverlay::setMap(const std::shared_ptr<KRVMapView>& map) {
  KRVMapView::RequireMainThread();
  auto old = map_.lock();
  // Same map: no hand-over, and the item id is kept.
  if (old == map) return;
  if (old) {
    // Cleared before the old map is told, so that map sees the overlay already off it.
    map_.reset();
    old->updateOverlay(self());
  }
  overlayID_ = 0;
  map_ = map;
  // The first overlay to reach a map gives it the drawing of its overlays.
  KRVMapOverlays::ensureOn(map);
  if (map) map->updateOverlay(self());
}

void KRVOverlay::updateOnMap() {
  KRVMapView::RequireMainThread();
  if (auto map = map_.lock()) map->updateOverlay(self());
}

std::shared_ptr<KRVOverlay> KRVOverlay::self() const {
  return std::const_pointer_cast<KRVOverlay>(
      std::static_pointer_cast<const KRVOverlay>(weak_from_this().lock()));
}

void KRVOverlay::copyOverlayPropertiesTo(KRVOverlay& copy) const {
  // Going through the setters makes each copy step pass the thread check; the copy has no map, so
  // nothing is handed over.
  copy.setTitle(title());
  copy.setTappable(isTappable());
  copy.setZIndex(zIndex());
  copy.setUserData(userData_);
  copy.setAccessibilityHint(accessibilityHint());
  // The stored label is copied, not the title fallback, so the copy's label still follows its own
  // title.
  copy.setAccessibilityLabel(storedAccessibilityLabel());
  copy.setAccessibilityValue(accessibilityValue());
}

std::string KRVOverlay::description() const {
  return KRVObjectDescription(className(), this) + " " + title().value_or("(null)");
}

std::string KRVOverlay::accessibilityIdentifier() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return className() + "_" + address;
}

std::string KRVOverlay::accessibilityLabel() const {
  std::string label = storedAccessibilityLabel();
  if (label.empty() && title()) return *title();
  return label;
}
