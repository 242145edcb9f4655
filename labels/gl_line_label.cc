/*
 * Lays out a name label along a polyline, bent with the line and optionally carrying a
 * ground-plane label group. The constructor drops repeated vertices and shapes the text once;
 * CreateLabel then requires a first successful UpdateCamera, or it returns null. UpdateCamera
 * derives the pixel scale from the camera. When that scale has drifted outside the allowed ratio,
 * or there is no centerline yet, it rebuilds the centerline through TrimCenterline, Subline and a
 * sideways shift, then the bounds, direction and curviness. Each call then recomputes flip and
 * tilt, and rebuilds the text baseline when the layout or the flip changed. The rendering state
 * built later reads centerline_, pixel_scale_, flipped_ and tilt_.
 */
#include "labels/gl_line_label.h"

#include <cmath>
#include <numbers>

#include "labels/label_font.h"
#include "labels/label_styler.h"
#include "labels/label_theme.h"
#include "model/int32_round.h"
#include "model/point_util_2d.h"
#include "model/polygon_2d.h"
#include "renderer/sprite_camera.h"
#include "renderer/vector_map_passes.h"
#include "tiles/line_label.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

using model::Point2D;

// The line without consecutive repeated vertices: a segment of length 0 has no direction, and
// the fractions along it would divide by 0.
std::shared_ptr<KRVPolyline2D> WithoutRepeatedVertices(const std::shared_ptr<KRVPolyline2D>& line) {
  // A null line is passed through unchanged.
  if (!line) return line;
  const std::vector<Point2D>& vertices = line->vertices();
  std::vector<Point2D> kept;
  kept.reserve(vertices.size());
  for (const Point2D& p : vertices) {
    // Only consecutive duplicates go: A,A,B becomes A,B, but A,B,A keeps all three.
    if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
  }
  // When nothing was dropped, the same shared object is returned rather than a new polyline.
  if (kept.size() == vertices.size()) return line;
  return std::make_shared<KRVPolyline2D>(std::move(kept));
}

// The point at distance `rest` before the end of the segment from a to b (negative), as a
// fraction of the segment computed in 32-bit floats; the offset is truncated to whole units.
Point2D PointAlongSegment(Point2D a, Point2D b, double rest, double length) {
  // rest is negative, so t = rest/length + 1: rest -3 on a segment of length 10 gives t 0.7, the
  // point 70% of the way from a to b.
  const float t = static_cast<float>(rest) / static_cast<float>(length) + 1.0f;
  return Point2D{a.x + math::TruncateToInt32(static_cast<float>(math::WrapSub(b.x, a.x)) * t),
                 a.y + math::TruncateToInt32(static_cast<float>(math::WrapSub(b.y, a.y)) * t)};
}

}  // namespace

std::shared_ptr<const KRVModelStyle> GLLineLabel::StyleForLineLabel(const model::LabelGroup& group,
                                                                    const KRVStyleTable* table,
                                                                    int32_t zoom) {
  if (table == nullptr) return nullptr;
  // Element order decides: the first element with the icon or text bit supplies the style, even if
  // a later one has both.
  for (const model::LabelElement& element : group.elements()) {
    if ((element.type & (model::LabelElement::kIcon | model::LabelElement::kText)) != 0) {
      return table->styleForStylingID(element.style_id, zoom);
    }
  }
  return nullptr;
}

base::reffed_ptr<GLLineLabel> GLLineLabel::CreateLabel(
    const std::shared_ptr<LabelableFeature>& feature,
    const std::shared_ptr<const KRVStyleTable>& style_table, int32_t zoom,
    const KRVLineLabel& line_label, const model::LabelGroup& group,
    const std::shared_ptr<KRVPolyline2D>& line, const base::reffed_ptr<Camera>& camera,
    const LabelTheme* theme, int32_t min_icon_height,
    const std::shared_ptr<KRVServerResourceManager>& resource_manager,
    const base::reffed_ptr<TextureAtlasesContext>& atlases, const SpotlightParams& /*spotlight*/,
    float min_zoom, std::shared_ptr<const KRVModelStyle> style, bool can_flip,
    std::shared_ptr<platform::RunLoop> thread) {
  // Without a camera there is no pixel scale, and without a line there is nothing to lay out, so
  // no label is made.
  if (!camera || !line) return nullptr;
  // The static default outlives every label, so the &used_theme handed to the group below stays
  // valid.
  static const LabelTheme kDefaultTheme;
  const LabelTheme& used_theme = theme != nullptr ? *theme : kDefaultTheme;
  const float render_scale = camera->render_scale();
  const int32_t font = LabelStyler::LineLabelFont(style.get(), used_theme);
  const float text_size = LabelStyler::LineLabelTextSize(style.get(), used_theme, render_scale);
  // The shift is scaled by the render scale here, so UpdateCenterline only has to multiply it by
  // the pixel scale.
  base::reffed_ptr<GLLineLabel> label(
      new GLLineLabel(feature, group.text(), renderer::KRVVectorMap::kPassIDGroundPlaneLabelIcons,
                      renderer::KRVVectorMap::kPassIDLabelTextStrokes,
                      renderer::KRVVectorMap::kPassIDLabelTextOutlines, style, min_zoom, line,
                      render_scale * line_label.shift(), line_label.anchor(),
                      line_label.anchorOffset(), text_size,
                      used_theme.line_label_bounds_height_factor, font, atlases, can_flip, thread),
      base::kAdoptRef);
  // Only styles with an icon get a group; LabelWidthPx then measures the group instead of the
  // text.
  if (style && style->hasIcon()) {
    label->SetLabelGroup(std::make_unique<GLLabelGroup>(
        group, style_table, zoom, GLLabelGroup::kLabelTypeLine, render_scale, &used_theme,
        min_icon_height, false, resource_manager, atlases ? atlases->icon_texture_cache() : nullptr,
        thread));
  }
  // The first UpdateCamera builds the centerline; a line too short for the label, or a failed
  // trim, drops the label.
  if (!label->UpdateCamera(camera)) return nullptr;
  return label;
}

GLLineLabel::GLLineLabel(const std::shared_ptr<LabelableFeature>& feature, const std::string& text,
                         renderer::PassID icon_pass, renderer::PassID text_strokes_pass,
                         renderer::PassID text_outlines_pass,
                         std::shared_ptr<const KRVModelStyle> style, float min_zoom,
                         const std::shared_ptr<KRVPolyline2D>& line, float shift, int64_t anchor,
                         float anchor_offset, float text_size, float bounds_height_factor,
                         int32_t font_type, const base::reffed_ptr<TextureAtlasesContext>& atlases,
                         bool can_flip, std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(feature, min_zoom, atlases, std::move(thread)),
      line_(WithoutRepeatedVertices(line)),
      shift_(shift),
      anchor_(anchor),
      anchor_offset_(anchor_offset),
      text_size_(text_size),
      bounds_height_factor_(bounds_height_factor),
      text_strokes_pass_(text_strokes_pass),
      text_outlines_pass_(text_outlines_pass),
      style_(std::move(style)),
      font_(CreateCTFontForLabelFont(font_type, text_size)),
      icon_pass_(icon_pass),
      can_flip_(can_flip) {
  // The tracking is the style's ratio times the text size; a label without a style gets none.
  const float tracking = style_ ? style_->textStyle().tracking_ratio_ : 0.0f;
  // Without a font, no text line is made and typographic_bounds_ keeps its default, which the
  // baseline offset below is still computed from.
  if (font_) {
    if (std::optional<text::TextLine> made =
            text::CreateCTLine(text, *font_, text_size * tracking)) {
      typographic_bounds_ = made->bounds;
      text_line_ = std::make_shared<const text::TextLine>(std::move(*made));
    }
  }
  baseline_offset_ = text::GetCenterlineBaselineOffset(typographic_bounds_);
}

GLLineLabel::GLLineLabel(const GLLineLabel& other, std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(other, thread),
      line_(other.line_),
      shift_(other.shift_),
      anchor_(other.anchor_),
      anchor_offset_(other.anchor_offset_),
      text_size_(other.text_size_),
      bounds_height_factor_(other.bounds_height_factor_),
      typographic_bounds_(other.typographic_bounds_),
      baseline_offset_(other.baseline_offset_),
      text_strokes_pass_(other.text_strokes_pass_),
      text_outlines_pass_(other.text_outlines_pass_),
      style_(other.style_),
      pixel_scale_(other.pixel_scale_),
      centerline_(other.centerline_),
      line_direction_(other.line_direction_),
      too_curvy_to_tilt_(other.too_curvy_to_tilt_),
      flip_known_(other.flip_known_),
      flipped_(other.flipped_),
      tilt_(other.tilt_),
      text_line_(other.text_line_),
      font_(other.font_),
      glyphs_prefetched_(other.glyphs_prefetched_),
      icon_pass_(other.icon_pass_),
      can_flip_(other.can_flip_) {
  // bounds_ owns its regions, so each one is cloned. Texts, the text group and the icons are not
  // copied; the copy builds its own when first drawn.
  for (const auto& region : other.bounds_) bounds_.push_back(region->Clone());
  // Cloned for the copy's thread and re-owned by the copy through SetLabelGroup.
  if (other.label_group_) SetLabelGroup(other.label_group_->Clone(thread));
}

GLLineLabel::~GLLineLabel() = default;

void GLLineLabel::SetLabelGroup(std::unique_ptr<GLLabelGroup> group) {
  label_group_ = std::move(group);
  // The group is pointed back at this label, which is why a clone must reset it.
  if (label_group_) label_group_->set_owner(this);
}

base::reffed_ptr<GLLabel> GLLineLabel::Clone(std::shared_ptr<platform::RunLoop> thread) const {
  return base::reffed_ptr<GLLabel>(new GLLineLabel(*this, std::move(thread)), base::kAdoptRef);
}

std::vector<const model::Region2D*> GLLineLabel::Bounds() const {
  std::vector<const model::Region2D*> out;
  for (const auto& region : bounds_) out.push_back(region.get());
  return out;
}

void GLLineLabel::SetLayoutForTesting(float pixel_scale,
                                      std::shared_ptr<KRVPolyline2D> centerline) {
  pixel_scale_ = pixel_scale;
  centerline_ = std::move(centerline);
}

bool GLLineLabel::UpdateCamera(const base::reffed_ptr<Camera>& camera) {
  if (!camera) return false;
  const renderer::SpriteCameraValues values = camera->GetSpriteCameraValues();
  // World units per pixel: distance 1000, render height 500 and distance factor 2 give 1.
  const float new_scale = static_cast<float>(
      values.distance / (static_cast<double>(values.render_height_px) * values.distance_factor));
  const float ratio = new_scale / pixel_scale_;
  // The layout is kept only while the scale stays within the ratio band around the one it was
  // built for. pixel_scale_ starts at -1 and centerline_ starts null, so the first call always
  // builds.
  const bool keep = centerline_ && ratio > kMinPixelSizeRatio && ratio < kMaxPixelSizeRatio;
  if (!keep) {
    pixel_scale_ = new_scale;
    // On failure centerline_ is already null, and the caller treats the label as having no place
    // on the line.
    if (!UpdateCenterline() || !centerline_) return false;
  }
  // Rotation is recomputed on every call, even when the layout is kept, since the screen direction
  // changes with the camera.
  const Rotation rotation = ComputeRotation(*camera);
  tilt_ = rotation.tilt;
  flipped_ = rotation.flipped;
  flip_known_ = true;
  // baseline_flipped_ records which flip the current baseline was built for. The baseline is
  // rebuilt only after a relayout or a change of reading direction, and the scale is updated only
  // after a relayout.
  if (!texts_.empty() && (!keep || flipped_ != baseline_flipped_)) {
    const base::reffed_ptr<text::GLText>& text = texts_.front();
    text->set_baseline(ConstructTextBaseline());
    baseline_flipped_ = flipped_;
    if (!keep) text->set_scale(pixel_scale_);
  }
  return true;
}

bool GLLineLabel::UpdateCenterline() {
  std::shared_ptr<KRVPolyline2D> centerline = TrimCenterline();
  // Fewer than two vertices have no direction; centerline_ is cleared so that drawing and bounds
  // see no layout.
  if (!centerline || centerline->numberOfVertices() < 2) {
    centerline_ = nullptr;
    return false;
  }
  if (shift_ != 0) {
    const double length = centerline->length();
    const double middle = length / 2;
    Point2D d;
    // The direction is sampled between one pixel before and one pixel after the middle. A line
    // shorter than two pixels uses its first segment instead.
    if (pixel_scale_ > middle) {
      d = centerline->segmentAtIndex(0);
    } else {
      d = centerline->interpolate(static_cast<float>((middle + pixel_scale_) / length)) -
          centerline->interpolate(static_cast<float>((middle - pixel_scale_) / length));
    }
    const double norm = std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
    // Converts the shift from pixels to world units.
    const double along = static_cast<double>(shift_) * pixel_scale_;
    Point2D offset;
    if (norm == 0) {
      offset = Point2D{math::TruncateToInt32(-along), 0};
    } else {
      // offset = along·(d.y, −d.x)/|d|, the right-hand normal. With d = (10,0) and along 5, k =
      // −0.5 and the offset is (0, −5).
      const double k = -along / norm;
      offset = Point2D{math::TruncateToInt32(k * -static_cast<double>(d.y)),
                       math::TruncateToInt32(k * static_cast<double>(d.x))};
    }
    centerline = centerline->offsetWithPoint(offset);
  }
  centerline_ = centerline;
  // Bounds, direction and curviness all follow the new centerline, so they are rebuilt together.
  bounds_.clear();
  bounds_.push_back(ComputeBounds(bounds_height_factor_));
  // Bearing degrees to radians.
  line_direction_ = ComputeLineDirection(centerline_.get()) * std::numbers::pi / 180;
  too_curvy_to_tilt_ = IsTooCurvyToTilt(*centerline_);
  // The new centerline may face differently on screen, so the next rotation picks its reference
  // from the screen vector instead of the old flip.
  flip_known_ = false;
  return true;
}

float GLLineLabel::LabelWidthPx() const {
  return label_group_ ? label_group_->width() : typographic_bounds_.width;
}

std::shared_ptr<KRVPolyline2D> GLLineLabel::TrimCenterline() const {
  if (!line_) return nullptr;
  // l is the label length in world units; o is the anchor offset in world units.
  const double l = static_cast<double>(pixel_scale_) * LabelWidthPx();
  const double length = line_->length();
  const double o = static_cast<double>(anchor_offset_) * pixel_scale_;
  // An anchor offset past the end of the line leaves no room for the label.
  if (o > length) return nullptr;
  double c = length / 2;
  if (anchor_ == kAnchorStart) c = o + l / 2;
  if (anchor_ == kAnchorEnd) c = length - o - l / 2;
  // The stretch keeps a margin from the ends of up to two text sizes, but never more than half the
  // line's slack. With length 100, l 40, scale 1 and text size 12, the margin is min(24, 30) = 24.
  const double margin =
      std::min(2.0 * pixel_scale_ * static_cast<double>(text_size_), (length - l) / 2);
  double s = c - l / 2;
  double e;
  // Clamping keeps the stretch length l. In the example, anchoring at the start with o 0 gives c
  // 20 and s 0; this becomes s 24, e 64, while the middle anchor gives 30..70.
  if (s < margin) {
    s = margin;
    e = margin + l;
  } else {
    e = c + l / 2;
    if (e > length - margin) {
      e = length - margin;
      s = e - l;
    }
  }
  return Subline(*line_, s, e);
}

std::shared_ptr<KRVPolyline2D> GLLineLabel::Subline(const KRVPolyline2D& line, double s, double e) {
  const std::vector<Point2D>& v = line.vertices();
  const uint64_t n = v.size();
  const uint64_t last_segment = n == 0 ? 0 : n - 1;
  std::vector<Point2D> points;
  uint64_t start = last_segment;
  for (uint64_t i = 0; i + 1 < n; ++i) {
    const double length = line.segmentLengthAtIndex(i);
    // s is consumed segment by segment until it falls inside segment i. A start within tolerance
    // of the segment's end adds no cut point, since vertex i+1 is added below.
    if (s - length <= kSublineTolerance) {
      if (s - length < -kSublineTolerance && length > 0) {
        points.push_back(PointAlongSegment(v[i], v[i + 1], s - length, length));
      }
      // e has been reduced by the same skipped lengths, so the second loop resumes from the start
      // segment.
      start = i;
      break;
    }
    s -= length;
    e -= length;
  }
  uint64_t end = last_segment;
  bool has_end_point = false;
  Point2D end_point;
  for (uint64_t j = start; j + 1 < n; ++j) {
    const double length = line.segmentLengthAtIndex(j);
    if (e - length <= kSublineTolerance) {
      // Example: vertices (0,0),(10,0),(20,0), s 5, e 15. The start cut is (5,0) on segment 0 and
      // the end cut is (15,0) on segment 1, with vertex (10,0) between them.
      if (e - length < kSublineTolerance && length > 0) {
        end_point = PointAlongSegment(v[j], v[j + 1], e - length, length);
        has_end_point = true;
      }
      end = j;
      break;
    }
    e -= length;
  }
  // Vertices strictly after the start segment up to the end segment. When e is past the line's
  // length, end stays at the last vertex, so the stretch runs to the end of the line.
  for (uint64_t k = start + 1; k <= end && k < n; ++k) points.push_back(v[k]);
  if (has_end_point) points.push_back(end_point);
  // A cut point that truncates onto its neighbouring vertex would make a segment of length 0.
  std::vector<Point2D> kept;
  kept.reserve(points.size());
  for (const Point2D& p : points) {
    if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
  }
  return std::make_shared<KRVPolyline2D>(std::move(kept));
}

std::unique_ptr<model::Region2D> GLLineLabel::ComputeBounds(float factor) const {
  std::vector<Point2D> polygon;
  // Without a centerline the region is an empty polygon.
  if (!centerline_ || centerline_->numberOfVertices() < 2) {
    return std::make_unique<model::Polygon2D>(std::move(polygon));
  }
  const std::vector<Point2D>& p = centerline_->vertices();
  const size_t n = p.size();
  // h is the half-height of the band in world units.
  const double h = static_cast<double>(pixel_scale_) * text_size_ * factor * 0.5;
  polygon.resize(2 * n);
  for (size_t k = 1; k < n; ++k) {
    const double dx = math::WrapSub(p[k].x, p[k - 1].x);
    const double dy = math::WrapSub(p[k].y, p[k - 1].y);
    const double len = std::hypot(dx, dy);
    // The offset is the left-hand normal of the segment ending at p[k], h long; p[0] reuses the
    // first segment's offset.
    const Point2D offset = len == 0 ? Point2D{math::TruncateToInt32(h), 0}
                                    : Point2D{math::TruncateToInt32(-dy * h / len),
                                              math::TruncateToInt32(dx * h / len)};
    // One side runs forward and the other back in reverse order, giving a closed outline. For
    // (0,0)→(10,0) with h 3: (0,−3),(10,−3),(10,3),(0,3).
    polygon[k] = p[k] - offset;
    polygon[2 * n - 1 - k] = p[k] + offset;
    if (k == 1) {
      polygon[0] = p[0] - offset;
      polygon[2 * n - 1] = p[0] + offset;
    }
  }
  return std::make_unique<model::Polygon2D>(std::move(polygon));
}

double GLLineLabel::ComputeLineDirection(const KRVPolyline2D* polyline) {
  if (polyline == nullptr || polyline->numberOfVertices() == 0) {
    return model::PointUtil2D::GetBearing(0, 0);
  }
  // Only the chord between the ends counts, so bends between them do not change the direction.
  const Point2D chord = polyline->lastVertex() - polyline->vertexAtIndex(0);
  return model::PointUtil2D::GetBearing(chord.x, chord.y);
}

bool GLLineLabel::IsTooCurvyToTilt(const KRVPolyline2D& polyline) {
  if (polyline.numberOfSegments() < 2) return false;
  const double first = polyline.bearingForSegment(0);
  for (uint64_t i = 1; i < polyline.numberOfSegments(); ++i) {
    const double d = std::fabs(polyline.bearingForSegment(i) - first);
    // Bearings that differ across north count by their short way round: 350 and 10 differ by 340,
    // within 30 of a full turn, so they are not too curvy.
    if (d > kMaxTiltableTurnDegrees && d < 360 - kMaxTiltableTurnDegrees) return true;
  }
  return false;
}

math::Vector2f GLLineLabel::GetOnScreenLabelVector(const Camera& camera) const {
  // Without a centerline both ends are the origin, and the vector is zero.
  const Point2D first = centerline_ ? centerline_->vertexAtIndex(0) : Point2D();
  const Point2D last = centerline_ ? centerline_->lastVertex() : Point2D();
  const math::Vector2f a = camera.GetScreenCoordinatesPx(first);
  const math::Vector2f b = camera.GetScreenCoordinatesPx(last);
  return {b.x - a.x, b.y - a.y};
}

GLLineLabel::Rotation GLLineLabel::ComputeRotation(const Camera& camera) const {
  // A label that cannot flip keeps the default rotation: no tilt and not flipped.
  if (!can_flip_) return {};
  return RotationForScreenVector(GetOnScreenLabelVector(camera), can_flip_, flip_known_, flipped_,
                                 too_curvy_to_tilt_,
                                 camera.GetCameraPosition().viewing_angle_radians());
}

GLLineLabel::Rotation GLLineLabel::RotationForScreenVector(math::Vector2f v, bool can_flip,
                                                           bool flip_known, bool stored_flipped,
                                                           bool too_curvy, double viewing_angle) {
  Rotation out;
  if (!can_flip) return out;
  const double norm = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
  // Until a flip is known for this centerline, a line running up the screen (v.y ≥ 0) is the
  // reference.
  const bool reference = flip_known ? stored_flipped : v.y >= 0;
  if (norm == 0) {
    // Both ends meet on screen: no direction to read along and nothing to tilt.
    out.flipped = false;
    return out;
  }
  // t is 0 for a vertical screen vector and ±1 for a horizontal one, signed by x. v = (−3,4) gives
  // t = (1 − 0.8)·−1 = −0.2.
  const double t = (1 - std::fabs(static_cast<double>(v.y)) / norm) * (v.x >= 0 ? 1.0 : -1.0);
  // A label already flipped stays flipped until t rises above 0.001, and an unflipped one flips
  // only below −0.001. Near vertical the reading direction therefore does not flicker.
  out.flipped = reference ? t < kFlipHysteresis : t < -kFlipHysteresis;
  // Tilt applies only when |v.y|/|v| is under 0.25. v = (10,0) gives t 1 and a tilt of the full
  // viewing angle.
  if (!too_curvy && (t > kTiltThreshold || t < -kTiltThreshold)) out.tilt = t * viewing_angle;
  return out;
}

model::Point2D GLLineLabel::LabelCenter() const {
  if (!centerline_ || centerline_->numberOfVertices() == 0) return Point2D();
  const Point2D first = centerline_->vertexAtIndex(0);
  const Point2D last = centerline_->lastVertex();
  // Half of the wrapped difference, truncated through float; the centre is the chord's midpoint,
  // not the path's.
  const auto half = [](int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<float>(math::WrapSub(to, from)) * 0.5f);
  };
  return Point2D{first.x + half(first.x, last.x), first.y + half(first.y, last.y)};
}

std::vector<math::Vector2f> GLLineLabel::ConstructTextBaseline() const {
  std::vector<math::Vector2f> points;
  if (!centerline_) return points;
  const std::vector<Point2D>& v = centerline_->vertices();
  const Point2D center = LabelCenter();
  points.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    // When flipped, vertices are taken from last to first, so the text runs the other way along
    // the same path.
    const Point2D p = v[flipped_ ? v.size() - 1 - i : i];
    // Relative to the centre in world units; the text's scale is set separately.
    points.push_back({static_cast<float>(math::WrapSub(p.x, center.x)),
                      static_cast<float>(math::WrapSub(p.y, center.y))});
  }
  return points;
}

std::string GLLineLabel::StringValue() const {
  const KRVFeaturePtr& model_object = feature() ? feature()->feature() : nullptr;
  if (const auto* line = dynamic_cast<const KRVLineLabel*>(model_object.get())) {
    std::string out;
    // Group texts are concatenated with no separator.
    for (const model::LabelGroup& group : line->labelGroups()) out += group.text();
    return out;
  }
  return "GLLineLabel(" + (model_object ? model_object->description() : std::string("nil")) + ")";
}

}  // namespace vector
}  // namespace krvcore
