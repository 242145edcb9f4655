#include "vector/gl_building_group_fade_behavior.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace vector {

const char GLBuildingGroupFadeBehavior::kID[] = "GLBuildingGroupFadeBehavior";

GLBuildingGroupFadeBehavior::GLBuildingGroupFadeBehavior(
    std::vector<base::reffed_ptr<renderer::AlphaShaderState>> states, bool enabled)
    : renderer::Behavior(kID, 0, 0),
      states_(std::move(states)),
      enabled_(enabled),
      committed_enabled_(!enabled) {}

bool GLBuildingGroupFadeBehavior::Initialize(renderer::EntityRenderer* /*renderer*/) {
  return false;
}

float GLBuildingGroupFadeBehavior::CalculateAlpha(float zoom) {
  if (zoom < 17.0f) return 1.0f;
  if (zoom < 20.0f) {
    const renderer::QuadraticEaseOutInterpolation ease;
    return 1.0f - 0.9f * ease((zoom - 17.0f) / 3.0f);
  }
  return 1.0f - 0.9f;
}

bool GLBuildingGroupFadeBehavior::Commit(renderer::EntityRenderer* /*renderer*/) {
  if (states_.empty()) return false;
  const bool flag_changed = enabled_ != committed_enabled_;
  committed_enabled_ = enabled_;
  float alpha = 1.0f;
  // Turning indoor maps back on at the zoom last computed needs the faded alpha again, not the
  // opaque one written while they were off.
  if (enabled_ && (zoom_ != computed_zoom_ || flag_changed)) {
    computed_zoom_ = zoom_;
    alpha = CalculateAlpha(zoom_);
  } else if (!flag_changed) {
    return false;
  }
  for (const auto& state : states_) state->set_alpha(alpha);
  return true;
}

std::string GLBuildingGroupFadeBehavior::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace vector
}  // namespace krvcore
