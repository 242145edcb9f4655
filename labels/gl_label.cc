/*
 * Implements the shared parts of a label: its identity, a bounding box over its regions,
 * visibility by zoom and a fade state machine stepped once per frame. set_alpha, set_ghosted,
 * PrepareForAddition and PrepareForRemoval only record where the fade should go; the next
 * UpdateAnimationStateWithClock turns a request into a timed animation, and later steps
 * interpolate alpha until it settles on the end. alpha_changed tells the renderer whether the last
 * step moved alpha.
 */
#include "labels/gl_label.h"

#include <cmath>

#include "labels/gl_text.h"
#include "labels/texture_atlases_context.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

GLLabel::GLLabel(const std::shared_ptr<LabelableFeature>& feature, float min_zoom,
                 const base::reffed_ptr<TextureAtlasesContext>& atlases,
                 std::shared_ptr<platform::RunLoop> thread)
    : atlases_(atlases),
      thread_(std::move(thread)),
      identifier_(reinterpret_cast<uintptr_t>(this)),
      feature_(feature),
      min_zoom_(min_zoom) {}

GLLabel::GLLabel(const GLLabel& other, std::shared_ptr<platform::RunLoop> thread)
    : base::ReferenceCounted(),
      atlases_(other.atlases_),
      thread_(std::move(thread)),
      identifier_(other.identifier_),
      feature_(other.feature_),
      min_zoom_(other.min_zoom_),
      alpha_state_(other.alpha_state_),
      visible_(other.visible_),
      ghosted_(other.ghosted_),
      hidden_(other.hidden_),
      animate_removal_(other.animate_removal_),
      animate_addition_(other.animate_addition_),
      removal_state_(other.removal_state_),
      target_alpha_(other.target_alpha_),
      alpha_(other.alpha_),
      start_alpha_(other.alpha_),
      end_alpha_(other.alpha_),
      alpha_changed_(other.alpha_changed_),
      batched_(other.batched_),
      draw_mode_(other.draw_mode_),
      is_search_result_(other.is_search_result_),
      type_for_logging_(other.type_for_logging_) {
  // The animation object is not copied, so a running fade would reach its animating state
  // without one: the clone asks for the fade again, from where the source stands.
  if (other.alpha_state_ != kAlphaIdle) {
    end_alpha_ = other.end_alpha_;
    // For example, a source fading from 1.0 to 0.0 and now at 0.6 gives a clone that requests a
    // fade-out from 0.6 to 0.0 with a fresh duration.
    alpha_state_ = alpha_ > end_alpha_ ? kAlphaFadeOutRequested : kAlphaFadeInRequested;
  }
}

GLLabel::~GLLabel() = default;

model::Rectangle2D GLLabel::BoundingBox() const {
  // Starting from the invalid rectangle means a label without regions returns it unchanged; null
  // regions are skipped.
  model::Rectangle2D box = model::Rectangle2D::InvalidRectangle();
  for (const model::Region2D* region : Bounds()) {
    if (region != nullptr) box = box.UnionWithRectangle(region->BoundingBox());
  }
  return box;
}

bool GLLabel::PrepareToDraw(renderer::EntityRenderer*, const base::reffed_ptr<Camera>&, bool,
                            RenderingFlags, const renderer::Behavior*) {
  // The base label has nothing to draw and reports that it cannot be drawn.
  return false;
}

void GLLabel::UpdateAnimationState(const renderer::EntityRenderer* renderer) {
  UpdateAnimationStateWithClock(renderer != nullptr ? renderer->time() : nullptr);
}

bool GLLabel::UpdateVisibility(float zoom) {
  // Hidden wins over zoom; a zoom equal to min_zoom counts as visible.
  visible_ = !hidden_ && zoom >= min_zoom_;
  return visible_;
}

void GLLabel::RemoveEntitiesFromRenderer(renderer::EntityRenderer*, const renderer::Behavior*) {}

void GLLabel::LogImpression(KRVUserEvent3Logger*) const {}

bool GLLabel::HasLoadedAllGlyphs() const {
  const auto* texts = GetGLTexts();
  // A label without texts has no glyphs to wait for; null entries are skipped.
  if (texts == nullptr) return true;
  for (const auto& text : *texts) {
    if (text && !text->HasLoadedAllGlyphs()) return false;
  }
  return true;
}

void GLLabel::set_alpha(float alpha, bool animate) {
  // While not live only the target is stored, for PrepareForAddition to fade towards later.
  if (removal_state_ != kRemovalLive) {
    target_alpha_ = alpha;
    return;
  }
  // Ghosted labels end at half the requested alpha: set_alpha(0.8) while ghosted ends at 0.4 while
  // target_alpha_ keeps 0.8.
  const float end = ghosted_ ? alpha * 0.5f : alpha;
  if (!animate) {
    // Without animation any running fade is dropped and alpha jumps to the end, flagged as changed
    // for this frame.
    alpha_state_ = kAlphaIdle;
    alpha_animation_.reset();
    alpha_ = end;
    end_alpha_ = end;
    target_alpha_ = alpha;
    alpha_changed_ = true;
    return;
  }
  // With animation only the request is stored; the next clock step starts the animation from the
  // current alpha.
  start_alpha_ = alpha_;
  end_alpha_ = end;
  target_alpha_ = alpha;
  alpha_state_ = alpha_ > alpha ? kAlphaFadeOutRequested : kAlphaFadeInRequested;
}

void GLLabel::set_ghosted(bool ghosted) {
  if (ghosted_ == ghosted) return;
  ghosted_ = ghosted;
  if (alpha_state_ != kAlphaIdle) {
    // During a fade only the end moves, halved or doubled, so an end of 1.0 becomes 0.5 and back.
    end_alpha_ *= ghosted ? 0.5f : 2.0f;
  } else if (removal_state_ == kRemovalLive) {
    // At rest and live, a new fade runs from the current alpha to the target, halved when ghosted.
    start_alpha_ = alpha_;
    end_alpha_ = ghosted ? target_alpha_ * 0.5f : target_alpha_;
    alpha_state_ = alpha_ > target_alpha_ ? kAlphaFadeOutRequested : kAlphaFadeInRequested;
  }
}

void GLLabel::PrepareForAddition() {
  removal_state_ = kRemovalLive;
  // Addition always starts from transparent, so the fade, or the jump when animate_addition_ is
  // off, runs from 0 to the stored target.
  alpha_ = 0.0f;
  set_alpha(target_alpha_, animate_addition_);
}

void GLLabel::PrepareForRemoval() {
  if (removal_state_ != kRemovalLive) return;
  // set_alpha overwrites the target with 0; restoring it lets a later PrepareForAddition fade back
  // to the old value.
  const float target = target_alpha_;
  set_alpha(0.0f, animate_removal_);
  target_alpha_ = target;
  // Without animation the label is gone at once; otherwise it stays fading out until the step that
  // finishes the animation.
  removal_state_ = animate_removal_ ? kRemovalFadingOut : kRemovalGone;
}

void GLLabel::UpdateAnimationStateWithClock(const renderer::KRVx_Time* clock) {
  // Without a clock nothing moves and alpha_changed keeps its last value.
  if (clock == nullptr) return;
  const double now = clock->CurrentUpTime();
  float alpha = alpha_;
  switch (alpha_state_) {
    case kAlphaAnimating: {
      // The frame that reaches the end settles at once, so a finished fade costs no extra frame.
      const float progress = alpha_animation_ ? alpha_animation_->Update(clock) : 1.0f;
      if (!alpha_animation_ || alpha_animation_->finished()) {
        alpha_animation_.reset();
        alpha_state_ = kAlphaIdle;
        alpha = end_alpha_;
        if (removal_state_ == kRemovalFadingOut) removal_state_ = kRemovalGone;
      } else {
        alpha = start_alpha_ + (end_alpha_ - start_alpha_) * progress;
      }
      break;
    }
    case kAlphaFadeOutRequested:
    case kAlphaFadeInRequested: {
      // A request only creates the animation and starts its clock; alpha stays put in this step
      // and starts moving on the next.
      const double seconds =
          alpha_state_ == kAlphaFadeOutRequested ? kFadeOutSeconds : kFadeInSeconds;
      alpha_state_ = kAlphaAnimating;
      alpha_animation_ = std::make_unique<renderer::Animation3D>();
      alpha_animation_->set_duration(renderer::PlatformCalculateAnimationDuration(seconds));
      alpha_animation_->set_start_time(now);
      break;
    }
    case kAlphaIdle:
      break;
  }
  // Any NaN on either side counts as a change.
  alpha_changed_ = alpha != alpha_ || std::isnan(alpha) || std::isnan(alpha_);
  alpha_ = alpha;
}

}  // namespace vector
}  // namespace krvcore
