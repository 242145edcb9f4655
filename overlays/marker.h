#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/reffed_ptr.h"
#include "mapview/entity_tappable_ui_item.h"
#include "model/coordinate.h"
#include "overlays/marker_layer.h"
#include "overlays/overlay.h"
#include "overlays/panorama_marker_view.h"
#include "overlays/sticker_draw_style.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/ui/view.h"
#include "vector/camera.h"

// Usage events of the marker's setters.
inline constexpr const char kKRVSDKEventMarkerRotation[] = "mR";
inline constexpr int kKRVSDKEventMarkerRotationNumber = 211;
inline constexpr const char kKRVSDKEventMarkerAlpha[] = "mo";
inline constexpr int kKRVSDKEventMarkerAlphaNumber = 213;
inline constexpr const char kKRVSDKEventMarkerFlat[] = "mF";
inline constexpr int kKRVSDKEventMarkerFlatNumber = 210;
inline constexpr const char kKRVSDKEventMarkerDraggable[] = "md";
inline constexpr int kKRVSDKEventMarkerDraggableNumber = 207;

// The points of the square centred on a tap that must meet a marker's frame for a hit.
inline constexpr double kKRVStickerTapPadding = 4;

class KRVVectorMapView;

// The accessibility frame of something drawn over the map (a marker, the info window): its frame
// in points for the map's view camera, converted to the screen through `view`, the map view or
// the view that holds it; the zero rectangle while the map has no view camera.
platform::Rect KRVAccessibilityFrameOnMap(
    const KRVVectorMapView& map, const platform::View& view,
    const std::function<platform::Rect(const krvcore::vector::Camera&)>& frameForCamera);

// A point on the map shown as an image (the tinted default marker when none is set) or as an
// application view. Its position, rotation and opacity live on its own layer (KRVMarkerLayer), so
// that the application animates it with layer animations: each display of the layer hands the
// marker to its map, which draws it at the presented values. Made with create() or
// markerWithPosition(). Main thread, except where noted.
class KRVMarker : public KRVOverlay,
                  public KRVEntityTappableUIItem,
                  public platform::LayerDelegate {
 public:
  static std::shared_ptr<KRVMarker> create();
  static std::shared_ptr<KRVMarker> markerWithPosition(KRVCoordinate position);
  // The bundle's default marker image, loaded once per process.
  static std::shared_ptr<platform::Image> defaultMarker();
  // The default marker tinted by the colour, keeping its shape and shading: the colour's hue and
  // saturation at the marker's luminosity, cut to the marker's alpha. No colour gives the default
  // marker itself.
  static std::shared_ptr<platform::Image> markerImageWithColor(std::optional<platform::Color> color);

  // Private to create(): a marker needs its own shared pointer to become its layer's delegate.
  KRVMarker() = default;
  ~KRVMarker() override;

  uint32_t type() const override { return kKRVOverlayTypeMarker; }
  std::string className() const override { return "KRVMarker"; }

  // Position, rotation and opacity are the layer's; these setters carry no thread test. The first
  // placement never animates; a later one animates as the current transaction says.
  KRVCoordinate position() const { return layer_->coord(); }
  void setPosition(KRVCoordinate position);
  // Degrees in [0, 360).
  double rotation() const { return KRVMarkerWrapRotation(layer_->rotation()); }
  void setRotation(double rotation);
  // Not clamped here (the style clamps what it draws).
  float opacity() const { return static_cast<float>(layer_->opacity()); }
  void setOpacity(float opacity);

  const std::optional<std::string>& snippet() const { return snippet_; }
  void setSnippet(std::optional<std::string> snippet);
  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<platform::Image> icon);
  // Wins over the icon when set.
  const std::shared_ptr<platform::View>& iconView() const { return iconView_; }
  void setIconView(std::shared_ptr<platform::View> view);
  platform::Point groundAnchor() const { return groundAnchor_; }
  void setGroundAnchor(platform::Point anchor);
  platform::Point infoWindowAnchor() const { return infoWindowAnchor_; }
  void setInfoWindowAnchor(platform::Point anchor);
  bool isFlat() const { return flat_; }
  void setFlat(bool flat);
  bool isDraggable() const { return draggable_; }
  void setDraggable(bool draggable);
  bool tracksViewChanges() const { return tracksViewChanges_; }
  void setTracksViewChanges(bool tracks);
  bool tracksInfoWindowChanges() const { return tracksInfoWindowChanges_; }
  void setTracksInfoWindowChanges(bool tracks);
  // 0 for none; any other value pops the marker in when it is first shown. Takes effect at the
  // next hand-over.
  uint32_t appearAnimation() const { return appearAnimation_; }
  void setAppearAnimation(uint32_t animation);
  void setZIndex(int32_t zIndex) override;
  std::shared_ptr<KRVPanoramaMarkerView> panoramaView() const { return panoramaView_.lock(); }
  void setPanoramaView(const std::shared_ptr<KRVPanoramaMarkerView>& view);
  void setTapOrdering(const KRVEntityTapOrdering& ordering) { tapOrdering_ = ordering; }

  const std::shared_ptr<KRVMarkerLayer>& layer() const { return layer_; }
  // How the marker is drawn now (at its layer's presented rotation and opacity); built when none
  // is cached and kept until a change drops it.
  KRVStickerDrawStyle::Ptr style() const;

  // The overlay hand-over, then the panorama view's.
  void updateOnMap() override;
  // The layer displays: on the main thread (at once when already there) the style is dropped and
  // the marker handed over.
  bool displayLayer(platform::Layer& layer) override;

  // The marker's screen frame in points for a camera: zero for an invalid position and for one
  // more than twice the larger render dimension from the camera's target; smaller with distance
  // on a tilted map; the box of the frame turned by the marker's on-screen angle.
  platform::Rect frameForCamera(const krvcore::vector::Camera& camera) const;
  // Whether the tap box around a point in view points meets the marker's frame.
  bool isHitByTapAt(platform::Point point, const krvcore::vector::Camera& camera) const;
  // Writes the marker's depth for the camera as the second z-order element, as an integer that
  // orders like the depth; an invalid position leaves it.
  void updateZOrderForCamera(const krvcore::vector::Camera& camera);

  // KRVEntityTappableUIItem.
  KRVEntityTapOrdering tapOrdering() const override { return tapOrdering_; }
  bool shouldMoveToEndOnTap() const override { return true; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;
  void wasTapped() override;
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override {
    return &other == static_cast<const KRVEntityTappableUIItem*>(this);
  }

  platform::Rect accessibilityFrame() const override;
  std::shared_ptr<KRVOverlay> copy() const override;
  std::string description() const override;

 private:
  void init();
  // A new layer whose delegate is this marker.
  void createLayer();
  void dropStyle() { style_.reset(); }

  std::shared_ptr<KRVMarkerLayer> layer_;
  std::optional<std::string> snippet_;
  std::shared_ptr<platform::Image> icon_;
  std::shared_ptr<platform::View> iconView_;
  platform::Point groundAnchor_{0.5, 1.0};
  platform::Point infoWindowAnchor_{0.5, 0.0};
  bool flat_ = false;
  bool draggable_ = false;
  bool tracksViewChanges_ = true;
  bool tracksInfoWindowChanges_ = false;
  uint32_t appearAnimation_ = 0;
  std::weak_ptr<KRVPanoramaMarkerView> panoramaView_;
  KRVEntityTapOrdering tapOrdering_{{kKRVTapClassMarker, 2}, {0, 0, 0}, 0};
  mutable KRVStickerDrawStyle::Ptr style_;
};

// The marker's tap ordering depth: the float's bits as a signed integer for a non-negative
// depth, else 0x7FFFFFFF minus them (wrapping), so that the integers order as the floats do.
int32_t KRVMarkerOrderedDepth(float depth);
