/*
 * Keeps a polyline's path, colour, width, texture, spans and geodesic flag, and turns them into
 * world points and colour spans for the map. Each setter calls invalidate, which empties both
 * caches and hands the overlay over; points() and colorSpans() call update when their cache is
 * empty. update lays the spans over the path's segment count with WalkSpans.
 * ExpandAtSpanBoundaries then inserts a vertex wherever a boundary falls inside a segment,
 * CoordsToPoints converts the result, and each span's colours are paired with the number of
 * segments it covers.
 */
#include "overlays/polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapview/api_event_sink.h"
#include "mapview/coordinate_bounds.h"
#include "model/geometry_functions.h"
#include "overlays/coords_to_points.h"
#include "platform/foundation/log_sink.h"

namespace {

// Lengths under kTiny count as nothing, and a position t above kAlmostOne counts as the end of its
// segment.
constexpr double kTiny = 1e-10;
constexpr double kAlmostOne = 0.9999999999;

struct SpanWalk {
  std::vector<double> lengths;
  std::vector<std::shared_ptr<const KRVStrokeStyle>> styles;
};

// The spans laid over the path's segments: cut at the end, the last one extended to it, those
// with (next to) no segments skipped.
SpanWalk WalkSpans(const KRVStyleSpanArray& spans, double segments,
                   const std::optional<platform::Color>& strokeColor) {
  SpanWalk walk;
  double remaining = segments;
  for (const auto& span : spans) {
    if (!(remaining > 0)) break;
    const double length = span->segments();
    // Zero, negative and NaN lengths are skipped, so they take nothing from the line.
    if (std::isnan(length) || length < kTiny) continue;
    // Example on 5 segments: spans 2, 0, 2.5, 4 give lengths 2, 2.5, 0.5 (the last one cut). Spans
    // 1 and 1 give 1 and 4, because the segments left over are added to the last span.
    const double taken = std::min(length, remaining);
    remaining -= taken;
    walk.lengths.push_back(taken);
    walk.styles.push_back(span->style());
  }
  if (!walk.lengths.empty()) {
    walk.lengths.back() += remaining;
  } else {
    // No spans, or none that covers anything: the whole line in the stroke colour.
    walk.lengths = {segments};
    walk.styles = {KRVStrokeStyle::solidColor(strokeColor)};
  }
  return walk;
}

KRVCoordinate Interpolate(KRVCoordinate from, KRVCoordinate to, double t, bool geodesic) {
  // Geodesic interpolation follows the great circle. Otherwise the two ends are projected,
  // interpolated linearly on the map plane and unprojected.
  if (geodesic) return KRVGeometryInterpolate(from, to, t);
  return KRVUnproject(KRVMapPointInterpolate(KRVProject(from), KRVProject(to), t));
}

// The path with a vertex added wherever a span boundary falls inside a segment; counts gets the
// number of segments of the result that each span covers.
std::vector<KRVCoordinate> ExpandAtSpanBoundaries(const std::vector<KRVCoordinate>& coords,
                                                  const std::vector<double>& lengths,
                                                  bool geodesic, std::vector<int32_t>* counts) {
  const size_t n = coords.size();
  std::vector<KRVCoordinate> out;
  out.reserve(n);
  // coords must hold at least one vertex; update only calls this with two or more.
  out.push_back(coords[0]);
  // nextIndex is the index of next, the far end of the current segment from prev, and t is how far
  // along it the last output point lies. Starting with t = 1 makes the first pass step onto
  // segment 0..1.
  size_t nextIndex = 0;
  KRVCoordinate prev = coords[0];
  KRVCoordinate next = coords[0];
  double t = 1;
  for (double length : lengths) {
    int32_t count = 0;
    while (length > kTiny) {
      if (t > kAlmostOne) {
        // Rounding may leave a sliver of length at the very end of the path.
        if (nextIndex + 1 >= n) break;
        prev = next;
        next = coords[++nextIndex];
        t = 0;
      }
      // At a vertex, whole segments are copied as their end vertices at once, limited to the
      // vertices left. Example with 4 vertices and lengths 1.5, 1.5: the first span outputs c1 and
      // then the midpoint of c1..c2. The second span outputs c2 and then c3, so counts are 2 and 2
      // over 5 points.
      if (length >= 1 && t < kTiny) {
        const size_t whole = std::min(static_cast<size_t>(length + kTiny), n - nextIndex);
        out.insert(out.end(), coords.begin() + static_cast<ptrdiff_t>(nextIndex),
                   coords.begin() + static_cast<ptrdiff_t>(nextIndex + whole));
        nextIndex += whole;
        prev = coords[nextIndex - 1];
        // At the path's end t is set to 1, so the invalid next is never interpolated.
        next = nextIndex < n ? coords[nextIndex] : kKRVCoordinateInvalid;
        if (nextIndex >= n) t = 1;
        count += static_cast<int32_t>(whole);
        length -= static_cast<double>(whole);
      } else {
        const double step = std::min(1 - t, length);
        t += step;
        // At the segment's end the vertex itself is output, not an interpolated near copy.
        out.push_back(t > kAlmostOne ? next : Interpolate(prev, next, t, geodesic));
        count += 1;
        length -= step;
      }
    }
    counts->push_back(count);
  }
  return out;
}

// Infinite and NaN counts are not whole, so they count as fractional too.
bool IsWhole(double segments) { return std::isfinite(segments) && std::trunc(segments) == segments; }

}  // namespace

std::shared_ptr<KRVPolyline> KRVPolyline::polylineWithPath(const std::shared_ptr<KRVPath>& path) {
  auto polyline = std::make_shared<KRVPolyline>();
  polyline->setPath(path);
  return polyline;
}

void KRVPolyline::setPath(const std::shared_ptr<KRVPath>& path) {
  path_ = path ? path->copy(path) : nullptr;
  invalidate();
  KRVRecordAPIEvent(kKRVSDKEventPolylineSetPoints, 302);
}

void KRVPolyline::setStrokeWidth(double width) {
  strokeWidth_ = width;
  invalidate();
  KRVRecordAPIEvent(kKRVSDKEventPolylineWidth, 303);
}

void KRVPolyline::setStrokeColor(std::optional<platform::Color> color) {
  strokeColor_ = color;
  invalidate();
  KRVRecordAPIEvent(kKRVSDKEventPolylineColor, 304);
}

void KRVPolyline::setGeodesic(bool geodesic) {
  geodesic_ = geodesic;
  invalidate();
  KRVRecordAPIEvent(kKRVSDKEventPolylineGeodesic, 307);
}

void KRVPolyline::setStrokeTexture(const std::shared_ptr<platform::Image>& texture) {
  // A rejected texture is logged and cleared, and no event is counted; null clears without logging
  // or counting.
  if (texture && texture->pixelHeight() != 1) {
    char line[96];
    std::snprintf(line, sizeof line, "Polyline texture height is %zu pixels, but must be 1 pixel.",
                  static_cast<size_t>(texture->pixelHeight()));
    platform::LogSink::Log(line);
    strokeTexture_ = nullptr;
  } else {
    strokeTexture_ = texture;
    if (texture) KRVRecordAPIEvent(kKRVSDKEventPolylineTexture, 308);
  }
  invalidate();
}

void KRVPolyline::setSpans(KRVStyleSpanArray spans) {
  spans_ = std::move(spans);
  invalidate();
  // An empty array counts no event. Otherwise one event is counted, plus one if any span's style
  // is not solid, and one if any span's segment count is not whole.
  if (spans_.empty()) return;
  KRVRecordAPIEvent(kKRVSDKEventPolylineSpans, 309);
  if (std::any_of(spans_.begin(), spans_.end(),
                  [](const auto& span) { return !span->style()->isSolid(); })) {
    KRVRecordAPIEvent(kKRVSDKEventPolylineSpansGradient, 310);
  }
  if (std::any_of(spans_.begin(), spans_.end(),
                  [](const auto& span) { return !IsWhole(span->segments()); })) {
    KRVRecordAPIEvent(kKRVSDKEventPolylineSpansFractional, 311);
  }
}

void KRVPolyline::invalidate() {
  points_.clear();
  colorSpans_.clear();
  updateOnMap();
}

const std::vector<krvcore::model::Point2D>& KRVPolyline::points() {
  // With fewer than two vertices update leaves the cache empty, so every read calls it again and
  // returns empty.
  if (points_.empty()) update();
  return points_;
}

const std::vector<krvcore::vector::ColorSpan>& KRVPolyline::colorSpans() {
  if (colorSpans_.empty()) update();
  return colorSpans_;
}

void KRVPolyline::update() {
  if (!path_ || path_->count() < 2) return;
  const auto& coords = path_->coords();
  const SpanWalk walk =
      WalkSpans(spans_, static_cast<double>(coords.size() - 1), strokeColor_);
  std::vector<int32_t> counts;
  const auto expanded = ExpandAtSpanBoundaries(coords, walk.lengths, geodesic_, &counts);
  points_ = krvsdk::CoordsToPoints(expanded, geodesic_, false, &counts);
  colorSpans_.clear();
  // walk.styles, walk.lengths and counts all have one entry per span kept by WalkSpans, so
  // counts[i] is always there.
  for (size_t i = 0; i < walk.styles.size(); ++i) {
    colorSpans_.push_back({walk.styles[i]->colorPair(), counts[i]});
  }
}

std::shared_ptr<KRVOverlay> KRVPolyline::copy() const {
  auto copy = std::make_shared<KRVPolyline>();
  copyOverlayPropertiesTo(*copy);
  // Going through the setters makes the copy invalidate and count a usage event for each property,
  // as a new polyline would.
  copy->setPath(path_);
  copy->setStrokeColor(strokeColor_);
  copy->setStrokeWidth(strokeWidth_);
  copy->setGeodesic(geodesic_);
  copy->setSpans(spans_);
  copy->setStrokeTexture(strokeTexture_);
  return copy;
}

std::string KRVPolyline::description() const {
  char text[160];
  // No stroke colour prints as the default polyline colour.
  const platform::Color c = strokeColor_.value_or(kDefaultPolylineColor);
  std::snprintf(text, sizeof text, " size %zu width %f color RGBA(%g, %g, %g, %g)",
                path_ ? path_->count() : size_t{0}, strokeWidth_, c.red, c.green, c.blue, c.alpha);
  return KRVOverlay::description() + text;
}

platform::Rect KRVPolyline::accessibilityFrame() const {
  return KRVPathAccessibilityFrame(*this, path_);
}

platform::Rect KRVPathAccessibilityFrame(const KRVEntityAccessibleUIItem& item,
                                         const std::shared_ptr<KRVPath>& path) {
  auto container = item.mapAccessibilityContainer();
  if (!container) return {};
  krvcore::model::Rectangle2D rect;
  if (path && path->count() > 0) {
    // When the path gives no bounds, the zero world rectangle is used.
    if (auto bounds = path->bounds()) rect = bounds->rectangle().unwrapped();
  }
  return container->accessibilityFrameForRect(rect);
}
