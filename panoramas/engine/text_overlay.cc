/*
 * Draws a road name as flat GLText lying ahead of the viewer along a link heading. The glyph
 * entities can only be built once the text's renderable data is ready, so a behaviour added to the
 * renderer with the overlay calls UpdateEntities at each commit. That call swaps old entities for
 * new ones whenever the text changed. Heading and opacity are stored so each rebuild reapplies
 * them. The behaviour keeps a raw back-pointer to the overlay that is set on adding and cleared on
 * removal and destruction, so a commit after that does nothing.
 */
#include "panoramas/engine/text_overlay.h"

#include <optional>

#include "base/string_printf.h"
#include "labels/glyph_shader_state.h"
#include "panoramas/engine/kerbline_matrices.h"
#include "panoramas/engine/panorama_passes.h"
#include "renderer/entity_renderer.h"
#include "services/core_resources.h"
#include "services/resources.h"

namespace krvcore::kerbline {

namespace {

// Rebuilds its road name's entities in the frame's commit step; the owner is cleared when the
// road name leaves the renderer.
class CheckForUpdatesBehavior : public krvcore::renderer::Behavior {
 public:
  void set_owner(TextOverlay* owner) { owner_ = owner; }
  TextOverlay* owner() const { return owner_; }

  // Returns true only when the entities were rebuilt, which asks the renderer for a redraw.
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override {
    return owner_ != nullptr && owner_->UpdateEntities(renderer);
  }
  std::string StringValue() const override { return "<CheckForUpdatesBehavior>"; }

 protected:
  ~CheckForUpdatesBehavior() override = default;

 private:
  TextOverlay* owner_ = nullptr;
};

// The static_cast holds because the constructor always creates update_behavior_ as a
// CheckForUpdatesBehavior.
CheckForUpdatesBehavior* Checker(const base::reffed_ptr<krvcore::renderer::Behavior>& b) {
  return static_cast<CheckForUpdatesBehavior*>(b.get());
}

// The axes of the laid-out text turned into panorama space: text x to +z, y to +x, z to +y.
math::Matrix4f TextAxes() {
  math::Matrix4f m;
  m.SetColumn(0, {0, 0, 1, 0});
  m.SetColumn(1, {1, 0, 0, 0});
  m.SetColumn(2, {0, 1, 0, 0});
  return m;
}

}  // namespace

TextOverlay::TextOverlay(const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context,
                         const std::string& label)
    : text_(base::MakeReffed<krvcore::vector::text::GLText>(context->glyph_cache())),
      update_behavior_(base::MakeReffed<CheckForUpdatesBehavior>()) {
  text_->set_text(label);
  // Without core resources the font stays empty and the text gets no font.
  std::optional<platform::TextFont> font;
  if (const auto resources = KRVCoreResources()) {
    font = resources->copyOfFontWithName(kFontName, kFontSize);
  }
  text_->set_font(font);
  text_->set_baseline({{0, 0}, {1, 0}});
  text_->set_scale(kLayoutScale);
  text_->set_color(kRoadLabelColor);
  text_->set_outline_color(kRoadLabelOutlineColor);
}

// The behaviour is reference-counted and may outlive the overlay, so its pointer back here is
// cleared.
TextOverlay::~TextOverlay() { Checker(update_behavior_)->set_owner(nullptr); }

math::Matrix4f TextOverlay::TransformForHeading(float heading) {
  // Applied right to left to a point: scale by 0.8, turn the text axes into panorama space, tilt
  // −10° about x, move by (−0.08, −0.4, 0.55), then turn about y by −heading.
  return RotationY(-heading) * Translation({-0.08f, -0.4f, 0.55f}) *
         RotationX(kRoadLabelTiltAngle) * TextAxes() * UniformScale(0.8f);
}

void TextOverlay::SetupTransform(float heading) {
  heading_ = heading;
  const math::Matrix4f transform = TransformForHeading(heading);
  // Only existing entities are placed here; entities made later get the heading in UpdateEntities.
  for (const auto& entity : entities_) entity->SetTransform(transform);
}

void TextOverlay::SetAlpha(float opacity) {
  opacity_ = opacity;
  for (const auto& entity : entities_) {
    auto* shader = static_cast<krvcore::vector::GLGlyphTextureShaderState*>(
        entity->State(krvcore::renderer::kEntityStateShader, kPassPanoramaOverlay).get());
    // Entities without a shader state in the overlay pass keep their opacity.
    if (shader != nullptr) shader->set_opacity(opacity);
  }
}

void TextOverlay::AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer) {
  OverlayEntityGroup::AddEntitiesToRenderer(renderer);
  // The owner is set before the behaviour joins, so its first commit can already rebuild.
  Checker(update_behavior_)->set_owner(this);
  renderer->AddBehavior(update_behavior_);
}

void TextOverlay::RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer) {
  // The behaviour leaves first, then the owner is cleared, so no commit can rebuild into a
  // renderer the overlay is leaving.
  renderer->RemoveBehavior(update_behavior_);
  Checker(update_behavior_)->set_owner(nullptr);
  OverlayEntityGroup::RemoveEntitiesFromRenderer(renderer);
}

bool TextOverlay::UpdateEntities(krvcore::renderer::EntityRenderer* renderer) {
  // False when the glyphs are unchanged, so no rebuild and no redraw.
  if (!text_->UpdateRenderableDataIfNecessary(false)) return false;
  // On behalf of the behaviour, so that the new glyphs replace the old ones in this frame.
  renderer->BehaviorRemoveEntities(update_behavior_.get(), entities_.begin(), entities_.end());
  entities_.clear();
  // New entities for the overlay pass go straight into entities_.
  text_->CreateEntities(kPassPanoramaOverlay, &entities_, false);
  renderer->BehaviorAddEntities(update_behavior_.get(), entities_.begin(), entities_.end());
  SetupTransform(heading_);
  SetAlpha(opacity_);
  return true;
}

}  // namespace krvcore::kerbline
