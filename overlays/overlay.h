#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mapview/entity_accessible_ui_item.h"

class KRVMapView;
class KRVOverlay;

// Overlay types, as the map view dispatches on them. A circle answers the base's type: it is
// drawn through a proxy polygon and never handed over itself.
enum : uint32_t {
  kKRVOverlayTypeBase = 0,
  kKRVOverlayTypeMarker = 1,
  kKRVOverlayTypeGroundOverlay = 2,
  kKRVOverlayTypePolyline = 3,
  kKRVOverlayTypePolygon = 4,
};

// The drawing priority of a z-index: its sign bit flipped, so that as an unsigned value a higher
// z-index draws above a lower one and negative z-indexes below zero.
inline constexpr uint32_t KRVOverlayDrawPriority(int32_t zIndex) {
  return static_cast<uint32_t>(zIndex) ^ 0x80000000u;
}

// Receives the taps on an overlay's drawing in place of the map's delegate.
class KRVOverlayManager {
 public:
  virtual ~KRVOverlayManager() = default;
  virtual void overlayTapped(const std::shared_ptr<KRVOverlay>& overlay) = 0;
};

// The base of everything the application places on a map. A setter that changes what is drawn
// hands the overlay to its map at once (updateOverlay on the map's overlay slot), on the main
// thread; the map reads the overlay's accessors and redraws it. Overlays are made with
// std::make_shared (the hand-over passes the overlay's own shared pointer); this class is only a
// base. The overlay holds its map weakly.
class KRVOverlay : public KRVEntityAccessibleUIItem {
 public:
  ~KRVOverlay() override = default;

  virtual uint32_t type() const { return kKRVOverlayTypeBase; }
  // The class name, as descriptions and accessibility identifiers show it.
  virtual std::string className() const { return "KRVOverlay"; }

  // Setters of what is drawn store, then hand over, also when the value is unchanged; off the
  // main thread they raise "KRVThreadException" after storing.
  virtual const std::optional<std::string>& title() const { return title_; }
  virtual void setTitle(std::optional<std::string> title);
  virtual bool isTappable() const { return tappable_; }
  virtual void setTappable(bool tappable);
  virtual int32_t zIndex() const { return zIndex_; }
  virtual void setZIndex(int32_t zIndex);

  virtual std::shared_ptr<KRVMapView> map() const { return map_.lock(); }
  // Main thread (raises before any change otherwise). The old map is told first, with the
  // overlay already off it; the item id is reset; then the new map is told.
  virtual void setMap(const std::shared_ptr<KRVMapView>& map);

  // Stored only; no hand-over, no thread test.
  const std::shared_ptr<void>& userData() const { return userData_; }
  void setUserData(std::shared_ptr<void> userData) { userData_ = std::move(userData); }
  // The id of the map's item drawing the overlay; 0 when not drawn. Written by the map.
  uint64_t overlayID() const { return overlayID_; }
  void setOverlayID(uint64_t overlayID) { overlayID_ = overlayID; }
  std::shared_ptr<KRVOverlayManager> manager() const { return manager_.lock(); }
  void setManager(const std::shared_ptr<KRVOverlayManager>& manager) { manager_ = manager; }

  // Hands the overlay to its map (nothing when on none). Raises "KRVThreadException" off the
  // main thread, also for an overlay on no map.
  virtual void updateOnMap();

  // A copy of the same class on no map, with item id 0 and this overlay's properties.
  virtual std::shared_ptr<KRVOverlay> copy() const = 0;
  virtual std::string description() const;

  // Accessibility: always an element (which cannot be turned off); the identifier names the class
  // and the object; the label falls back to the title.
  bool isAccessibilityElement() const override { return true; }
  void setIsAccessibilityElement(bool) = delete;
  std::string accessibilityIdentifier() const override;
  std::string accessibilityLabel() const override;

 protected:
  KRVOverlay() { AccessibilityObject::setIsAccessibilityElement(true); }
  // The base's part of a copy: title, tappable flag, z-index and user data through the setters,
  // and the stored accessibility strings.
  void copyOverlayPropertiesTo(KRVOverlay& copy) const;
  // The overlay's own shared pointer; null only while it is being constructed.
  std::shared_ptr<KRVOverlay> self() const;
  // The stored label, not the title fallback.
  std::string storedAccessibilityLabel() const { return AccessibilityObject::accessibilityLabel(); }

 private:
  std::optional<std::string> title_;
  bool tappable_ = false;
  int32_t zIndex_ = 0;
  std::weak_ptr<KRVMapView> map_;
  std::shared_ptr<void> userData_;
  uint64_t overlayID_ = 0;
  std::weak_ptr<KRVOverlayManager> manager_;
};

// "<Class: 0x...>", the start of every overlay description.
std::string KRVObjectDescription(const std::string& className, const void* object);
