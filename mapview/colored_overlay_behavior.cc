/*
 * Draws one flat colour over the whole view as a single quad entity in one render pass, with an
 * optional blend state and an optional stencil test, and keeps its alpha factor fading toward the
 * visibility requested from the model side. Initialize builds the entity and adds it to the
 * renderer, and Cleanup removes it. Commit runs per frame: on a change of the requested state it
 * starts a linear fade from the current alpha factor toward 0 or 1, steps the fade, and when a
 * fade-out finishes it removes the behaviour from the renderer and then runs the completion.
 */
#include "mapview/colored_overlay_behavior.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/interleaved_vertex_data.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::EntityRenderer;

namespace {
const char kColoredOverlayBehaviorID[] = "ColoredOverlayBehavior";

// Picks the byte at `shift` and scales it into [0, 1]; a byte of 0x80 gives 128/255 ≈ 0.502. The
// constructor's shifts 16, 8, 0 and 24 turn ARGB into RGBA order.
float Component(uint32_t color, int shift) {
  return static_cast<float>((color >> shift) & 0xffu) / 255.0f;
}
}  // namespace

ColoredOverlayBehavior::ColoredOverlayBehavior(
    krvcore::renderer::PassID pass, reffed_ptr<krvcore::vector::Camera> camera,
    reffed_ptr<krvcore::renderer::BlendState> blend, bool stencilCheck, uint32_t color,
    bool visible, float alphaFactor, EntityRenderer* renderer, std::function<void()> completion)
    : Behavior(kColoredOverlayBehaviorID, 0, 0),
      pass_(pass),
      camera_(std::move(camera)),
      blendState_(std::move(blend)),
      stencilCheck_(stencilCheck),
      shaderState_(MakeReffed<krvcore::renderer::ColoredShaderState>(
          krvcore::math::Vector4f{Component(color, 16), Component(color, 8), Component(color, 0),
                                  Component(color, 24)},
          alphaFactor)),
      targetState_(MakeReffed<krvcore::vector::ModelRendererValue<bool>>(
          "ColoredOverlayBehavior::new_target_state_", 0, true)),
      currentState_(visible),
      renderer_(renderer),
      completion_(std::move(completion)) {}

// A square of side 200 around the camera's origin, with no transform, covers whatever the map
// camera sees.
bool ColoredOverlayBehavior::Initialize(EntityRenderer* renderer) {
  using krvcore::renderer::InterleavedVertexData;
  // Corners (−100,−100), (100,100), (−100,100) and (100,−100). The two triangles 0-1-2 and 0-3-1
  // share the diagonal from corner 0 to corner 1.
  const std::vector<float> vertices = {-100, -100, 100, 100, -100, 100, 100, -100};
  const std::vector<unsigned short> indices = {0, 1, 2, 0, 3, 1};
  auto vertexData = MakeReffed<InterleavedVertexData>(
      vertices, indices, InterleavedVertexData::kVertexPosition2D, GL_TRIANGLES,
      "ColoredOverlayVertexData");
  entity_ = MakeReffed<krvcore::renderer::Entity>();
  entity_->SetVertexData(vertexData, pass_);
  if (blendState_) entity_->SetState(blendState_, pass_);
  entity_->SetState(shaderState_, pass_);
  if (stencilCheck_) {
    // Only where bit 0 of the stencil is clear: the bright building marks its pixels with it.
    entity_->SetState(MakeReffed<krvcore::renderer::StencilState>(GL_EQUAL, 0, 1, 1, GL_KEEP,
                                                                  GL_KEEP, GL_KEEP),
                      pass_);
  }
  renderer->BehaviorAddEntity(this, entity_);
  return true;
}

bool ColoredOverlayBehavior::Cleanup(EntityRenderer* renderer) {
  // Returns false if Initialize never built the entity.
  if (!entity_) return false;
  renderer->BehaviorRemoveEntity(this, entity_);
  return true;
}

bool ColoredOverlayBehavior::Commit(EntityRenderer* renderer) {
  bool changed = false;
  const bool target = targetState_->renderer_value();
  if (target != currentState_) {
    currentState_ = target;
    fadeStart_ = shaderState_->alpha_factor();
    fadeEnd_ = target ? 1.0f : 0.0f;
    // A reversal mid-fade takes the part of the full time that is still to go.
    const float remaining = (fadeStart_ - fadeEnd_) / (1 - 2 * fadeEnd_);
    // Fading in from alpha 0.3 gives (0.3 − 1)/(1 − 2) = 0.7 of 0.2 s, that is 0.14 s. Fading out
    // from 0.3 gives 0.3/1, that is 0.06 s.
    const double duration = std::clamp(remaining, 0.0f, 1.0f) * kFadeDuration;
    // Already at the end value: snap to it and drop any running fade. The change is still
    // reported.
    if (duration <= 0) {
      shaderState_->set_alpha_factor(fadeEnd_);
      animation_.reset();
      changed = true;
    } else {
      animation_ = std::make_unique<krvcore::renderer::Animation3D>();
      animation_->set_duration(krvcore::renderer::PlatformCalculateAnimationDuration(duration));
      animation_->set_start_time(renderer->time()->CurrentUpTime());
    }
  }
  // Returns false only when nothing changed and no fade is running.
  if (!animation_) return changed;
  const float progress = animation_->Update(renderer->time());
  shaderState_->set_alpha_factor(fadeStart_ + (fadeEnd_ - fadeStart_) * progress);
  // Returns true while the fade runs, so that it is stepped again on the next commit.
  if (!animation_->finished()) return true;
  animation_.reset();
  // A finished fade-in keeps the overlay. Only a finished fade-out removes it.
  if (currentState_) return true;
  renderer->RemoveBehavior(reffed_ptr<Behavior>(this, krvcore::base::kTakeNewRef));
  // Runs after the removal has been requested, so the completion sees the behaviour already taken
  // off the renderer.
  if (completion_) completion_();
  return true;
}

std::string ColoredOverlayBehavior::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}
