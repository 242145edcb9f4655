/*
 * Batches consecutive sprite quads into single indexed draws. Add checks that an entity's pass is
 * a batchable sprite quad, draws the pending run when the entity's states differ or the run is
 * full, then transforms the quad's corners to clip space on the CPU and queues them with the
 * entity. Flush either lets a lone entity draw itself, or applies the first entity's states with
 * an identity MVP, streams the queued vertices and draws them through a shared 16-bit index buffer
 * that EnsureBuffers grows lazily. Add draws only when a new entity breaks the run, so the caller
 * must Flush before the pass ends.
 */
#include "renderer/sprite_batch.h"

#include <algorithm>
#include <array>

#include "model/matrix4f.h"
#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/camera_3d.h"
#include "renderer/entity.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_state.h"
#include "renderer/render_bin.h"
#include "renderer/shader_program.h"

namespace krvcore {
namespace renderer {
namespace {

// Four corners to a sprite: more would not fit 16-bit indices.
constexpr size_t kMostSprites = 65536 / 4;
// Two triangles per quad over corners 0 to 3; sprite n uses these plus 4n, so sprite 16383 reaches
// index 65535.
constexpr std::array<uint16_t, 6> kQuadIndices = {0, 1, 2, 0, 3, 1};

// Equal pointers, both null included, match; a slot filled in only one array fails; otherwise
// DrawsLike decides.
bool StatesDrawAlike(const std::array<base::reffed_ptr<EntityState>, kNumEntityStates>& a,
                     const std::array<base::reffed_ptr<EntityState>, kNumEntityStates>& b) {
  for (int slot = 0; slot < kNumEntityStates; ++slot) {
    const EntityState* x = a[slot].get();
    const EntityState* y = b[slot].get();
    if (x == y) continue;
    if (x == nullptr || y == nullptr || !x->DrawsLike(*y)) return false;
  }
  return true;
}

}  // namespace

SpriteBatch::SpriteBatch(size_t max_sprites) { set_max_sprites(max_sprites); }

void SpriteBatch::set_max_sprites(size_t max_sprites) {
  // Clamped to at least one and at most 16384, so a request of 0 becomes 1 and the indices never
  // overflow.
  max_sprites_ = std::clamp<size_t>(max_sprites, 1, kMostSprites);
}

SpriteBatch::~SpriteBatch() {
  // Both names come from one GenBuffers call, so a nonzero vertex buffer means both are held.
  const uint32_t names[2] = {vertex_buffer_, index_buffer_};
  if (vertex_buffer_ != 0) GLState::DeleteBuffers(2, names);
}

bool SpriteBatch::EnsureBuffers() {
  GLState* gl = GLState::Current();
  // Without a current GL state no buffers can be made, and Flush then draws sprite by sprite.
  if (gl == nullptr) return false;
  if (vertex_buffer_ == 0) {
    uint32_t names[2] = {0, 0};
    GLState::GenBuffers(2, names);
    if (names[0] == 0 || names[1] == 0) return false;
    vertex_buffer_ = names[0];
    index_buffer_ = names[1];
    // A fresh index buffer holds nothing yet, so the fill below must run.
    indexed_sprites_ = 0;
  }
  // The index buffer only grows: after set_max_sprites(7) following 4096, the 4096-sprite indices
  // still cover any run, so nothing is rebuilt.
  if (indexed_sprites_ >= max_sprites_) return true;
  indexed_sprites_ = max_sprites_;
  std::vector<uint16_t> indices;
  indices.reserve(max_sprites_ * kQuadIndices.size());
  for (size_t sprite = 0; sprite < max_sprites_; ++sprite) {
    for (uint16_t index : kQuadIndices)
      indices.push_back(static_cast<uint16_t>(sprite * 4 + index));
  }
  // The element binding belongs to the vertex array: set it on the default one, which draws.
  gl->BindVertexArray(0);
  gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  platform::GLDriverLock lock;
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
               indices.data(), GL_STATIC_DRAW);
  return true;
}

bool SpriteBatch::Add(EntityRenderer* renderer, Entity* entity, RenderBin* bin, PassID pass) {
  // A limit of one would make every run a single sprite, which Flush hands back to the entity
  // anyway.
  if (!enabled_ || max_sprites_ < 2 || bin == nullptr || bin->camera() == nullptr) return false;
  Entity::PassInfo* info = entity->FindPassInfo(pass);
  if (info == nullptr || !info->vertex_data) return false;
  const SpriteQuad* quad = info->vertex_data->sprite_quad();
  const EntityState* shader = info->states[kEntityStateShader].get();
  if (quad == nullptr || shader == nullptr || !shader->DrawsSpriteBatches()) return false;
  if (!entities_.empty()) {
    const Entity::PassInfo* first = entities_.front()->FindPassInfo(pass);
    // Every run member passed these checks for this pass, so the first one's pass info exists.
    if (entities_.size() >= max_sprites_ || !StatesDrawAlike(first->states, info->states)) {
      Flush(renderer, bin, pass);
    }
  }
  entity->RefreshMatrices(info, *bin->camera());
  // The product a vertex shader forms for gl_Position, column by column.
  const math::Matrix4f& m = info->mvp_matrix;
  for (const SpriteQuadVertex& v : *quad) {
    Vertex out;
    float* clip = &out.x;
    for (int row = 0; row < 4; ++row) {
      // m is column-major, element (row, column c) at m.m[4c + row], so this is M times (x, y, z,
      // 1), giving clip x, y, z and w.
      clip[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row];
    }
    out.s = v.s;
    out.t = v.t;
    vertices_.push_back(out);
  }
  entities_.push_back(entity);
  return true;
}

void SpriteBatch::Flush(EntityRenderer* renderer, RenderBin* bin, PassID pass) {
  if (entities_.empty()) return;
  if (entities_.size() == 1 || !EnsureBuffers()) {
    // One sprite draws exactly as it always has; so does every sprite without the buffers.
    for (Entity* entity : entities_) entity->Draw(renderer, bin, pass);
    entities_.clear();
    vertices_.clear();
    return;
  }
  Entity* first = entities_.front();
  Entity::PassInfo* info = first->FindPassInfo(pass);
  // The first entity's states stand for the whole run, which StatesDrawAlike made equivalent; the
  // identity MVP is passed because the corners are already in clip space.
  renderer->ApplyEntityStates(info->states, first, bin);
  info->states[kEntityStateShader]->CopyDataToGL(first, bin->camera(), math::Matrix4f::Identity(),
                                                 pass);
  GLState* gl = GLState::Current();
  gl->BindVertexArray(0);
  gl->BindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  // The raw GL calls from here on run while the driver lock is held.
  platform::GLDriverLock lock;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
               vertices_.data(), GL_STREAM_DRAW);
  constexpr GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(ShaderProgram::kPositionAttribute);
  // Position takes the four clip-space floats at the start of each six-float vertex; texture
  // coordinates take the two after them.
  glVertexAttribPointer(ShaderProgram::kPositionAttribute, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(ShaderProgram::kTextureCoordAttribute);
  glVertexAttribPointer(ShaderProgram::kTextureCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, s)));
  // Six indices per sprite: a run of 5 draws 30 indices, reaching corner 19.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(entities_.size() * kQuadIndices.size()),
                 GL_UNSIGNED_SHORT, nullptr);
  // The default vertex array is left as other drawing expects it: no arrays enabled.
  glDisableVertexAttribArray(ShaderProgram::kTextureCoordAttribute);
  glDisableVertexAttribArray(ShaderProgram::kPositionAttribute);
  // Counted only here, so runs of one and fallbacks without buffers leave it unchanged.
  ++batched_draws_;
  entities_.clear();
  vertices_.clear();
}

}  // namespace renderer
}  // namespace krvcore
