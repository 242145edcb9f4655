#pragma once

#include <cstdint>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/render_pass.h"
#include "vector/sprite.h"

namespace krvcore {
namespace vector {

// A label whose icons an icon batch can draw: its icon sprites, the version it bumps whenever it
// rebuilds them, its icons pass, and the flag that tells it to leave its icons to the batch.
class IconSpriteLabel {
 public:
  virtual const std::vector<base::reffed_ptr<Sprite>>& icon_sprites() const = 0;
  virtual uint32_t icon_sprites_version() const = 0;
  virtual renderer::PassID icons_pass() const = 0;
  virtual void set_icons_rendered_in_batch(bool in_batch) = 0;

 protected:
  virtual ~IconSpriteLabel() = default;
};

}  // namespace vector
}  // namespace krvcore
