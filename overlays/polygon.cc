/*
 * Keeps a polygon's own copies of its outer path and holes, with its colours, outline width and
 * geodesic flag, and turns them into what the map draws. Every setter stores its value and then
 * calls updateOnMap. The width and colour setters also clear the cached draw style, so style()
 * builds a new one on its next call. polygon2D and outerContourPoints convert each path to a
 * closed world contour on every call and keep nothing. copy fills a new polygon through the same
 * setters, while the two colour objects are assigned directly and so are shared with the original.
 */
#include "overlays/polygon.h"

#include <cstdio>

#include "mapview/api_event_sink.h"
#include "overlays/coords_to_points.h"
#include "overlays/polyline.h"
#include "platform/foundation/exception.h"

namespace {

// A null path gives an empty contour, which polygon2D passes on as an outer contour with nothing
// to draw.
std::vector<krvcore::model::Point2D> ClosedContour(const std::shared_ptr<KRVPath>& path,
                                                   bool geodesic) {
  if (!path) return {};
  return krvsdk::CoordsToPoints(path->coords(), geodesic, true);
}

// A null colour object reads as no colour; otherwise its value is copied out.
std::optional<platform::Color> ValueOf(const KRVColorRef& color) {
  return color ? std::optional<platform::Color>(*color) : std::nullopt;
}

}  // namespace

std::shared_ptr<KRVPolygon> KRVPolygon::polygonWithPath(const std::shared_ptr<KRVPath>& path) {
  auto polygon = std::make_shared<KRVPolygon>();
  polygon->setPath(path);
  return polygon;
}

void KRVPolygon::setPath(const std::shared_ptr<KRVPath>& path) {
  // The path makes its own copy, so later changes to a mutable path passed in do not reach the
  // polygon; null clears the path and still hands over.
  path_ = path ? path->copy(path) : nullptr;
  updateOnMap();
}

void KRVPolygon::setHoles(std::optional<Holes> holes) {
  // Copies go into a separate vector and replace the argument only after every member has passed
  // the null check. A throw therefore leaves holes_ and the map untouched and counts no event. Any
  // vector, even an empty one, counts one event.
  if (holes) {
    Holes copies;
    copies.reserve(holes->size());
    for (const auto& hole : *holes) {
      if (!hole) {
        throw platform::Exception(platform::kInvalidArgumentException,
                                  "A member of holes was not a KRVPath.");
      }
      copies.push_back(hole->copy(hole));
    }
    KRVRecordAPIEvent(kKRVSDKEventPolygonHoles, 403);
    holes = std::move(copies);
  }
  holes_ = std::move(holes);
  updateOnMap();
}

void KRVPolygon::setStrokeWidth(double width) {
  strokeWidth_ = width;
  // Clearing the cache makes the next style() call rebuild from the current width and colours.
  style_ = nullptr;
  updateOnMap();
}

std::optional<platform::Color> KRVPolygon::strokeColor() const { return ValueOf(strokeColor_); }

void KRVPolygon::setStrokeColor(std::optional<platform::Color> color) {
  strokeColor_ = color ? KRVMakeColor(*color) : nullptr;
  style_ = nullptr;
  updateOnMap();
}

std::optional<platform::Color> KRVPolygon::fillColor() const { return ValueOf(fillColor_); }

void KRVPolygon::setFillColor(std::optional<platform::Color> color) {
  fillColor_ = color ? KRVMakeColor(*color) : nullptr;
  style_ = nullptr;
  updateOnMap();
}

void KRVPolygon::setGeodesic(bool geodesic) {
  geodesic_ = geodesic;
  updateOnMap();
}

KRVPolygonDrawStyle::Ptr KRVPolygon::style() {
  // Only the width and colour setters clear style_, so changing the path, holes or geodesic flag
  // keeps the same style object. A width of 0 or below, or no stroke colour, gives a style with no
  // outline.
  if (!style_) {
    KRVPolylineDrawStyle::Ptr stroke;
    if (strokeWidth_ > 0 && strokeColor_) {
      stroke = KRVPolylineDrawStyle::styleWithStrokeWidth(strokeWidth_, strokeColor_, 0);
    }
    style_ = KRVPolygonDrawStyle::styleWithFillColor(fillColor_, stroke);
  }
  return style_;
}

std::vector<krvcore::model::Point2D> KRVPolygon::outerContourPoints() const {
  return ClosedContour(path_, geodesic_);
}

std::shared_ptr<KRVPolygon2D> KRVPolygon::polygon2D() const {
  std::vector<std::vector<krvcore::model::Point2D>> holes;
  if (holes_) {
    // Holes keep their stored order and use the same geodesic flag as the outer contour.
    for (const auto& hole : *holes_) holes.push_back(ClosedContour(hole, geodesic_));
  }
  return KRVPolygon2D::polygonForPoints(outerContourPoints(), holes);
}

std::shared_ptr<KRVOverlay> KRVPolygon::copy() const {
  auto copy = std::make_shared<KRVPolygon>();
  copyOverlayPropertiesTo(*copy);
  copy->setPath(path_);
  copy->setHoles(holes_);
  // Assigned directly, so the copy shares the colour objects; styles built from them then hold the
  // same objects.
  copy->strokeColor_ = strokeColor_;
  copy->setStrokeWidth(strokeWidth_);
  copy->fillColor_ = fillColor_;
  copy->setGeodesic(geodesic_);
  return copy;
}

// No fill prints as all zeros, and no path prints size 0. The default fill prints as RGBA(0, 0, 1,
// 0.3), because %g keeps six significant digits of 0.30000001192092896. The text is truncated at
// 128 bytes.
std::string KRVPolygon::description() const {
  char text[128];
  const platform::Color c = fillColor_ ? *fillColor_ : platform::Color{0, 0, 0, 0};
  std::snprintf(text, sizeof text, " size %zu color RGBA(%g, %g, %g, %g)",
                path_ ? path_->count() : size_t{0}, c.red, c.green, c.blue, c.alpha);
  return KRVOverlay::description() + text;
}

platform::Rect KRVPolygon::accessibilityFrame() const {
  return KRVPathAccessibilityFrame(*this, path_);
}
