/*
 * Hit tests for markup tap items. The base class keeps the item id, a weak provider and the tap
 * ordering; a tap is passed back through the provider when it still exists. Polygons and ground
 * overlays share KRVPolygonOverlapsFrustum, which moves the tap frustum into the polygon's
 * origin-relative float coordinates and tries it shifted a world width each way. Lines test the
 * frustum against their centre-line segments.
 */
#include "overlays/markup_tap_item.h"

#include <cmath>
#include <vector>

#include "model/contour_list.h"
#include "model/point_util_2d.h"
#include "model/world_point_utils.h"
#include "overlays/markup_provider.h"

using krvcore::model::Point2D;
using krvcore::model::WrappedFrustum2D;

KRVMarkupTapItem::KRVMarkupTapItem(uint64_t itemID,
                                   const std::shared_ptr<KRVMarkupProvider>& provider)
    : itemID_(itemID), provider_(provider) {
  // The provider's priority is read once here; a null provider gives the default priority.
  tapOrdering_.tapPriority = provider ? provider->tapPriority() : KRVEntityTapPriority{};
  // The low 32 bits of the id, read as signed, order markup items among themselves: id 7 gives 7,
  // id 0x80000000 gives INT32_MIN.
  tapOrdering_.zOrder = {0, static_cast<int32_t>(static_cast<uint32_t>(itemID)), 0};
  tapOrdering_.rank = 0;
}

void KRVMarkupTapItem::wasTapped() {
  if (auto provider = provider_.lock()) provider->itemTapped(itemID_);
}

bool KRVPolygonOverlapsFrustum(KRVPolygon2D& polygon, const WrappedFrustum2D& area) {
  // One world width; a frustum shifted by it finds a polygon that lies across the wrap.
  constexpr int64_t kWorld = int64_t{1} << 30;
  const krvcore::model::Rectangle2D box = area.UnwrappedBoundingBox();
  const Point2D origin = polygon.origin();
  // Done in 64 bits so that subtracting the origin and adding a world width cannot overflow.
  const int64_t lowRel = int64_t{box.low().x} - origin.x;
  const int64_t highRel = int64_t{box.high().x} - origin.x;
  const std::unique_ptr<krvcore::model::Region2D> corners = area.UnwrappedRegion();
  // k = -1, 0 and 1 try the frustum west-shifted, as is and east-shifted.
  for (int64_t k = -1; k <= 1; ++k) {
    // The shifted frustum must be representable relative to the origin.
    if (!(lowRel + k * kWorld > INT32_MIN && highRel + k * kWorld < INT32_MAX)) continue;
    std::vector<krvcore::math::Vector2f> contour;
    for (uint64_t i = 0; i < corners->NumberOfVertices(); ++i) {
      const Point2D c = corners->VertexAtIndex(i);
      // Only x is shifted; y stays relative to the origin.
      contour.push_back({static_cast<float>(int64_t{c.x} - origin.x + k * kWorld),
                         static_cast<float>(int64_t{c.y} - origin.y)});
    }
    krvcore::model::ContourList list;
    list.Append(contour, {0}, 0);
    if (polygon.overlapsContours(list)) return true;
  }
  return false;
}

KRVMarkupPolygonTapItem::KRVMarkupPolygonTapItem(
    std::shared_ptr<KRVPolygon2D> polygon, uint64_t itemID,
    const std::shared_ptr<KRVMarkupProvider>& provider)
    : KRVMarkupTapItem(itemID, provider), polygon_(std::move(polygon)) {}

bool KRVMarkupPolygonTapItem::isHitByTap(const WrappedFrustum2D& area,
                                         const platform::Point& coords,
                                         const krvcore::vector::Camera& camera) const {
  bool onGround = false;
  // Only the flag is used: a touch with no ground point under it is refused before any geometry.
  camera.GetGroundPlaneCoordinatesPt(coords, &onGround);
  if (!onGround || !polygon_) return false;
  return KRVPolygonOverlapsFrustum(*polygon_, area);
}

KRVMarkupPolylineTapItem::KRVMarkupPolylineTapItem(
    std::shared_ptr<KRVPolyline2D> polyline, uint64_t itemID,
    const std::shared_ptr<KRVMarkupProvider>& provider)
    : KRVMarkupTapItem(itemID, provider),
      polyline_(std::move(polyline)),
      bounds_(polyline_ ? polyline_->bound2D() : krvcore::model::Rectangle2D()) {}

bool KRVMarkupPolylineTapItem::isHitByTap(const WrappedFrustum2D& area, const platform::Point&,
                                          const krvcore::vector::Camera&) const {
  if (!polyline_ || !area.BoundingBox().IntersectsRectangle2D(bounds_)) return false;
  const auto& v = polyline_->vertices();
  // A single vertex has no segment, so it is never hit.
  if (v.size() < 2) return false;
  std::vector<krvcore::model::WFSegmentEndpoints> segments;
  // The frustum's edges are gathered once for all segments.
  for (uint64_t i = 0; i < area.NumberOfSegments(); ++i) segments.push_back(area.SegmentAtIndex(i));
  // Each segment hits when its end vertex lies in the frustum or it crosses a frustum edge; a
  // segment wholly inside is caught by its end vertex.
  for (size_t i = 1; i < v.size(); ++i) {
    if (area.ContainsPoint(v[i])) return true;
    for (const auto& s : segments) {
      if (krvcore::model::PointUtil2D::SegmentsIntersect(s.start, s.end, v[i - 1], v[i])) {
        return true;
      }
    }
  }
  return false;
}

KRVMarkupGroundOverlayTapItem::KRVMarkupGroundOverlayTapItem(
    const krvcore::model::WrappedRectangle2D& bounds, uint64_t itemID,
    const std::shared_ptr<KRVMarkupProvider>& provider, KRVIconDrawStyle::Ptr style)
    : KRVMarkupTapItem(itemID, provider), bounds_(bounds), style_(std::move(style)) {}

bool KRVMarkupGroundOverlayTapItem::isHitByTap(const WrappedFrustum2D& area,
                                               const platform::Point&,
                                               const krvcore::vector::Camera&) const {
  if (!bounds_) return false;
  const krvcore::model::Rectangle2D& r = bounds_->unwrapped();
  const platform::Point anchor = style_ ? style_->anchor() : platform::Point{0.5, 0.5};
  const double bearing = style_ ? style_->bearing() : 0;
  // The x anchor is measured from the low edge and the y anchor from the high edge, then
  // truncated: bounds 0,0 to 2000,1000 with anchor 0.5,0.5 give pivot 1000,500.
  const Point2D pivot{
      static_cast<int32_t>(r.low().x +
                           std::trunc((static_cast<double>(r.high().x) - r.low().x) * anchor.x)),
      static_cast<int32_t>(r.low().y +
                           std::trunc((1 - anchor.y) * (static_cast<double>(r.high().y) -
                                                        r.low().y)))};
  // The corners are turned by the negated bearing about the pivot.
  const auto corners = krvcore::utils::krvutils::Rectangle2DRotate(r, pivot, -bearing);
  const auto polygon = KRVPolygon2D::polygonForPoints(corners);
  // Corners that make no polygon hit nothing.
  return polygon && KRVPolygonOverlapsFrustum(*polygon, area);
}
