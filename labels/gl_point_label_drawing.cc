// The life of a point label's rendering copy: entities in and out of the renderer, transforms,
// scale and rotation animations, draw mode, pinning, taps, stability and impressions.

#include <cmath>
#include <numbers>

#include "labels/gl_point_label.h"
#include "labels/glyph_shader_state.h"
#include "labels/impression_logger.h"
#include "labels/label_drawing_access.h"
#include "labels/label_styler.h"
#include "model/frustum_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/messages/visual_element.pb.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/interpolation.h"
#include "tiles/model_style.h"
#include "tiles/point_of_interest.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// Used by NormalizeAngle below, where -1 becomes -1 + 2π, about 5.28, and -2π gives fmod -0, then
// 2π, then 0.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Into [0, 2 pi), with -0 made +0.
double NormalizeAngle(double v) { return std::fmod(std::fmod(v, kTwoPi) + kTwoPi, kTwoPi) + 0.0; }

}  // namespace

// Each frame runs the base class, then a rebuild if needed, re-adds backgrounds, prepares icons
// and texts, and finally updates transforms and alphas; it returns whether anything changed. A
// copy that is not a rendering copy draws nothing.
bool GLPointLabel::PrepareToDraw(renderer::EntityRenderer* renderer,
                                 const base::reffed_ptr<Camera>& camera, bool camera_changed,
                                 RenderingFlags flags, const renderer::Behavior* behavior) {
  if (!rendering_copy_) return false;
  bool changed = GLLabel::PrepareToDraw(renderer, camera, camera_changed, flags, behavior);
  // Created lazily, so the text group exists after the first call.
  if (!text_group_) text_group_ = base::MakeReffed<text::GLTextGroup>();
  // Rebuilds when asked, or when boxes waited for glyphs that have now arrived. Backgrounds leave
  // the renderer first, since Update clears the list that holds them.
  if (needs_update_ || (glyphs_pending_ && !texts_.empty() && text_group_->HasLoadedAllGlyphs())) {
    RemoveBgEntities(renderer, Mutable(behavior));
    // The render scale becomes the texts' outline scale, or 1 without a camera.
    Update(false, camera ? camera->render_scale() : 1.0f);
    needs_update_ = false;
    changed = true;
  }
  bool backgrounds_just_added = false;
  // True after a rebuild, which cleared backgrounds_added_, and on the first frame.
  if (!backgrounds_added_) {
    AddBgEntities(renderer, Mutable(behavior));
    backgrounds_just_added = true;
    changed = true;
  }
  const bool icons_changed = icons_.Prepare(renderer, Mutable(behavior), icons_pass_, *this);
  const bool text_changed =
      text_group_->PrepareToDraw(renderer, Mutable(behavior), !batched(), text_strokes_pass_);
  // Newly added entities need the transform too, so any addition triggers it alongside camera,
  // scale and rotation changes; without a camera the flags are still cleared.
  if (backgrounds_just_added || icons_changed || text_changed || camera_changed ||
      transform_dirty_ || rotation_dirty_) {
    if (camera) UpdateEntityTransformsWithCamera(*camera, (flags & kRenderingFlagNavigating) != 0);
    transform_dirty_ = rotation_dirty_ = false;
    changed = true;
  }
  // Alpha is pushed every frame, whether or not anything else changed.
  if (UpdateAlphas()) changed = true;
  return changed;
}

bool GLPointLabel::UpdateAlphas() {
  bool changed = false;
  const float a = alpha();
  // Sets alpha on a state only where it differs and notes the change; member pointers let one
  // lambda serve both state types.
  auto set = [&](auto* state, auto getter, auto setter) {
    if (state != nullptr && (state->*getter)() != a) {
      (state->*setter)(a);
      changed = true;
    }
  };
  for (const auto& entity : background_entities_) {
    set(ShaderStateOf<renderer::AlphaShaderState>(*entity, background_pass_),
        &renderer::AlphaShaderState::alpha, &renderer::AlphaShaderState::set_alpha);
  }
  // Batched labels skip their text entities here.
  if (!batched() && text_group_) {
    for (const auto& entity : text_group_->entities()) {
      set(ShaderStateOf<GLGlyphTextureShaderState>(*entity, text_strokes_pass_),
          &GLGlyphTextureShaderState::opacity, &GLGlyphTextureShaderState::set_opacity);
    }
  }
  if (icons_.SetAlpha(a, icons_pass_)) changed = true;
  return changed;
}

void GLPointLabel::AddBgEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior) {
  // The flag makes adding and removing idempotent. It flips even with a null renderer, so each add
  // is matched by at most one removal.
  if (backgrounds_added_) return;
  if (renderer) {
    renderer->BehaviorAddEntities(behavior, background_entities_.begin(),
                                  background_entities_.end());
  }
  backgrounds_added_ = true;
}

void GLPointLabel::RemoveBgEntities(renderer::EntityRenderer* renderer,
                                    renderer::Behavior* behavior) {
  if (!backgrounds_added_) return;
  if (renderer) {
    renderer->BehaviorRemoveEntities(behavior, background_entities_.begin(),
                                     background_entities_.end());
  }
  backgrounds_added_ = false;
}

// Takes every entity of the label out: base, backgrounds, icons and texts.
void GLPointLabel::RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                              const renderer::Behavior* behavior) {
  GLLabel::RemoveEntitiesFromRenderer(renderer, behavior);
  RemoveBgEntities(renderer, Mutable(behavior));
  icons_.RemoveEntities(renderer, Mutable(behavior));
  if (text_group_) text_group_->RemoveEntititesFromRenderer(renderer, Mutable(behavior));
}

math::Matrix4f GLPointLabel::CalculateRotation(const Camera& camera) const {
  const CameraPosition& position = camera.GetCameraPosition();
  const double bearing = position.bearing_radians();
  // Unrotated labels turn against the bearing and tilt by the viewing angle, so they face the
  // camera.
  if (!IsRotated()) {
    return math::Matrix4f::Identity()
        .RotatedZ(static_cast<float>(-bearing))
        .RotatedX(static_cast<float>(position.viewing_angle_radians()));
  }
  // Rotated labels lie flat in the map plane at their own angle; only the difference from the
  // bearing decides the flip below.
  float theta = center_.rotation * 0.017453292f;
  const double d = std::fmod(static_cast<double>(theta) - bearing, kTwoPi);
  // Turned half round when it would read upside down.
  if (d > std::numbers::pi / 2 && d < 4.71238898038469) {
    theta += static_cast<float>(std::numbers::pi);
  }
  // Keeps the angle's magnitude under a full turn after the half turn is added.
  theta = std::fmod(theta, 6.2831855f);
  return math::Matrix4f::Identity().RotatedZ(-theta);
}

// Builds one transform shared by backgrounds, texts and icons.
void GLPointLabel::UpdateEntityTransformsWithCamera(const Camera& camera, bool navigating) {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  model::Point2D p = LabelCenter();
  const bool turned_with_bearing =
      IsRotated() && static_cast<double>(center_.rotation * 0.017453292f) == values.bearing;
  // Snapping applies only when the view is still and flat and the label is upright or turned
  // exactly with the bearing.
  if (!navigating && values.tilt == 0 && (!IsRotated() || turned_with_bearing)) {
    // Crisp edges.
    p = camera.AlignToPixelGrid(p);
  }
  const float e = values.eye_height;
  // The offset from the camera target is wrapped to the world's x bounds; it and the scale are
  // both divided by eye height.
  const model::Point2D d = (p - values.target).wrapXToWorldBounds();
  const float s = pixel_scale_ * scale_ / e;
  math::Matrix4f m;
  m.at(0, 3) = static_cast<float>(d.x) / e;
  m.at(1, 3) = static_cast<float>(d.y) / e;
  m = m.RotatedZ(static_cast<float>(rotation_));
  math::Matrix4f scale;
  for (int i = 0; i < 3; ++i) scale.at(i, i) = s;
  // Composed from translation, the spin by rotation_, uniform scale and then the camera rotation.
  transform_ = m * scale * CalculateRotation(camera);
  for (const auto& entity : background_entities_) entity->SetTransform(transform_);
  if (text_group_) {
    for (const auto& entity : text_group_->entities()) entity->SetTransform(transform_);
  }
  icons_.SetTransform(transform_);
}

void GLPointLabel::UpdateAnimationState(const renderer::EntityRenderer* renderer) {
  UpdateAnimationsWithClock(renderer != nullptr ? renderer->time() : nullptr);
}

// A requested animation starts this frame with the value unchanged; a running one moves its value.
// Without a clock nothing advances.
void GLPointLabel::UpdateAnimationsWithClock(const renderer::KRVx_Time* clock) {
  UpdateAnimationStateWithClock(clock);
  if (clock == nullptr) return;
  auto start = [clock] {
    auto animation = std::make_unique<renderer::Animation3D>();
    animation->set_duration(renderer::PlatformCalculateAnimationDuration(kAnimationSeconds));
    animation->Start(clock);
    return animation;
  };
  switch (scale_animation_state_) {
    case kScaleShrinkRequested:
    case kScaleGrowRequested:
      scale_animation_ = start();
      scale_animation_state_ = kScaleRunning;
      break;
    case kScaleGrowBounceRequested:
      scale_animation_ = start();
      scale_animation_->set_interpolation(std::unique_ptr<renderer::Interpolation>(
          renderer::EaseOutBounceInterpolation::MakeEaseOutBounceInterpolation()));
      scale_animation_state_ = kScaleRunning;
      break;
    case kScaleRunning: {
      const float value = scale_animation_->Update(clock);
      if (scale_animation_->finished()) {
        // The bounce ends above 1 (its last value is 1.21); the scale settles on its target.
        scale_ = scale_target_;
        scale_animation_.reset();
        scale_animation_state_ = kScaleIdle;
      } else {
        // With the bounce the value can exceed 1, so the scale overshoots the target.
        scale_ = scale_start_ + (scale_target_ - scale_start_) * value;
      }
      transform_dirty_ = true;
      break;
    }
    case kScaleIdle:
      break;
  }
  switch (rotation_animation_state_) {
    case kRotationRunning: {
      const double value = rotation_animation_->Update(clock);
      if (rotation_animation_->finished()) {
        rotation_ = rotation_target_;
        rotation_animation_.reset();
        rotation_animation_state_ = kRotationIdle;
      } else {
        // Linear between the endpoints SetRotation chose, so the turn may cross 0 or 2π.
        rotation_ = rotation_start_ + value * (rotation_target_ - rotation_start_);
      }
      rotation_dirty_ = true;
      break;
    }
    case kRotationRequested:
      rotation_animation_ = start();
      rotation_animation_state_ = kRotationRunning;
      break;
    case kRotationIdle:
      break;
  }
}

void GLPointLabel::SetScale(float scale, ScaleAnimationType type) {
  // A request equal to the current scale is ignored, even mid-animation.
  if (scale == scale_) return;
  switch (type) {
    // Immediate cancels any animation and sets the scale and target together.
    case kScaleImmediate:
      scale_animation_.reset();
      scale_animation_state_ = kScaleIdle;
      scale_ = scale_target_ = scale;
      transform_dirty_ = true;
      break;
    case kScaleAnimated:
    case kScaleAnimatedWithoutBounce:
      scale_start_ = scale_;
      scale_target_ = scale;
      // Only growth can bounce, and only with kScaleAnimated; the animation starts at the next
      // UpdateAnimationsWithClock.
      if (scale_ <= scale) {
        scale_animation_state_ =
            type == kScaleAnimated ? kScaleGrowBounceRequested : kScaleGrowRequested;
      } else {
        scale_animation_state_ = kScaleShrinkRequested;
      }
      break;
  }
}

void GLPointLabel::SetRotation(double radians, bool animated) {
  // An equal angle is ignored; an immediate one cancels any animation.
  if (radians == rotation_) return;
  if (!animated) {
    rotation_animation_.reset();
    rotation_animation_state_ = kRotationIdle;
    rotation_ = radians;
    rotation_dirty_ = true;
    return;
  }
  // The shorter way round.
  double a = rotation_;
  double b = radians;
  // Both ends are normalised, then the smaller one moves down a full turn if the gap exceeds π.
  // For example, 6.1 to 0.2: a becomes 6.1 - 2π, about -0.18, a turn of about 0.38.
  if (a < 0 || a >= kTwoPi) a = NormalizeAngle(a);
  if (b < 0 || b >= kTwoPi) b = NormalizeAngle(b);
  if (std::fabs(b - a) > std::numbers::pi) {
    if (a <= b) {
      b -= kTwoPi;
    } else {
      a -= kTwoPi;
    }
  }
  // rotation_ jumps to the normalised start, an equivalent angle.
  rotation_start_ = rotation_ = a;
  rotation_target_ = b;
  rotation_animation_state_ = kRotationRequested;
}

// Recolours existing texts in place without a rebuild; before the first PrepareToDraw creates the
// text group, nothing is recoloured.
void GLPointLabel::SetDrawMode(LabelDrawMode mode) {
  if (mode == draw_mode()) return;
  GLLabel::SetDrawMode(mode);
  if (!text_group_) return;
  for (const auto& text : texts_) {
    auto* styled = static_cast<GLModelStyledText*>(text.get());
    const KRVModelStyle* style = styled->style().get();
    styled->set_color(
        LabelStyler::POILabelTextColor(style, mode, pinned_, IsAd(), spotlight_styler_));
    styled->set_outline_color(LabelStyler::OutlineColor(style, mode));
  }
}

void GLPointLabel::SetPinned(bool pinned) {
  if (pinned == pinned_) return;
  pinned_ = pinned;
  // Pinning changes which groups draw and the text colours, so the label rebuilds at its next
  // PrepareToDraw.
  needs_update_ = true;
}

bool GLPointLabel::IsHitByTap(const model::WrappedFrustum2D& tap) const {
  // visible_bounds_ is read under bounds_lock_; index 0 holds the primary's bounds and index 1 the
  // secondary's.
  base::MutexLock lock(&bounds_lock_);
  if (!visible() || visible_bounds_.empty()) return false;
  const std::unique_ptr<model::Region2D> unwrapped = tap.UnwrappedRegion();
  const model::Frustum2D region(unwrapped->VertexAtIndex(0), unwrapped->VertexAtIndex(1),
                                unwrapped->VertexAtIndex(3), unwrapped->VertexAtIndex(2));
  if (visible_bounds_[0]->IntersectsRegion2D(region)) return true;
  // A search result's secondary counts only when secondary_clickable_ is set.
  if (IsSearchResult() && !secondary_clickable_) return false;
  return visible_bounds_.size() >= 2 && visible_bounds_[1]->IntersectsRegion2D(region);
}

// Stable means nothing is left to build: no pending rebuild or transform, all icons added and none
// pending, all glyphs loaded, and a text group that is itself stable. It is never true before the
// first PrepareToDraw.
bool GLPointLabel::IsStable() const {
  if (needs_update_ || transform_dirty_ || icons_.rebuild_pending() ||
      icons_.built() != icons_.added()) {
    return false;
  }
  if ((primary_group_ && primary_group_->HasPendingIcons()) ||
      (secondary_group_ && secondary_group_->HasPendingIcons())) {
    return false;
  }
  if (!HasLoadedAllGlyphs() || !text_group_) return false;
  return text_group_->IsStable();
}

void GLPointLabel::PrefetchGlyphs() {
  // Prefetches only once per label.
  if (glyphs_prefetched_) return;
  glyphs_prefetched_ = true;
  PrefetchGlyphsForGroup(primary_group_.get());
  PrefetchGlyphsForGroup(secondary_group_.get());
}

void GLPointLabel::PrefetchGlyphsForGroup(const GLLabelGroup* group) {
  if (group == nullptr || !atlases() || !atlases()->glyph_cache()) return;
  for (const GLLabelGroup::Row& row : group->rows()) {
    for (const auto& element : row) {
      if (element->element_type() != GLLabelGroupElement::kElementText) continue;
      const auto& text = static_cast<const GLLabelGroupElementText&>(*element);
      if (!text.line() || !text.font()) continue;
      const KRVModelStyle* style = text.style().get();
      // Outline glyphs are prefetched only when the outline colour has a nonzero alpha byte.
      const bool with_outline = LabelStyler::OutlineColor(style, draw_mode()) > 0x00FFFFFFu;
      text::GLText::PrefetchGlyphs(atlases()->glyph_cache().get(), *text.line(), *text.font(),
                                   with_outline, style ? style->textStyle().outline_width_ : 0);
    }
  }
}

uint64_t GLPointLabel::GetTextVertexDataVersion() {
  // Returns 0 without a text group.
  return text_group_ ? static_cast<uint64_t>(text_group_->texts_generation()) : 0;
}

void GLPointLabel::LogImpression(KRVUserEvent3Logger* logger) const {
  if (logger == nullptr) return;
  UserEventImpressionLogger impressions(logger);
  LogImpressionTo(&impressions);
}

// A POI with visual element metadata logs its ei once per shown group; otherwise it logs the
// logging type alone, when one is set.
void GLPointLabel::LogImpressionTo(ImpressionLogger* logger) const {
  const KRVPointOfInterest* poi = nullptr;
  if (feature() && feature()->feature()) {
    poi = dynamic_cast<const KRVPointOfInterest*>(feature()->feature().get());
  }
  if (poi != nullptr) {
    const auto& metadata = poi->renderOpInfo().featureMetadata();
    if (metadata && metadata->hasVisualElementMetadata()) {
      const auto element = metadata->visualElementMetadata();
      logger->AddImpressionEi(element->ei(), element->primaryLabelGroupVzc(), type_for_logging());
      if (secondary_group_ && secondary_visible_) {
        logger->AddImpressionEi(element->ei(), element->secondaryLabelGroupVzc(),
                                type_for_logging());
      }
      // Metadata labels never fall through to the type-only impression.
      return;
    }
  }
  if (type_for_logging() != kTypeForLoggingNone) logger->AddImpressionVeType(type_for_logging());
}

}  // namespace vector
}  // namespace krvcore
