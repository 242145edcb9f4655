#pragma once

#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/behavior.h"
#include "renderer/interpolation.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Sets the opacity of the buildings that carry indoor data, through the alpha of their shader
// states: with indoor maps on they fade from opaque at zoom 17 to a tenth at zoom 20, so that
// the indoor levels inside them show; with indoor maps off they stay opaque.
class GLBuildingGroupFadeBehavior : public renderer::Behavior {
 public:
  static const char kID[];

  GLBuildingGroupFadeBehavior(std::vector<base::reffed_ptr<renderer::AlphaShaderState>> states,
                              bool enabled);

  bool Initialize(renderer::EntityRenderer* renderer) override;
  // Writes the alpha when the zoom changed while enabled, or when the enabled flag changed.
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // The camera's zoom; the indoor state's presence.
  void SetZoom(float zoom) { zoom_ = zoom; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  float zoom() const { return zoom_; }
  bool enabled() const { return enabled_; }

  // 1 below zoom 17, eased down to 0.1 at zoom 20, 0.1 from there on.
  static float CalculateAlpha(float zoom);

 protected:
  ~GLBuildingGroupFadeBehavior() override = default;

 private:
  std::vector<base::reffed_ptr<renderer::AlphaShaderState>> states_;
  float zoom_ = 0;
  float computed_zoom_ = 0;
  bool enabled_;
  bool committed_enabled_;
};

}  // namespace vector
}  // namespace krvcore
