/*
 * Keeps a label's icon sprites as renderer entities, one textured quad per sprite. Prepare builds
 * the entities when first needed and adds them to the behaviour; after ClearSprites it removes and
 * rebuilds them. When the label is rendered in a batch, the entities leave the behaviour and
 * SetAlpha writes to the sprites instead, bumping their versions.
 */
#include "labels/label_icons.h"

#include <sys/types.h>

#include "base/string_printf.h"
#include "labels/gl_label.h"
#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/fixed_function_states.h"
#include "renderer/interleaved_vertex_data.h"

namespace krvcore {
namespace vector {

namespace {

struct IconVertex {
  float x, y, z;
  float u, v;
};
// Five packed floats, matching the 3D position plus 2D texture coordinate layout the vertex data
// is declared with.
static_assert(sizeof(IconVertex) == 20);

}  // namespace

// Bumping the version and marking a rebuild makes the next Prepare drop the old entities.
void LabelIcons::ClearSprites() {
  sprites_.clear();
  ++sprites_version_;
  rebuild_ = true;
}

// Without a feature the order is default and the rank is 0; the name joins the label's address to
// the count of sprites held so far.
base::reffed_ptr<SpriteOrdering> LabelIcons::NextSpriteOrdering(const GLLabel& label) const {
  SpriteOrdering::Order order;
  int32_t rank = 0;
  if (label.feature()) {
    const LabelOrderKey& key = label.feature()->order_key();
    order = {key.z_plane, key.z_grade, key.z_within_grade};
    rank = label.feature()->rank();
  }
  return base::MakeReffed<SpriteOrdering>(
      order, rank,
      utils::krvutils::KRVx_StringPrintf("%p%zd", static_cast<const void*>(&label),
                                         static_cast<ssize_t>(sprites_.size())));
}

bool LabelIcons::Prepare(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                         renderer::PassID pass, const GLLabel& label) {
  bool changed = false;
  // Removal runs before entities_ is cleared, while added_ still holds, so the renderer gets back
  // exactly the entities it was given.
  if (rebuild_) {
    RemoveEntities(renderer, behavior);
    entities_.clear();
    built_ = rebuild_ = false;
    changed = true;
  }
  if (!rendered_in_batch_) {
    if (!built_) {
      BuildEntities(pass, label);
      built_ = true;
    }
    if (!added_) {
      AddEntities(renderer, behavior);
      changed = true;
    }
  } else if (added_) {
    RemoveEntities(renderer, behavior);
    changed = true;
  }
  return changed;
}

void LabelIcons::BuildEntities(renderer::PassID pass, const GLLabel& label) {
  entities_.clear();
  if (sprites_.empty()) return;
  const std::string name = label.StringValue() + "(icon)";
  for (const auto& sprite : sprites_) {
    if (auto entity = CreateEntity(sprite, pass, name)) entities_.push_back(std::move(entity));
  }
}

void LabelIcons::AddEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior) {
  if (added_) return;
  // With no renderer the entities still count as added.
  if (renderer) renderer->BehaviorAddEntities(behavior, entities_.begin(), entities_.end());
  added_ = true;
}

void LabelIcons::RemoveEntities(renderer::EntityRenderer* renderer, renderer::Behavior* behavior) {
  if (!added_) return;
  if (renderer) renderer->BehaviorRemoveEntities(behavior, entities_.begin(), entities_.end());
  added_ = false;
}

bool LabelIcons::SetAlpha(float alpha, renderer::PassID pass) {
  bool changed = false;
  if (rendered_in_batch_) {
    for (const auto& sprite : sprites_) {
      if (sprite->alpha() != alpha) {
        sprite->set_alpha(alpha);
        sprite->set_version(sprite->version() + 1);
      }
    }
    // In a batch only the sprites change, never an entity's state, so the answer is false.
    return false;
  }
  for (const auto& entity : entities_) {
    auto* state = dynamic_cast<renderer::AdjustableTextureShaderState*>(
        entity->State(renderer::kEntityStateShader, pass).get());
    if (state != nullptr && state->alpha() != alpha) {
      state->set_alpha(alpha);
      changed = true;
    }
  }
  return changed;
}

void LabelIcons::SetTransform(const math::Matrix4f& transform) {
  for (const auto& entity : entities_) entity->SetTransform(transform);
}

base::reffed_ptr<renderer::Entity> LabelIcons::CreateEntity(const base::reffed_ptr<Sprite>& sprite,
                                                            renderer::PassID pass,
                                                            const std::string& name) {
  // A missing pass, sprite or icon yields no entity, and BuildEntities skips it.
  if (pass == nullptr || !sprite || !sprite->icon()) return nullptr;
  const renderer::SpriteIcon& icon = *sprite->icon();
  const std::vector<math::Vector2f> corners =
      QuadCorners(sprite->offset(), static_cast<int32_t>(icon.width()),
                  static_cast<int32_t>(icon.height()), static_cast<int32_t>(icon.border()));
  const renderer::SpriteTextureRect r = icon.sprite_texture_rect();
  // The texture's v runs opposite to y: the low corner (x0, y0) takes vb and the high corner (x1,
  // y1) takes va.
  const std::vector<IconVertex> vertices = {{corners[0].x, corners[0].y, 0, r.ua, r.vb},
                                            {corners[1].x, corners[1].y, 0, r.ub, r.va},
                                            {corners[2].x, corners[2].y, 0, r.ua, r.va},
                                            {corners[3].x, corners[3].y, 0, r.ub, r.vb}};
  // The two triangles share the diagonal from corner 0 to corner 1.
  const std::vector<unsigned short> indices = {0, 1, 2, 0, 3, 1};
  auto entity = base::MakeReffed<renderer::Entity>();
  entity->SetVertexData(base::MakeReffed<renderer::InterleavedVertexData>(
                            vertices, indices,
                            renderer::InterleavedVertexData::kVertexPosition3D |
                                renderer::InterleavedVertexData::kVertexTexCoord2D,
                            GL_TRIANGLES, name),
                        pass);
  entity->SetState(icon.texture(), pass);
  // Icon atlases hold premultiplied colour.
  entity->SetState(base::MakeReffed<renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), pass);
  // SetAlpha finds this state by its type to fade the icon.
  entity->SetState(base::MakeReffed<renderer::AdjustableTextureShaderState>(true), pass);
  entity->set_name(name);
  return entity;
}

// Example: centre (10, 20), width 8, height 4 and border 1 give x from 5 to 15 and y from 17 to
// 23, returned as low-low, high-high, low-high, high-low.
std::vector<math::Vector2f> LabelIcons::QuadCorners(math::Vector2f c, int32_t width, int32_t height,
                                                    int32_t border) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float b = static_cast<float>(border);
  const float x0 = c.x - w / 2 - b, x1 = c.x + w / 2 + b;
  const float y0 = c.y - h / 2 - b, y1 = c.y + h / 2 + b;
  return {{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}};
}

}  // namespace vector
}  // namespace krvcore
