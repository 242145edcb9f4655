/*
 * Builds the tap items for clickable tile features and their rendered labels, and answers their
 * hit tests, matching and delegate calls. itemWithFeature picks a subclass by feature type, and
 * each constructor fixes a tap ordering, taken from the label when there is one and from the
 * feature's render info otherwise. A won tap goes through wasTapped to the subclass's sendTap,
 * which sends one message to the weakly held delegate; force touches take the same path through
 * sendForceTouch. Lines test their polylines against the hit region's outline. Areas turn their
 * triangle list into contours on the first hit test and keep per-contour bounds for a quick
 * reject.
 */
#include "mapview/feature_entity_ui_item.h"

#include <algorithm>

#include "base/platform_utils.h"
#include "base/string_printf.h"
#include "labels/krv_callout.h"
#include "mapview/accessibility_label_cleaner.h"
#include "model/coordinate_functions.h"
#include "model/point_util_2d.h"
#include "model/triangle_list_outlines.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/point_of_interest.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

namespace {

// Place items count as the same place within this many degrees.
constexpr double kPlaceCoordinateTolerance = 0.0001;

// The label's z-order and rank take precedence over the feature's own. Without a label the z-order
// is {0, zGrade, zWithinGrade} and the rank is the feature's. The priority is copied through
// unchanged.
KRVEntityTapOrdering OrderingForFeature(const KRVFeature& feature, const KRVFeatureItemLabel* label,
                                        KRVEntityTapPriority priority) {
  KRVEntityTapOrdering ordering;
  ordering.tapPriority = priority;
  if (label != nullptr) {
    ordering.zOrder = label->zOrder();
    ordering.rank = label->rank();
  } else {
    ordering.zOrder = {0, feature.renderOpInfo().zGrade(), feature.renderOpInfo().zWithinGrade()};
    ordering.rank = feature.rank();
  }
  return ordering;
}

// The bounding rectangle of each contour, truncated to whole world units.
std::vector<krvcore::model::Rectangle2D> ContourBounds(
    const krvcore::vector::KRVContourList& list) {
  // One entry per contour, in contour order, so that KRVAreaEntityUIItem::isHitByTap can index
  // these bounds with the contour index.
  std::vector<krvcore::model::Rectangle2D> bounds;
  bounds.reserve(list.ContourCount());
  for (size_t c = 0; c < list.ContourCount(); ++c) {
    const auto [begin, end] = list.ContourRange(c);
    // An empty contour still gets an entry, an invalid rectangle, so that later indices stay
    // aligned.
    if (begin == end) {
      bounds.push_back(krvcore::model::Rectangle2D::InvalidRectangle());
      continue;
    }
    float lowX = list.vertices_[begin].x, highX = lowX;
    float lowY = list.vertices_[begin].y, highY = lowY;
    for (size_t i = begin; i < end; ++i) {
      lowX = std::min(lowX, list.vertices_[i].x);
      highX = std::max(highX, list.vertices_[i].x);
      lowY = std::min(lowY, list.vertices_[i].y);
      highY = std::max(highY, list.vertices_[i].y);
    }
    // Casting truncates toward zero. For example, lowX -3.7 becomes -3 and highX 5.9 becomes 5.
    bounds.emplace_back(static_cast<int32_t>(lowX), static_cast<int32_t>(lowY),
                        static_cast<int32_t>(highX), static_cast<int32_t>(highY));
  }
  return bounds;
}

}  // namespace

// ---- place items

bool KRVPlaceEntityUIItem::matchesTappableUIItem(const KRVEntityTappableUIItem& other) const {
  // An item matches itself before the title check, so an item with no title still matches itself.
  if (&other == this) return true;
  const auto* place = dynamic_cast<const KRVPlaceEntityUIItem*>(&other);
  if (place == nullptr) return false;
  const std::optional<std::string> title = placeTitle();
  // A missing title never matches another item. A title also differs from an item whose title is
  // missing.
  if (!title || title != place->placeTitle()) return false;
  return KRVCoordinatesAreClose(placeCoordinate(), place->placeCoordinate(),
                                kPlaceCoordinateTolerance);
}

std::string KRVPlaceEntityUIItem::placeDescription() const {
  std::string text;
  const KRVCoordinate coordinate = placeCoordinate();
  // The " @(lat,lon)" part is left out when the coordinate is invalid.
  if (!KRVCoordinateIsInvalid(coordinate)) {
    text += KRVx_StringPrintf(" @(%.10g,%.10g)", coordinate.latitude, coordinate.longitude);
  }
  if (const std::optional<std::string> title = placeTitle()) {
    // Newlines are written as a backslash and an n, so the description stays on one line.
    for (char c : *title) {
      if (c == '\n') {
        text += "\\n";
      } else {
        text += c;
      }
    }
  }
  return text;
}

std::string KRVPlaceEntityUIItem::description() const {
  return KRVx_StringPrintf("<KRVPlaceEntityUIItem[%p]:%s>", static_cast<const void*>(this),
                           placeDescription().c_str());
}

// ---- feature items

std::shared_ptr<KRVFeatureEntityUIItem> KRVFeatureEntityUIItem::itemWithFeature(
    const FeaturePtr& feature, const LabelPtr& label) {
  // Unknown feature types give null, as do non-clickable and null features.
  if (!feature || !feature->isClickable()) return nullptr;
  switch (feature->type()) {
    case KRVFeatureTypeArea:
      return std::make_shared<KRVAreaEntityUIItem>(feature);
    case KRVFeatureTypeLine:
      return std::make_shared<KRVLineEntityUIItem>(feature);
    case KRVFeatureTypePointOfInterest:
      return std::make_shared<KRVPointOfInterestUIItem>(feature, label);
    case KRVFeatureTypeCallout:
      return std::make_shared<KRVCalloutEntityUIItem>(feature, label);
    default:
      return nullptr;
  }
}

KRVEntityTapPriority KRVFeatureEntityUIItem::tapPriorityForFeature(const KRVFeature& /*feature*/) {
  return {kKRVTapClassDefaultFeature, 0};
}

// tapPriorityForFeature is static and named here unqualified, so this constructor always uses the
// base class 16000 with priority 0. Subclasses therefore pass their own ordering through the
// three-argument constructor.
KRVFeatureEntityUIItem::KRVFeatureEntityUIItem(FeaturePtr feature, LabelPtr label)
    : KRVFeatureEntityUIItem(
          feature, label,
          OrderingForFeature(*feature, label.get(), tapPriorityForFeature(*feature))) {}

KRVFeatureEntityUIItem::KRVFeatureEntityUIItem(FeaturePtr feature, LabelPtr label,
                                               KRVEntityTapOrdering ordering)
    : KRVPlaceEntityUIItem(ordering), feature_(std::move(feature)), label_(std::move(label)) {}

bool KRVFeatureEntityUIItem::isHitByTap(const krvcore::model::WrappedFrustum2D& area,
                                        const platform::Point& /*coords*/,
                                        const krvcore::vector::Camera& /*camera*/) const {
  // The coordinates and camera are ignored, so the hit depends only on the label.
  return label_ && label_->IsHitByTap(area);
}

void KRVFeatureEntityUIItem::wasTapped() {
  // If the delegate is gone the tap is dropped. The result of sendTap is not used.
  if (auto d = delegate()) sendTap(*d);
}

bool KRVFeatureEntityUIItem::handleForceTouch() {
  auto d = delegate();
  if (!d) return false;
  // With no delegate, or when sendForceTouch gives nullopt, the answer is false.
  return sendForceTouch(*d).value_or(false);
}

bool KRVFeatureEntityUIItem::isEqual(const KRVFeatureEntityUIItem& other) const {
  // Features are compared as pointers, meaning the same object, and labels by identity. Two items
  // of one feature that both have no label are equal.
  return &other == this || (other.feature_ == feature_ && other.labelIdentity() == labelIdentity());
}

bool KRVFeatureEntityUIItem::matchesTappableUIItem(const KRVEntityTappableUIItem& other) const {
  // Only another feature item can match. A place item of another kind never does, whatever its
  // title.
  const auto* item = dynamic_cast<const KRVFeatureEntityUIItem*>(&other);
  return item != nullptr && isEqual(*item);
}

std::string KRVFeatureEntityUIItem::description() const {
  return KRVx_StringPrintf("<KRVFeatureEntityUIItem[%p]:%s %s>", static_cast<const void*>(this),
                           placeDescription().c_str(),
                           feature_ ? feature_->description().c_str() : "(null)");
}

// ---- points of interest

KRVPointOfInterestUIItem::KRVPointOfInterestUIItem(FeaturePtr feature, LabelPtr label)
    : KRVFeatureEntityUIItem(
          feature, label,
          OrderingForFeature(*feature, label.get(), tapPriorityForFeature(*feature))) {}

KRVEntityTapPriority KRVPointOfInterestUIItem::tapPriorityForFeature(const KRVFeature& feature) {
  // The static_cast is made only after the type check, so poi is either a real point of interest
  // or null.
  const auto* poi = feature.type() == KRVFeatureTypePointOfInterest
                        ? static_cast<const KRVPointOfInterest*>(&feature)
                        : nullptr;
  // Incidents are checked first, so an incident that is also a search result gets class 40000.
  // Search results get 16000, and everything else gets 8000 with priority 2.
  if (poi != nullptr && poi->isIncident()) return {kKRVTapClassIncident, 0};
  if (poi != nullptr && poi->isSearchResult()) return {kKRVTapClassDefaultFeature, 0};
  return {kKRVTapClassOtherFeature, 2};
}

const KRVPointOfInterest* KRVPointOfInterestUIItem::pointOfInterest() const {
  // A null feature or a feature of another type gives null, and every accessor below falls back on
  // that.
  return feature() && feature()->type() == KRVFeatureTypePointOfInterest
             ? static_cast<const KRVPointOfInterest*>(feature().get())
             : nullptr;
}

std::optional<std::string> KRVPointOfInterestUIItem::placeTitle() const {
  if (const KRVPointOfInterest* poi = pointOfInterest()) return poi->name();
  return std::nullopt;
}

KRVCoordinate KRVPointOfInterestUIItem::placeCoordinate() const {
  if (const KRVPointOfInterest* poi = pointOfInterest()) return poi->location().coordinate();
  return kKRVCoordinateInvalid;
}

std::optional<platform::Point> KRVPointOfInterestUIItem::tapEffectCenterForCamera(
    const krvcore::vector::Camera& camera) const {
  const KRVPointOfInterest* poi = pointOfInterest();
  if (poi == nullptr) return std::nullopt;
  // The point of interest's location, projected to screen coordinates by the given camera.
  return camera.GetScreenCoordinatesPt(poi->location());
}

std::string KRVPointOfInterestUIItem::accessibilityIdentifier() const {
  const KRVPointOfInterest* poi = pointOfInterest();
  // Without a point of interest, the identifier is the string of a default FeatureID.
  return poi != nullptr ? poi->serverID().StringValue() : krvcore::model::FeatureID().StringValue();
}

std::string KRVPointOfInterestUIItem::accessibilityLabel() const {
  const KRVPointOfInterest* poi = pointOfInterest();
  const std::string name = poi != nullptr ? poi->name() : std::string();
  // The cleaned name and the identifier both go to KRVAccessibilityLabelToUse, which gives the
  // label to use.
  return KRVAccessibilityLabelToUse(KRVx_CleanStringForAccessibilityLabel(name),
                                    accessibilityIdentifier());
}

platform::Rect KRVPointOfInterestUIItem::accessibilityFrame() const {
  const KRVPointOfInterest* poi = pointOfInterest();
  auto container = mapAccessibilityContainer();
  // An unregistered item, which has no map container, or an item without a point of interest gets
  // an empty frame.
  if (poi == nullptr || !container) return {};
  return container->accessibilityFrameForPoint(poi->location());
}

bool KRVPointOfInterestUIItem::sendTap(KRVFeatureEntityUIItemDelegate& delegate) {
  delegate.pointOfInterestWasTapped(*this, feature());
  // Returns true to say this class has a tap message.
  return true;
}

std::optional<bool> KRVPointOfInterestUIItem::sendForceTouch(
    KRVFeatureEntityUIItemDelegate& delegate) {
  // A nullopt from the delegate reaches handleForceTouch, which turns it into false.
  return delegate.handleForceTouchOnPointOfInterest(*this, feature());
}

// ---- callouts

KRVCalloutEntityUIItem::KRVCalloutEntityUIItem(FeaturePtr feature, LabelPtr label)
    : KRVFeatureEntityUIItem(feature, label,
                             OrderingForFeature(*feature, label.get(), {kKRVTapClassCallout, 0})) {}

bool KRVCalloutEntityUIItem::sendTap(KRVFeatureEntityUIItemDelegate& delegate) {
  // Like the other kinds, it sends its own message with the feature.
  delegate.calloutWasTapped(*this, feature());
  return true;
}

// ---- lines

KRVLineEntityUIItem::KRVLineEntityUIItem(FeaturePtr feature)
    : KRVFeatureEntityUIItem(
          feature, nullptr, OrderingForFeature(*feature, nullptr, {kKRVTapClassOtherFeature, 2})) {}

const KRVLine* KRVLineEntityUIItem::line() const {
  return feature() && feature()->type() == KRVFeatureTypeLine
             ? static_cast<const KRVLine*>(feature().get())
             : nullptr;
}

bool KRVLineEntityUIItem::isHitByTap(const krvcore::model::WrappedFrustum2D& area,
                                     const platform::Point& /*coords*/,
                                     const krvcore::vector::Camera& /*camera*/) const {
  const KRVLine* l = line();
  // A feature that is not a line is never hit.
  if (l == nullptr) return false;
  // The bounding box of the hit region rejects polylines cheaply before any segment test.
  const krvcore::model::WrappedRectangle2D box = area.BoundingBox();
  // The outline is closed: a segment leaving the region through its last side crosses it too.
  std::vector<krvcore::model::Point2D> outline;
  // The region's vertices are copied once, so each polyline segment can be tested against every
  // side.
  for (uint64_t i = 0; i < area.NumberOfVertices(); ++i) outline.push_back(area.VertexAtIndex(i));
  for (const auto& polyline : l->lines()) {
    // A polyline with fewer than two vertices has no segment and is skipped.
    if (!polyline || polyline->numberOfVertices() < 2) continue;
    if (!box.IntersectsRectangle2D(polyline->bound2D())) continue;
    const std::vector<krvcore::model::Point2D>& v = polyline->vertices();
    // Each step tests the segment from v[i-1] to v[i]. v[0] is never tested for containment, but
    // if only v[0] lies inside, its segment still crosses the outline.
    for (size_t i = 1; i < v.size(); ++i) {
      if (area.ContainsPoint(v[i])) return true;
      for (size_t k = 0; k < outline.size(); ++k) {
        const auto& a = outline[k];
        // The modulo closes the outline. With four vertices, k = 3 pairs with vertex 0.
        const auto& b = outline[(k + 1) % outline.size()];
        if (krvcore::model::PointUtil2D::SegmentsIntersect(v[i - 1], v[i], a, b)) return true;
      }
    }
  }
  return false;
}

bool KRVLineEntityUIItem::sendTap(KRVFeatureEntityUIItemDelegate& delegate) {
  delegate.lineWasTapped(*this, feature());
  return true;
}

// ---- areas

KRVAreaEntityUIItem::KRVAreaEntityUIItem(FeaturePtr feature)
    : KRVFeatureEntityUIItem(
          feature, nullptr, OrderingForFeature(*feature, nullptr, {kKRVTapClassOtherFeature, 2})) {}

const KRVArea* KRVAreaEntityUIItem::area() const {
  return feature() && feature()->type() == KRVFeatureTypeArea
             ? static_cast<const KRVArea*>(feature().get())
             : nullptr;
}

bool KRVAreaEntityUIItem::isHitByTap(const krvcore::model::WrappedFrustum2D& region,
                                     const platform::Point& coords,
                                     const krvcore::vector::Camera& camera) const {
  const KRVArea* a = area();
  // A feature that is not an area is never hit.
  if (a == nullptr) return false;
  bool onGround = false;
  // The tap point in view points is projected onto the ground plane. A tap above the horizon
  // leaves onGround false.
  const krvcore::model::Point2D ground = camera.GetGroundPlaneCoordinatesPt(coords, &onGround);
  if (!onGround) return false;
  // The caches are mutable and are filled here, inside a const method. This relies on the items
  // being used only on the main thread.
  if (!contours_) {
    contours_.emplace(krvcore::model::IndexedTriangleList2DToContourList(a->indexedTriangleList(),
                                                                         a->edgesIndices()));
    // The bounds are built right after the contours, so the two stay index-aligned.
    contourBounds_ = ContourBounds(*contours_);
  }
  const krvcore::model::WrappedRectangle2D box = region.BoundingBox();
  // The ground point is narrowed to float to match the contours' vertex type.
  const krvcore::math::Vector2f point{static_cast<float>(ground.x), static_cast<float>(ground.y)};
  for (size_t c = 0; c < contours_->ContourCount(); ++c) {
    // Contours whose bounds miss the region's box are skipped before the even-odd test.
    if (!box.IntersectsRectangle2D(contourBounds_[c])) continue;
    if (contours_->Contour(static_cast<int>(c)).ContainsPoint(point)) return true;
  }
  return false;
}

bool KRVAreaEntityUIItem::sendTap(KRVFeatureEntityUIItemDelegate& delegate) {
  // Sends the area message with the feature.
  delegate.areaWasTapped(*this, feature());
  return true;
}
