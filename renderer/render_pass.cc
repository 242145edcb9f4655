#include "renderer/render_pass.h"

namespace krvcore {
namespace renderer {

// The framebuffer pass has kept its historical text; the others repeat their names.
const char kPassStencil[] = "kPassStencil";
const char kPassFBO[] = "kFBOPass";
const char kPassOpaque[] = "kPassOpaque";
const char kPassTransparent[] = "kPassTransparent";

}  // namespace renderer
}  // namespace krvcore
