/*
 * Declares the my-location provider, its tap item and the delegate that hears taps. The provider
 * holds the item, and the item refers back to the provider only weakly.
 */
#pragma once

#include <memory>

#include "base/reffed_ptr.h"
#include "mapview/entity_tappable_ui_item.h"
#include "mapview/update_my_location_behavior.h"
#include "mapview/vector_map_view_providers.h"

class KRVMyLocationEntityProvider;

// Hears taps on the my-location dot.
class KRVMyLocationEntityProviderDelegate {
 public:
  virtual ~KRVMyLocationEntityProviderDelegate() = default;
  virtual void myLocationEntityProviderWasTapped(KRVMyLocationEntityProvider& provider) = 0;
};

// The dot's tap item: the square of half-side tapRadius around the dot's screen point.
class KRVMyLocationTappableUIItem : public KRVEntityTappableUIItem {
 public:
  explicit KRVMyLocationTappableUIItem(std::weak_ptr<KRVMyLocationEntityProvider> provider)
      : provider_(std::move(provider)) {}

  KRVEntityTapOrdering tapOrdering() const override;
  bool shouldMoveToEndOnTap() const override { return true; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;
  void wasTapped() override;
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override {
    // Matching is by identity only: two items match only when they are the same object.
    return &other == this;
  }
  std::optional<platform::Point> tapEffectCenterForCamera(
      const krvcore::vector::Camera& camera) const override;

 private:
  // Weak so that the provider, which holds this item, and the item do not keep each other alive.
  std::weak_ptr<KRVMyLocationEntityProvider> provider_;
};

// Puts the user's position on the map through UpdateMyLocationBehavior, which lives in the
// renderer while the provider is enabled; position and mode changes cross over as one-shot
// block behaviours. Main thread only.
class KRVMyLocationEntityProvider : public KRVVectorMapMyLocationProvider,
                                    public std::enable_shared_from_this<KRVMyLocationEntityProvider> {
 public:
  // Sets the tap item; a provider built any other way has a null tappableItem().
  static std::shared_ptr<KRVMyLocationEntityProvider> create();

  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;
  bool isTapEnabled() const { return tapEnabled_; }
  void setTapEnabled(bool enabled) override;
  // The mode is kept as uint64_t and narrowed back to int here.
  int locationDotMode() const override { return static_cast<int>(locationDotMode_); }
  void setLocationDotMode(int mode) override;
  krvcore::model::Point2D location() const override { return location_; }
  void setLocation(const krvcore::model::Point2D& location, double bearing,
                   double accuracy) override;
  // Null once the delegate given to setDelegate has been released.
  std::shared_ptr<KRVMyLocationEntityProviderDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVMyLocationEntityProviderDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // Points: half the reference sprite's width on screen; 0 without a behaviour.
  double tapRadius() const;
  const krvcore::base::reffed_ptr<UpdateMyLocationBehavior>& behavior() const { return behavior_; }
  const std::shared_ptr<KRVMyLocationTappableUIItem>& tappableItem() const {
    return tappableItem_;
  }

  // The renderer is kept as a raw pointer until willDestroyRenderer clears it, so these two calls
  // must bracket every use of it.
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) override;
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;
  // Binding looks the handler up as a shared View, while release uses the reference it is passed.
  void wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) override;
  void wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) override;

  // Private to create().
  KRVMyLocationEntityProvider() = default;

 private:
  void addBehaviorToRenderer();
  void removeBehaviorFromRenderer();
  void addOrRemoveTapEntitiesIfNeeded();

  // Not owned; valid only between didCreateRenderer and willDestroyRenderer.
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  std::shared_ptr<KRVSharedResources> sharedResources_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> textureAtlasesContext_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> behaviorCamera_;
  // Empty when the bound handler is not a platform::View.
  std::weak_ptr<KRVEntityUIHandler> uiHandler_;
  // True from addBehaviorToRenderer until removeBehaviorFromRenderer, even when no behaviour could
  // be made; behavior_ tells whether one exists.
  bool hasAddedBehaviorToRenderer_ = false;
  // Whether tappableItem_ is registered with the handler, so that add and remove each happen once.
  bool hasAddedTapEntities_ = false;
  krvcore::model::Point2D location_;
  double bearing_ = 0;
  double accuracy_ = 0;
  krvcore::base::reffed_ptr<UpdateMyLocationBehavior> behavior_;
  std::shared_ptr<KRVMyLocationTappableUIItem> tappableItem_;
  bool enabled_ = false;
  bool tapEnabled_ = false;
  // Starts in following mode and is stored widened from the int the setter takes.
  uint64_t locationDotMode_ = kKRVMyLocationModeFollowing;
  std::weak_ptr<KRVMyLocationEntityProviderDelegate> delegate_;
};
