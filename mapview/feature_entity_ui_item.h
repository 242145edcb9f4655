#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapview/entity_accessible_ui_item.h"
#include "mapview/entity_tappable_ui_item.h"
#include "model/coordinate.h"
#include "model/rectangle_2d.h"
#include "tiles/feature.h"
#include "vector/contour_list.h"

class KRVArea;
class KRVLine;
class KRVPointOfInterest;
class KRVFeatureEntityUIItem;

// The placed label a feature item stands for. The labelling side hands its rendered labels to
// the tiles provider through this, so that the item can be hit and ordered like the label.
class KRVFeatureItemLabel {
 public:
  virtual ~KRVFeatureItemLabel() = default;
  // Which label this is; two handles of one label give the same identity.
  virtual const void* labelIdentity() const = 0;
  virtual bool IsHitByTap(const krvcore::model::WrappedFrustum2D& area) const = 0;
  // The z-order and rank of the label's labelable feature.
  virtual KRVEntityTapOrdering::ZOrder zOrder() const = 0;
  virtual int16_t rank() const = 0;
};

// Who hears the taps on feature items (the tiles provider). Every message is optional: the
// defaults do nothing, and a force touch that is not handled answers nothing.
class KRVFeatureEntityUIItemDelegate {
 public:
  virtual ~KRVFeatureEntityUIItemDelegate() = default;
  virtual void pointOfInterestWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                        const std::shared_ptr<const KRVFeature>& /*poi*/) {}
  virtual std::optional<bool> handleForceTouchOnPointOfInterest(
      KRVFeatureEntityUIItem& /*item*/, const std::shared_ptr<const KRVFeature>& /*poi*/) {
    return std::nullopt;
  }
  virtual void calloutWasTapped(KRVFeatureEntityUIItem& /*item*/,
                                const std::shared_ptr<const KRVFeature>& /*callout*/) {}
  virtual void lineWasTapped(KRVFeatureEntityUIItem& /*item*/,
                             const std::shared_ptr<const KRVFeature>& /*line*/) {}
  virtual void areaWasTapped(KRVFeatureEntityUIItem& /*item*/,
                             const std::shared_ptr<const KRVFeature>& /*area*/) {}
};

// A tappable thing of the map with a place: nothing to hit by itself, matched by title and
// coordinate.
class KRVPlaceEntityUIItem : public KRVEntityTappableUIItem {
 public:
  explicit KRVPlaceEntityUIItem(KRVEntityTapOrdering ordering = {}) : tapOrdering_(ordering) {}

  KRVEntityTapOrdering tapOrdering() const override { return tapOrdering_; }
  bool shouldMoveToEndOnTap() const override { return true; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& /*area*/,
                  const platform::Point& /*coords*/,
                  const krvcore::vector::Camera& /*camera*/) const override {
    return false;
  }
  void wasTapped() override {}
  // Another place item with the same title within 0.0001 degrees; an item matches itself.
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override;

  virtual std::optional<std::string> placeTitle() const { return std::nullopt; }
  virtual KRVCoordinate placeCoordinate() const { return kKRVCoordinateInvalid; }
  virtual std::string description() const;

 protected:
  // The coordinate and title part of the description.
  std::string placeDescription() const;

 private:
  KRVEntityTapOrdering tapOrdering_;
};

// The item of one clickable feature of a tile or of a rendered label. Points of interest also
// serve the screen reader, so every feature item is an accessible item; only points of
// interest say they are elements.
class KRVFeatureEntityUIItem : public KRVPlaceEntityUIItem, public KRVEntityAccessibleUIItem {
 public:
  using FeaturePtr = std::shared_ptr<const KRVFeature>;
  using LabelPtr = std::shared_ptr<const KRVFeatureItemLabel>;

  // Null unless the feature is clickable and of a kind with an item (area, line, point of
  // interest, callout). Areas and lines do not keep the label.
  static std::shared_ptr<KRVFeatureEntityUIItem> itemWithFeature(const FeaturePtr& feature,
                                                                 const LabelPtr& label);
  // The tap priority of this kind of item for the feature.
  static KRVEntityTapPriority tapPriorityForFeature(const KRVFeature& feature);

  KRVFeatureEntityUIItem(FeaturePtr feature, LabelPtr label);
  KRVFeatureEntityUIItem(FeaturePtr feature, LabelPtr label, KRVEntityTapOrdering ordering);

  const FeaturePtr& feature() const { return feature_; }
  const LabelPtr& label() const { return label_; }
  const void* labelIdentity() const { return label_ ? label_->labelIdentity() : nullptr; }
  std::shared_ptr<KRVFeatureEntityUIItemDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVFeatureEntityUIItemDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  bool isClickable() const { return feature_ && feature_->isClickable(); }

  // The label's own hit test; false without a label.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;
  void wasTapped() override;
  bool handleForceTouch() override;
  // Equal items: same feature object and same label.
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override;
  bool isEqual(const KRVFeatureEntityUIItem& other) const;
  std::string description() const override;

  bool isAccessibilityElement() const override { return false; }

 protected:
  // Sends the class's tap message; false when the class has none.
  virtual bool sendTap(KRVFeatureEntityUIItemDelegate& /*delegate*/) { return false; }
  virtual std::optional<bool> sendForceTouch(KRVFeatureEntityUIItemDelegate& /*delegate*/) {
    return std::nullopt;
  }

 private:
  FeaturePtr feature_;
  LabelPtr label_;
  std::weak_ptr<KRVFeatureEntityUIItemDelegate> delegate_;
};

class KRVPointOfInterestUIItem : public KRVFeatureEntityUIItem {
 public:
  KRVPointOfInterestUIItem(FeaturePtr feature, LabelPtr label);
  static KRVEntityTapPriority tapPriorityForFeature(const KRVFeature& feature);

  const KRVPointOfInterest* pointOfInterest() const;
  std::optional<std::string> placeTitle() const override;
  KRVCoordinate placeCoordinate() const override;
  std::optional<platform::Point> tapEffectCenterForCamera(
      const krvcore::vector::Camera& camera) const override;

  bool isAccessibilityElement() const override { return true; }
  std::string accessibilityIdentifier() const override;
  std::string accessibilityLabel() const override;
  std::string accessibilityValue() const override { return {}; }
  uint64_t accessibilityTraits() const override { return 0; }
  platform::Rect accessibilityFrame() const override;

 protected:
  bool sendTap(KRVFeatureEntityUIItemDelegate& delegate) override;
  std::optional<bool> sendForceTouch(KRVFeatureEntityUIItemDelegate& delegate) override;
};

class KRVCalloutEntityUIItem : public KRVFeatureEntityUIItem {
 public:
  KRVCalloutEntityUIItem(FeaturePtr feature, LabelPtr label);
  bool shouldMoveToEndOnTap() const override { return false; }

 protected:
  bool sendTap(KRVFeatureEntityUIItemDelegate& delegate) override;
};

class KRVLineEntityUIItem : public KRVFeatureEntityUIItem {
 public:
  explicit KRVLineEntityUIItem(FeaturePtr feature);
  const KRVLine* line() const;
  // Hit when a vertex of a polyline lies in the hit region or one of its segments crosses the
  // region's outline; polylines whose bounds miss the region's box are not looked at.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;

 protected:
  bool sendTap(KRVFeatureEntityUIItemDelegate& delegate) override;
};

class KRVAreaEntityUIItem : public KRVFeatureEntityUIItem {
 public:
  explicit KRVAreaEntityUIItem(FeaturePtr feature);
  const KRVArea* area() const;
  // Hit when the tap's point on the ground lies inside one of the area's contours (even-odd);
  // a tap off the ground never hits.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;

 protected:
  bool sendTap(KRVFeatureEntityUIItemDelegate& delegate) override;

 private:
  // Made on the first hit test.
  mutable std::optional<krvcore::vector::KRVContourList> contours_;
  mutable std::vector<krvcore::model::Rectangle2D> contourBounds_;
};
