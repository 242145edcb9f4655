#pragma once

#include <cstdint>
#include <string>

#include "base/reffed_ptr.h"
#include "labels/gl_text.h"
#include "labels/texture_atlases_context.h"
#include "panoramas/engine/overlay_entity_group.h"
#include "renderer/behavior.h"

namespace krvcore::kerbline {

// The road name beside a link arrow: flat text lying in front of the viewer along the link's
// heading, a little below eye level, like lettering painted on the street. Its entities are
// (re)built by a behaviour whenever the text's glyphs become available or change.
class TextOverlay : public OverlayEntityGroup {
 public:
  static constexpr char kFontName[] = "Tessly-Regular";
  static constexpr double kFontSize = 95;
  static constexpr uint32_t kRoadLabelColor = 0xB2FFFFFF;
  static constexpr uint32_t kRoadLabelOutlineColor = 0x99000000;
  static constexpr float kLayoutScale = 0.003125f;
  static constexpr float kRoadLabelTiltAngle = -0.17453292f;  // −10°

  TextOverlay(const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context,
              const std::string& label);

  // Places the text for a link heading (radians) and remembers the heading for rebuilds.
  void SetupTransform(float heading);
  // Remembered, so entities built later get it too.
  void SetAlpha(float opacity) override;
  void AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer) override;
  void RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer) override;
  // Rebuilds the entities when the text changed since they were made; true when it did.
  virtual bool UpdateEntities(krvcore::renderer::EntityRenderer* renderer);

  // The transform every text entity gets for a heading.
  static math::Matrix4f TransformForHeading(float heading);

  float heading() const { return heading_; }
  float opacity() const { return opacity_; }
  const base::reffed_ptr<krvcore::vector::text::GLText>& text() const { return text_; }
  const base::reffed_ptr<krvcore::renderer::Behavior>& update_behavior() const {
    return update_behavior_;
  }

 protected:
  ~TextOverlay() override;

 private:
  base::reffed_ptr<krvcore::vector::text::GLText> text_;
  float heading_ = 0;
  float opacity_ = 1;
  base::reffed_ptr<krvcore::renderer::Behavior> update_behavior_;
};

}  // namespace krvcore::kerbline
