/*
 * Builds and lays out the label of a point of interest and keeps its hit regions up to date.
 * CreateLabel builds GLLabelGroups from the point's primary and secondary label groups, decodes
 * the packed relative-position byte, and asks UpdateCamera for the first regions. UpdateCamera
 * turns the group sizes into screen-pixel rectangles: PrimaryOffsets centres the primary,
 * SecondaryOffsets places the secondary beside it. It scales them by perspective, then maps them
 * to ground-plane Frustum2D regions, by screen projection for upright labels or along the label's
 * bearings for rotated ones. bounds_ holds the primary region and then the secondary one under
 * bounds_lock_, and visible_bounds_ holds clones filtered by the secondary's visibility. Setters
 * raise needs_update_, and raise bounds_dirty_ when geometry changes, so that the next
 * UpdateCamera recomputes.
 */
#include "labels/gl_point_label.h"

#include "base/internal_report.h"
#include "labels/label_styler.h"
#include "model/frustum_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "renderer/camera_3d.h"
#include "tiles/point_of_interest.h"
#include "tiles/tile_type.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// Half of a measured size: truncated to whole pixels, then halved rounding down.
int32_t HalfSize(float size) { return static_cast<int32_t>(size) >> 1; }

// Null when the feature or its inner feature is missing, or when the inner feature is not a
// KRVPointOfInterest.
const KRVPointOfInterest* PointOfInterestOf(const std::shared_ptr<LabelableFeature>& feature) {
  if (!feature || !feature->feature()) return nullptr;
  return dynamic_cast<const KRVPointOfInterest*>(feature->feature().get());
}

}  // namespace

base::reffed_ptr<GLPointLabel> GLPointLabel::CreateLabel(
    const std::shared_ptr<LabelableFeature>& feature,
    const std::shared_ptr<const KRVStyleTable>& style_table, int32_t zoom,
    const KRVTileType* tile_type, const KRVPointOfInterest& poi,
    const base::reffed_ptr<Camera>& camera, const LabelTheme* theme, int32_t min_icon_height,
    const std::shared_ptr<KRVServerResourceManager>& resource_manager,
    const base::reffed_ptr<TextureAtlasesContext>& atlases, renderer::PassID background_pass,
    renderer::PassID icons_pass, renderer::PassID text_strokes_pass,
    renderer::PassID text_outlines_pass, const SpotlightParams& spotlight, float min_zoom,
    std::shared_ptr<platform::RunLoop> thread) {
  if (!camera) return nullptr;
  // A null tile type never suppresses text; only the spotlight tile type does, and only while
  // spotlight labels are hidden.
  const bool text_suppressed = !spotlight.spotlight_labels_visible && tile_type != nullptr &&
                               tile_type == KRVTileTypeSpotlight().get();
  const float render_scale = camera->render_scale();
  base::reffed_ptr<IconTextureCache> icon_cache = atlases ? atlases->icon_texture_cache() : nullptr;
  // Both groups share every setting; only the model group differs.
  auto make_group = [&](const model::LabelGroup& group) {
    return std::make_unique<GLLabelGroup>(group, style_table, zoom, GLLabelGroup::kLabelTypePoint,
                                          render_scale, theme, min_icon_height, text_suppressed,
                                          resource_manager, icon_cache, thread);
  };
  std::unique_ptr<GLLabelGroup> primary = make_group(poi.primaryLabelGroup());
  // A primary group with no rows gives nothing to draw, so no label is made.
  if (primary->rows().empty()) return nullptr;
  std::unique_ptr<GLLabelGroup> secondary;
  // A secondary group is built only when the model group has elements; otherwise the label has no
  // secondary group.
  if (!poi.secondaryLabelGroup().elements().empty()) {
    secondary = make_group(poi.secondaryLabelGroup());
  }
  if (poi.absolutePositions().empty()) return nullptr;
  // Only the first absolute position is used as the anchor.
  const model::AbsolutePosition center = poi.absolutePositions().front();
  LabelPosition position;
  if (secondary) {
    if (poi.relativePositions().empty()) return nullptr;
    // The upper nibble picks the attachment and the two lowest bits pick the justification; bits 2
    // and 3 are ignored. Example: r = 166 gives r >> 4 = 10 (above-left) and r & 3 = 2. Without a
    // secondary group the position keeps its centred defaults.
    const uint8_t r = poi.relativePositions().front();
    position.attachment = AttachmentFromPositionBits(r >> 4);
    position.justification = GLLabelGroup::JustificationFromJustificationBits(r & 3);
    secondary->set_justification(position.justification);
  }
  // kAdoptRef takes over the reference made by new.
  base::reffed_ptr<GLPointLabel> label(
      new GLPointLabel(feature, center, min_zoom, std::move(primary), std::move(secondary),
                       poi.isSecondaryLabelOptional(), position, atlases, background_pass,
                       icons_pass, text_strokes_pass, text_outlines_pass, spotlight,
                       std::move(thread)),
      base::kAdoptRef);
  // The first layout must succeed: if any corner fails to project, the label is dropped.
  if (!label->UpdateCamera(camera)) return nullptr;
  return label;
}

GLPointLabel::GLPointLabel(const std::shared_ptr<LabelableFeature>& feature,
                           const model::AbsolutePosition& center, float min_zoom,
                           std::unique_ptr<GLLabelGroup> primary,
                           std::unique_ptr<GLLabelGroup> secondary, bool secondary_optional,
                           const LabelPosition& position,
                           const base::reffed_ptr<TextureAtlasesContext>& atlases,
                           renderer::PassID background_pass, renderer::PassID icons_pass,
                           renderer::PassID text_strokes_pass,
                           renderer::PassID text_outlines_pass, const SpotlightParams& spotlight,
                           std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(feature, min_zoom, atlases, std::move(thread)),
      center_(center),
      secondary_position_(position),
      primary_group_(std::move(primary)),
      secondary_group_(std::move(secondary)),
      background_pass_(background_pass),
      icons_pass_(icons_pass),
      text_strokes_pass_(text_strokes_pass),
      text_outlines_pass_(text_outlines_pass),
      spotlight_styler_(spotlight.spotlight_styler_enabled),
      spotlight_text_(spotlight.spotlight_labels_visible),
      secondary_clickable_(spotlight.secondary_labels_clickable),
      secondary_optional_(secondary_optional) {
  // Worked out once from the feature at construction.
  set_is_search_result(IsSearchResult());
}

// Fields not listed here, such as scale, rotation, animations, entities and texts, start at their
// defaults. needs_update_ and bounds_dirty_ are set so the copy rebuilds its drawables and
// regions.
GLPointLabel::GLPointLabel(const GLPointLabel& other, std::shared_ptr<platform::RunLoop> thread)
    : GLLabel(other, thread),
      center_(other.center_),
      secondary_position_(other.secondary_position_),
      background_pass_(other.background_pass_),
      icons_pass_(other.icons_pass_),
      text_strokes_pass_(other.text_strokes_pass_),
      text_outlines_pass_(other.text_outlines_pass_),
      spotlight_styler_(other.spotlight_styler_),
      spotlight_text_(other.spotlight_text_),
      secondary_clickable_(other.secondary_clickable_),
      pixel_scale_(other.pixel_scale_),
      last_camera_flat_(other.last_camera_flat_),
      last_zoom_(other.last_zoom_),
      needs_update_(true),
      bounds_dirty_(true),
      glyphs_prefetched_(other.glyphs_prefetched_),
      rendering_copy_(true),
      secondary_visible_(other.secondary_visible_),
      secondary_optional_(other.secondary_optional_),
      pinned_(other.pinned_) {
  {
    // The original's lock is held so its regions cannot be replaced while they are cloned.
    base::MutexLock lock(&other.bounds_lock_);
    for (const auto& region : other.bounds_) bounds_.push_back(region->Clone());
    for (const auto& region : other.visible_bounds_) visible_bounds_.push_back(region->Clone());
  }
  // Groups are deep-cloned for the copy's thread and re-pointed at the copy rather than the
  // original.
  if (other.primary_group_) {
    primary_group_ = other.primary_group_->Clone(thread);
    primary_group_->set_owner(this);
  }
  if (other.secondary_group_) {
    secondary_group_ = other.secondary_group_->Clone(thread);
    secondary_group_->set_owner(this);
  }
}

GLPointLabel::~GLPointLabel() {
  base::MutexLock lock(&bounds_lock_);
  bounds_.clear();
  visible_bounds_.clear();
}

base::reffed_ptr<GLLabel> GLPointLabel::Clone(std::shared_ptr<platform::RunLoop> thread) const {
  return base::reffed_ptr<GLLabel>(new GLPointLabel(*this, std::move(thread)), base::kAdoptRef);
}

// The pointers refer into visible_bounds_ and stay valid only until the next ResetBounds or
// UpdateVisibleBounds clears it.
std::vector<const model::Region2D*> GLPointLabel::Bounds() const {
  base::MutexLock lock(&bounds_lock_);
  std::vector<const model::Region2D*> out;
  for (const auto& region : visible_bounds_) out.push_back(region.get());
  return out;
}

const model::Region2D* GLPointLabel::SecondaryGroupBounds() const {
  // Whatever the secondary group's visibility: the labeller tests it before showing it.
  return bounds_.size() >= 2 ? bounds_[1].get() : nullptr;
}

void GLPointLabel::SetSecondaryGroupVisible(bool visible) {
  // Visibility changes only which regions are visible, so regions are refiltered at once without a
  // bounds recompute.
  if (visible == secondary_visible_) return;
  secondary_visible_ = visible;
  needs_update_ = true;
  UpdateVisibleBounds();
}

void GLPointLabel::SetSecondaryGroupOptional(bool optional) {
  // Only the drawables depend on this, so bounds_dirty_ is left alone.
  if (optional == secondary_optional_) return;
  secondary_optional_ = optional;
  needs_update_ = true;
}

void GLPointLabel::SetIconsRenderPassID(renderer::PassID pass) {
  if (pass == icons_pass_) return;
  icons_pass_ = pass;
  needs_update_ = true;
}

// Geometry setters also raise bounds_dirty_, which defeats UpdateCamera's reuse even when the
// camera has not moved.
void GLPointLabel::SetCenter(const model::AbsolutePosition& center) {
  if (center == center_) return;
  center_ = center;
  needs_update_ = bounds_dirty_ = true;
}

void GLPointLabel::SetPrimaryGroup(std::unique_ptr<GLLabelGroup> group) {
  // unique_ptr equality matches only the same pointer or both null; passing null removes the
  // group.
  if (group == primary_group_) return;
  primary_group_ = std::move(group);
  needs_update_ = bounds_dirty_ = true;
}

void GLPointLabel::SetSecondaryGroup(std::unique_ptr<GLLabelGroup> group) {
  if (group == secondary_group_) return;
  secondary_group_ = std::move(group);
  needs_update_ = bounds_dirty_ = true;
}

void GLPointLabel::SetSecondaryPosition(const LabelPosition& position) {
  // Only attachment and justification are compared.
  if (position.attachment == secondary_position_.attachment &&
      position.justification == secondary_position_.justification) {
    return;
  }
  secondary_position_ = position;
  needs_update_ = bounds_dirty_ = true;
}

// Loaded icons can change group sizes, so both drawables and regions are rebuilt.
void GLPointLabel::LabelGroupHasLoadedIcons() { needs_update_ = bounds_dirty_ = true; }

void GLPointLabel::ResetBounds() {
  base::MutexLock lock(&bounds_lock_);
  visible_bounds_.clear();
  bounds_.clear();
}

void GLPointLabel::UpdateVisibleBounds() {
  base::MutexLock lock(&bounds_lock_);
  visible_bounds_.clear();
  // Index 0 is always the primary region and index 1 the secondary; clones keep the returned
  // pointers apart from bounds_.
  if (!bounds_.empty()) visible_bounds_.push_back(bounds_[0]->Clone());
  if (bounds_.size() >= 2 && secondary_visible_) visible_bounds_.push_back(bounds_[1]->Clone());
}

bool GLPointLabel::IsSearchResult() const {
  const KRVPointOfInterest* poi = PointOfInterestOf(feature());
  return poi != nullptr && poi->isSearchResult();
}

bool GLPointLabel::IsAd() const {
  const KRVPointOfInterest* poi = PointOfInterestOf(feature());
  return poi != nullptr && poi->isAd();
}

int32_t GLPointLabel::AttachmentFromPositionBits(uint8_t bits) {
  // The upper pair is the vertical part (1 centre, 2 top, 3 bottom), the lower pair the
  // horizontal part (1 centre, 2 left, 3 right).
  switch (bits) {
    // Example: bits 10 is 0b1010, with upper pair 2 (top) and lower pair 2 (left), giving
    // kAttachAboveLeft. Values with a zero pair, such as 0 or 4, are reported and fall back to
    // centred.
    case 5:
      return kAttachCentered;
    case 6:
      return kAttachLeft;
    case 7:
      return kAttachRight;
    case 9:
      return kAttachAbove;
    case 10:
      return kAttachAboveLeft;
    case 11:
      return kAttachAboveRight;
    case 13:
      return kAttachBelow;
    case 14:
      return kAttachBelowLeft;
    case 15:
      return kAttachBelowRight;
  }
  KRV_REPORT_ERROR_INTERNAL("unknown position: %d", static_cast<int>(bits));
  return kAttachCentered;
}

GLPointLabel::OffsetGroup GLPointLabel::PrimaryOffsets(const GLLabelGroup* primary) {
  // With no primary group the rectangle is all zeros.
  if (primary == nullptr) return {};
  // Example: width 25.7 and height 13 give pw = 12 and ph = 6, so the rectangle is x -12..12, y
  // -6..6, centred on the anchor.
  const int32_t pw = HalfSize(primary->width());
  const int32_t ph = HalfSize(primary->height());
  return {static_cast<float>(-pw), static_cast<float>(pw), static_cast<float>(-ph),
          static_cast<float>(ph)};
}

GLPointLabel::OffsetGroup GLPointLabel::SecondaryOffsets(const GLLabelGroup* primary,
                                                         const GLLabelGroup* secondary,
                                                         const LabelPosition& position) {
  if (secondary == nullptr) return {};
  // A missing primary counts as zero size, so the secondary is placed around the anchor itself.
  const int32_t pw = primary ? HalfSize(primary->width()) : 0;
  const int32_t ph = primary ? HalfSize(primary->height()) : 0;
  const int32_t sw = HalfSize(secondary->width());
  const int32_t sh = HalfSize(secondary->height());
  const int32_t unit = kLabelOffsetUnit;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // Columns and lines of the attachments, screen frame (y down).
  const int32_t left[2] = {-pw - 2 * sw, -pw};
  const int32_t right[2] = {pw, pw + 2 * sw};
  const int32_t middle_x[2] = {-sw, sw};
  const int32_t above[2] = {-ph - 2 * sh, -ph};
  const int32_t below[2] = {ph, ph + 2 * sh};
  const int32_t middle_y[2] = {-sh, sh};
  auto set = [&](const int32_t (&x)[2], const int32_t (&y)[2]) {
    x0 = x[0];
    x1 = x[1];
    y0 = y[0];
    y1 = y[1];
  };
  // An attachment outside these cases leaves the rectangle at zero.
  switch (position.attachment) {
    case kAttachCentered:
      set(middle_x, middle_y);
      break;
    case kAttachAbove:
    case kAttachBelow: {
      set(middle_x, position.attachment == kAttachAbove ? above : below);
      // Example with pw = 12, sw = 20 and unit 10: left-justified spans x -22..18, starting 10
      // pixels left of the primary's left edge. Centred justification keeps middle_x.
      if (position.justification == GLLabelGroup::kJustifyLeft) {
        x0 = -pw - unit;
        x1 = -pw - unit + 2 * sw;
      } else if (position.justification == GLLabelGroup::kJustifyRight) {
        x0 = pw + unit - 2 * sw;
        x1 = pw + unit;
      }
      break;
    }
    case kAttachRight:
      set(right, middle_y);
      break;
    case kAttachLeft:
      set(left, middle_y);
      break;
    case kAttachBelowRight:
      set(right, below);
      break;
    case kAttachBelowLeft:
      set(left, below);
      break;
    case kAttachAboveRight:
      set(right, above);
      break;
    case kAttachAboveLeft:
      set(left, above);
      break;
  }
  return {static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(y0),
          static_cast<float>(y1)};
}

bool GLPointLabel::UpdateCamera(const base::reffed_ptr<Camera>& camera) {
  if (!camera) return false;
  const CameraPosition& position = camera->GetCameraPosition();
  const float zoom = position.zoom();
  // Flat means exactly zero tilt and zero bearing; any non-zero value counts as not flat.
  const bool flat = position.viewing_angle_radians() == 0 && position.bearing_radians() == 0;
  const bool have_bounds = [&] {
    base::MutexLock lock(&bounds_lock_);
    return !bounds_.empty();
  }();
  // Regions are reused when nothing is dirty and either the camera stays flat at the same zoom, or
  // the label is rotated and the zoom is unchanged, whatever the tilt or bearing.
  if (!bounds_dirty_ && have_bounds &&
      ((last_camera_flat_ && flat && zoom == last_zoom_) || (IsRotated() && zoom == last_zoom_))) {
    return true;
  }
  // The cache state is recorded before the layout. If a projection fails, the cleared bounds make
  // have_bounds false, so the next call recomputes.
  bounds_dirty_ = false;
  last_camera_flat_ = flat;
  last_zoom_ = zoom;

  OffsetGroup primary = PrimaryOffsets(primary_group_.get());
  OffsetGroup secondary =
      SecondaryOffsets(primary_group_.get(), secondary_group_.get(), secondary_position_);
  const renderer::SpriteCameraValues values = camera->GetSpriteCameraValues();
  const double distance = values.distance;
  // World distance per render-target pixel, kept for drawing.
  pixel_scale_ = static_cast<float>(
      distance / (static_cast<double>(values.render_height_px) * values.distance_factor));
  // Example: distance 1000 and anchor depth 2000 give 0.5, halving every offset.
  const float perspective =
      static_cast<float>(distance / camera->GetSceneDepth(center_.position, true));
  for (OffsetGroup* o : {&primary, &secondary}) {
    o->min_x *= perspective;
    o->max_x *= perspective;
    o->min_y *= perspective;
    o->max_y *= perspective;
  }

  // Regions are built in a local vector and swapped in under the lock, so readers never see a
  // half-built set.
  ResetBounds();
  std::vector<std::unique_ptr<model::Region2D>> made;
  // Rotated labels lie along their bearings on the ground; upright ones project their screen
  // rectangle onto the ground plane.
  if (IsRotated()) {
    if (auto region = CalculateBoundsForRotatedLabel(center_, *camera, primary)) {
      made.push_back(std::move(region));
    }
    if (secondary_group_) {
      if (auto region = CalculateBoundsForRotatedLabel(center_, *camera, secondary)) {
        made.push_back(std::move(region));
      }
    }
  } else {
    const math::Vector2f screen = camera->GetScreenCoordinatesPx(center_.position);
    bool ok = false;
    auto region = ApplyProjectionToOffsetGroup(primary, screen, *camera, &ok);
    // Any corner without a ground-plane point makes the whole layout fail, leaving the bounds
    // empty.
    if (!ok) return false;
    made.push_back(std::move(region));
    if (secondary_group_) {
      auto second = ApplyProjectionToOffsetGroup(secondary, screen, *camera, &ok);
      if (!ok) return false;
      made.push_back(std::move(second));
    }
  }
  {
    base::MutexLock lock(&bounds_lock_);
    bounds_ = std::move(made);
  }
  UpdateVisibleBounds();
  return true;
}

std::unique_ptr<model::Region2D> GLPointLabel::ApplyProjectionToOffsetGroup(
    const OffsetGroup& o, const math::Vector2f& s, const Camera& camera, bool* ok) {
  // Screen corners in the order (min, min), (max, min), (max, max), (min, max), with y down.
  const math::Vector2f pixels[4] = {{s.x + o.min_x, s.y + o.min_y},
                                    {s.x + o.max_x, s.y + o.min_y},
                                    {s.x + o.max_x, s.y + o.max_y},
                                    {s.x + o.min_x, s.y + o.max_y}};
  model::Point2D ground[4];
  for (int i = 0; i < 4; ++i) {
    bool valid = false;
    ground[i] = camera.GetGroundPlaneCoordinatesPx(pixels[i], &valid);
    if (!valid) {
      *ok = false;
      return nullptr;
    }
  }
  *ok = true;
  // (min x, max y), (max x, max y), (min x, min y), (max x, min y).
  return std::make_unique<model::Frustum2D>(ground[3], ground[2], ground[0], ground[1]);
}

std::unique_ptr<model::Region2D> GLPointLabel::CalculateBoundsForRotatedLabel(
    const model::AbsolutePosition& center, const Camera& camera, const OffsetGroup& o) {
  // Upright labels have no rotated region.
  if (center.rotation == kUprightRotation) return nullptr;
  const float r = center.rotation;
  // Compass bearings of the label's x axis and of its downward y axis.
  const float a = r < 270 ? r + 90 : r - 270;
  // Example: r = 300 gives a = 30 and b = 120; r = 100 gives a = 190 and b = 280.
  const float b = a < 270 ? a + 90 : a - 270;
  const double depth = camera.GetSceneDepth(center.position, true);
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  // World length of one pixel at the anchor's depth; the offsets are already scaled by perspective
  // in UpdateCamera.
  const double per_pixel =
      depth / (static_cast<double>(values.render_height_px) * values.distance_factor);
  auto length = [per_pixel](float v) { return static_cast<float>(v * per_pixel); };
  const model::Point2D x0 = model::Point2D::MakeWithBearingAndLength(a, length(o.min_x));
  const model::Point2D x1 = model::Point2D::MakeWithBearingAndLength(a, length(o.max_x));
  // The anchor is added only to the y parts, so each corner sums an x part, a y part and the
  // anchor once.
  const model::Point2D y0 =
      model::Point2D::MakeWithBearingAndLength(b, length(o.min_y)) + center.position;
  const model::Point2D y1 =
      model::Point2D::MakeWithBearingAndLength(b, length(o.max_y)) + center.position;
  const model::Point2D min_min = x0 + y0;
  const model::Point2D max_min = y0 + x1;
  const model::Point2D min_max = x0 + y1;
  const model::Point2D max_max = y1 + x1;
  // Same corner order as ApplyProjectionToOffsetGroup: (min x, max y), (max x, max y), (min x, min
  // y), (max x, min y).
  return std::make_unique<model::Frustum2D>(min_max, max_max, min_min, max_min);
}

std::string GLPointLabel::StringValue() const {
  // Example output with only a primary group: "{point label {primary: ...}}".
  std::string out = "{point label ";
  if (primary_group_) out += "{primary: " + primary_group_->StringValue() + "}";
  if (secondary_group_) out += "{secondary: " + secondary_group_->StringValue() + "}";
  return out + "}";
}

}  // namespace vector
}  // namespace krvcore
