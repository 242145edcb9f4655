#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/reffed_ptr.h"
#include "mapview/entity_accessible_ui_item.h"
#include "mapview/entity_provider.h"
#include "mapview/entity_tappable_ui_item.h"
#include "model/coordinate.h"
#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "overlays/offscreen_entities_host_view.h"
#include "overlays/sticker_draw_style.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"
#include "renderer/behavior.h"
#include "vector/camera.h"

inline constexpr const char kKRVBubbleBehaviorID[] = "BubbleBehavior";

// Hears of taps on the info window (the map view).
class KRVBubbleEntityProviderDelegate {
 public:
  virtual ~KRVBubbleEntityProviderDelegate() = default;
  virtual void didTapBubble() = 0;
};

class KRVBubbleBehavior;

// The map's one info window: the window's view, captured by the off-screen host, drawn as one
// upright sprite in the bubble pass with its bottom centre on the marker's info-window anchor.
// While a window shows, the provider is also its tappable and accessible item. Main thread only.
class KRVBubbleEntityProvider : public KRVEntityProvider,
                                public KRVEntityTappableUIItem,
                                public KRVEntityAccessibleUIItem {
 public:
  static std::shared_ptr<KRVBubbleEntityProvider> create(
      std::shared_ptr<KRVOffscreenEntitiesHostView> host);
  explicit KRVBubbleEntityProvider(std::shared_ptr<KRVOffscreenEntitiesHostView> host);
  ~KRVBubbleEntityProvider() override;

  // Shows the view for a marker of that style at the coordinate, or with no view, style or valid
  // coordinate takes the window away.
  void setBubbleView(const std::shared_ptr<platform::View>& view, KRVStickerDrawStyle::Ptr style,
                     KRVCoordinate position, const std::optional<std::string>& accessibilityLabel,
                     const std::optional<std::string>& accessibilityValue);
  void clearBubble();

  std::shared_ptr<KRVBubbleEntityProviderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVBubbleEntityProviderDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const KRVStickerDrawStyle::Ptr& style() const { return style_; }
  const std::shared_ptr<platform::View>& view() const { return view_; }

  // The window's frame in points for the camera: centred above the bubble anchor.
  platform::Rect frameForCamera(const krvcore::vector::Camera& camera) const;
  // Whether the 4 x 4-point box around the point meets the window's frame.
  bool isHitByTapAt(platform::Point point, const krvcore::vector::Camera& camera) const;

  // For tests: whether a sprite is drawn, how many captures failed to reach the atlas, and the
  // sprite's model matrix.
  bool hasSprite() const;
  int failedCaptures() const;
  std::optional<krvcore::math::Matrix4f> spriteTransform() const;

  // KRVEntityProvider.
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;
  void wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) override { uiHandler_ = &handler; }
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) override {
    if (uiHandler_ == &handler) uiHandler_ = nullptr;
  }

  // KRVEntityTappableUIItem.
  KRVEntityTapOrdering tapOrdering() const override { return {{kKRVTapClassBubble, 0}, {0, 0, 0}, 0}; }
  bool shouldMoveToEndOnTap() const override { return false; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;
  void wasTapped() override;
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override {
    return &other == static_cast<const KRVEntityTappableUIItem*>(this);
  }

  // Accessibility: the marker's title and snippet.
  bool isAccessibilityElement() const override { return true; }
  std::string accessibilityIdentifier() const override;
  std::string accessibilityLabel() const override { return label_.value_or(""); }
  std::string accessibilityValue() const override { return value_.value_or(""); }
  uint64_t accessibilityTraits() const override { return 0; }
  // The window's frame for the map's view camera, on the screen; the zero rectangle while the
  // window is not listed by a map.
  platform::Rect accessibilityFrame() const override;

 private:
  std::shared_ptr<KRVBubbleEntityProvider> self();

  krvcore::base::reffed_ptr<KRVBubbleBehavior> behavior_;
  KRVEntityUIHandler* uiHandler_ = nullptr;
  std::shared_ptr<platform::View> view_;
  KRVStickerDrawStyle::Ptr style_;
  krvcore::model::Point2D position_;
  std::optional<std::string> label_;
  std::optional<std::string> value_;
  std::weak_ptr<KRVBubbleEntityProviderDelegate> delegate_;
};
