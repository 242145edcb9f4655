/*
 * Names the twelve entity-state slots, builds a state's default debug text from its slot, and
 * leaves CopyDataToGL empty for states with nothing to upload.
 */
#include "renderer/entity_state.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {

const char* EntityState::DisplayName(int32_t type) {
  static const char* const kNames[kNumEntityStates] = {
      "Texture0", "Texture1", "Texture2", "Shader",    "Stencil", "Polygon",
      "Blend",    "Line",     "Depth",    "ColorMask", "Scissor", "DepthMask"};
  // Negative or too-large types, such as 12, get a fixed name instead of reading past the table.
  if (type < 0 || type >= kNumEntityStates) return "UnknownEntityState";
  return kNames[type];
}

std::string EntityState::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s (subclass): state=%s>",
                                            KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type_));
}

void EntityState::CopyDataToGL(Entity*, Camera3D*, const math::Matrix4f&, PassID) {}

}  // namespace renderer
}  // namespace krvcore
