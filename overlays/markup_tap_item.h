#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "mapview/entity_tappable_ui_item.h"
#include "model/krv_polygon_2d.h"
#include "model/polyline_2d.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "model/wrapped_rectangle_2d.h"
#include "overlays/icon_draw_style.h"

class KRVMarkupProvider;

// The tap side of one markup item: the map's tap queue asks it whether a touch hits the item,
// and a hit comes back to the provider. Markup items share one tap priority; the item id orders
// them among themselves. Main thread only.
class KRVMarkupTapItem : public KRVEntityTappableUIItem {
 public:
  KRVMarkupTapItem(uint64_t itemID, const std::shared_ptr<KRVMarkupProvider>& provider);

  uint64_t itemID() const { return itemID_; }
  KRVEntityTapOrdering tapOrdering() const override { return tapOrdering_; }
  bool shouldMoveToEndOnTap() const override { return true; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D&, const platform::Point&,
                  const krvcore::vector::Camera&) const override {
    return false;
  }
  // Reports the tap to the provider, when it is still there.
  void wasTapped() override;
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override {
    return &other == this;
  }

 private:
  const uint64_t itemID_;
  const std::weak_ptr<KRVMarkupProvider> provider_;
  KRVEntityTapOrdering tapOrdering_;
};

// Whether the polygon (contours relative to its origin) overlaps the frustum or one of its
// copies a world width to either side.
bool KRVPolygonOverlapsFrustum(KRVPolygon2D& polygon, const krvcore::model::WrappedFrustum2D& area);

class KRVMarkupPolygonTapItem : public KRVMarkupTapItem {
 public:
  KRVMarkupPolygonTapItem(std::shared_ptr<KRVPolygon2D> polygon, uint64_t itemID,
                          const std::shared_ptr<KRVMarkupProvider>& provider);
  // Never hit by a touch above the horizon.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;

 private:
  const std::shared_ptr<KRVPolygon2D> polygon_;
};

class KRVMarkupPolylineTapItem : public KRVMarkupTapItem {
 public:
  KRVMarkupPolylineTapItem(std::shared_ptr<KRVPolyline2D> polyline, uint64_t itemID,
                           const std::shared_ptr<KRVMarkupProvider>& provider);
  // Only the centre line counts: the line's width plays no part.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;

 private:
  const std::shared_ptr<KRVPolyline2D> polyline_;
  const krvcore::model::Rectangle2D bounds_;
};

class KRVMarkupGroundOverlayTapItem : public KRVMarkupTapItem {
 public:
  KRVMarkupGroundOverlayTapItem(const krvcore::model::WrappedRectangle2D& bounds, uint64_t itemID,
                                const std::shared_ptr<KRVMarkupProvider>& provider,
                                KRVIconDrawStyle::Ptr style);
  // Hit in the bounds turned by the bearing about the anchor.
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point& coords,
                  const krvcore::vector::Camera& camera) const override;

 private:
  const std::optional<krvcore::model::WrappedRectangle2D> bounds_;
  const KRVIconDrawStyle::Ptr style_;
};
