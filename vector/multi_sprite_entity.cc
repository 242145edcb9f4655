/*
 * Draws many sprites that share one texture atlas as a single triangle batch in one dynamic vertex
 * buffer. AddSprite and RemoveSprite keep an ordered set of sprites plus the version last written
 * for each; they double or halve the buffer as the set grows or shrinks, and any change marks a
 * rewrite. UpdateSprites runs per frame. It re-centres the origin that anchors are measured from
 * and rewrites vertices when a sprite, the origin or the buffer changed. On a camera change it
 * rebuilds the transform and the quad rotation in both pre-built shader states, aligned and
 * unaligned.
 */
#include "vector/multi_sprite_entity.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "platform/gl/gles.h"
#include "renderer/fixed_function_states.h"

namespace krvcore {
namespace vector {

namespace {

// The four attributes hold 2, 2, 2 and 1 floats, matching the seven values written per vertex:
// rotated corner, texture coordinate, anchor relative to the origin, and alpha.
const renderer::VertexAttribute kSpriteVertexAttributes[] = {
    {0, 2, GL_FLOAT, GL_FALSE, 0},
    {4, 2, GL_FLOAT, GL_TRUE, 0},
    {BillboardedQuadShaderProgram::kLabelCenterAttribute, 2, GL_FLOAT, GL_FALSE, 0},
    {BillboardedQuadShaderProgram::kAlphaAttribute, 1, GL_FLOAT, GL_FALSE, 0},
};

// Two triangles over the corners (x0, y0), (x1, y1), (x0, y1), (x1, y0).
constexpr int kVertexOrder[MultiSpriteEntity::kVerticesPerSprite] = {0, 1, 2, 0, 3, 1};

}  // namespace

// Alignment starts as allowed, and this file changes it only through SetPixelAlign. The two shader
// states differ only in their alignment flag and are built once, so switching is a state swap.
MultiSpriteEntity::MultiSpriteEntity(base::reffed_ptr<renderer::TextureState> texture_state,
                                     renderer::PassID pass, const std::string& name,
                                     bool pixel_alignment_allowed, SpritePlane plane)
    : pass_(pass),
      pixel_aligned_(pixel_alignment_allowed),
      pixel_alignment_allowed_(pixel_alignment_allowed),
      plane_(plane),
      aligned_shader_state_(base::MakeReffed<BillboardedQuadShaderState>(
          BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha, true)),
      unaligned_shader_state_(base::MakeReffed<BillboardedQuadShaderState>(
          BillboardedQuadShaderProgram::kTextureTypePremultipliedAlpha, false)) {
  set_name(name);
  SetShaderStateForAlignment();
  SetState(std::move(texture_state), pass_);
  // The atlases hold premultiplied colour.
  SetState(base::MakeReffed<renderer::BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), pass_);
  AllocateBuffers();
}

void MultiSpriteEntity::AllocateBuffers() {
  // Each reallocation replaces both buffer and array, so the old vertices are gone and the entity
  // is handed the new array.
  vertex_buffer_ = base::MakeReffed<renderer::SafeVBOWithAttributes<SpriteVertex>>(
      capacity_ * kVerticesPerSprite, GL_DYNAMIC_DRAW, name(), kSpriteVertexAttributes,
      std::size(kSpriteVertexAttributes));
  vertex_array_ = base::MakeReffed<renderer::VertexArrayObject>(vertex_buffer_, GL_TRIANGLES);
  // A new buffer holds nothing until the sprites are written into it.
  vertex_array_->SetRenderedElementCount(0);
  rewrite_needed_ = true;
  SetVertexData(vertex_array_, pass_);
}

void MultiSpriteEntity::SetShaderStateForAlignment() {
  SetState(pixel_aligned_ ? aligned_shader_state_ : unaligned_shader_state_, pass_);
}

base::reffed_ptr<renderer::TextureState> MultiSpriteEntity::GetTextureState() const {
  // Slot 0 only ever holds texture states (a state's type is its slot).
  base::reffed_ptr<renderer::EntityState> state = State(renderer::kEntityStateTexture0, pass_);
  return base::reffed_ptr<renderer::TextureState>(static_cast<renderer::TextureState*>(state.get()),
                                                  base::kTakeNewRef);
}

base::reffed_ptr<BillboardedQuadShaderState> MultiSpriteEntity::GetShaderState() const {
  return pixel_aligned_ ? aligned_shader_state_ : unaligned_shader_state_;
}

void MultiSpriteEntity::AddSprite(const base::reffed_ptr<Sprite>& sprite) {
  if (sprite == nullptr || sprite->icon() == nullptr) return;
  // Sprites whose icon uses another texture are dropped silently, since the batch samples only
  // this entity's slot-0 texture.
  if (sprite->icon()->texture().get() != State(renderer::kEntityStateTexture0, pass_).get()) return;
  // An equal sprite already here keeps its place; growing for a sprite that is not added would
  // only waste the buffer.
  if (sprites_.contains(sprite)) return;
  // When the set is full the capacity doubles before the insert: 8 sprites at capacity 8 become
  // capacity 16 for the ninth.
  if (sprites_.size() >= capacity_) {
    capacity_ *= 2;
    AllocateBuffers();
  }
  sprites_.insert(sprite);
  versions_[sprite.get()] = sprite->version();
  rewrite_needed_ = true;
}

void MultiSpriteEntity::RemoveSprite(const base::reffed_ptr<Sprite>& sprite) {
  if (sprite == nullptr) return;
  versions_.erase(sprite.get());
  // The set finds by order, and another sprite may be equal in order to this one: only the very
  // sprite leaves.
  auto it = sprites_.find(sprite);
  if (it == sprites_.end() || it->get() != sprite.get()) return;
  sprites_.erase(it);
  rewrite_needed_ = true;
  // The buffer shrinks only when it is less than half full, and never below kMinimumCapacity:
  // capacity 16 halves to 8 once 7 sprites remain.
  if (capacity_ > kMinimumCapacity && sprites_.size() < capacity_ / 2) {
    capacity_ = std::max(kMinimumCapacity, capacity_ / 2);
    AllocateBuffers();
  }
}

void MultiSpriteEntity::RemoveAllSprites() {
  sprites_.clear();
  versions_.clear();
  rewrite_needed_ = true;
  capacity_ = kMinimumCapacity;
  AllocateBuffers();
}

void MultiSpriteEntity::SetPixelAlign(bool pixel_align) {
  // A request to align is ignored when alignment was not allowed at construction, and an unchanged
  // value swaps nothing.
  const bool aligned = pixel_align && pixel_alignment_allowed_;
  if (aligned == pixel_aligned_) return;
  pixel_aligned_ = aligned;
  SetShaderStateForAlignment();
}

void MultiSpriteEntity::Draw(renderer::EntityRenderer* renderer, renderer::RenderBin* bin,
                             renderer::PassID pass) {
  if (sprites_.empty()) return;
  renderer::Entity::Draw(renderer, bin, pass);
}

std::string MultiSpriteEntity::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: sprites=%zu>", KRV_SHORT_CLASS_NAME().c_str(),
                                            capacity_);
}

bool MultiSpriteEntity::UpdateSprites(const renderer::SpriteCamera& camera, bool moving) {
  const renderer::SpriteCameraValues values = camera.GetSpriteCameraValues();
  bool camera_changed = false;
  bool origin_moved = false;
  // A new token marks the camera as changed. The origin moves to the target only once it is more
  // than kRecenterDistance away, and since every anchor is written relative to origin_, that move
  // forces a rewrite.
  if (values.change_token != camera_token_) {
    camera_token_ = values.change_token;
    camera_changed = true;
    if (values.target.distanceToPoint(origin_) > kRecenterDistance) {
      origin_ = values.target;
      origin_moved = true;
    }
  }
  bool version_changed = false;
  for (const base::reffed_ptr<Sprite>& sprite : sprites_) {
    // The entry comes from AddSprite. A differing version is recorded before the write, and if the
    // write then fails, rewrite_needed_ keeps the rewrite pending.
    uint32_t& written = versions_[sprite.get()];
    if (written != sprite->version()) {
      written = sprite->version();
      version_changed = true;
    }
  }
  bool wrote = false;
  if (version_changed || origin_moved || rewrite_needed_) {
    // A buffer that cannot be mapped this frame keeps the mark, so the next frame writes again.
    wrote = WriteVertexData();
    rewrite_needed_ = !wrote;
  }
  if (camera_changed) UpdateTransform(values, moving);
  return wrote || camera_changed;
}

bool MultiSpriteEntity::WriteVertexData() {
  // A null mapping leaves the old vertices and element count in place.
  SpriteVertex* vertices = vertex_buffer_->BindAndMapVertices();
  if (vertices == nullptr) return false;
  WriteVertexDataForSprites(vertices);
  vertex_buffer_->BindAndUnmapBuffer();
  // Only the written sprites are drawn, not the whole capacity.
  vertex_array_->SetRenderedElementCount(
      static_cast<uint32_t>(sprites_.size() * kVerticesPerSprite));
  return true;
}

void MultiSpriteEntity::WriteVertexDataForSprites(SpriteVertex* vertices) {
  for (const base::reffed_ptr<Sprite>& sprite : sprites_) {
    WriteVertexDataForSprite(*sprite, origin_, vertices);
    vertices += kVerticesPerSprite;
  }
}

void MultiSpriteEntity::WriteVertexDataForSprite(const Sprite& sprite, model::Point2D origin,
                                                 SpriteVertex* vertices) {
  const renderer::SpriteIcon& icon = *sprite.icon();
  const float w = static_cast<float>(icon.width());
  const float h = static_cast<float>(icon.height());
  const float b = static_cast<float>(icon.border());
  // Whole-pixel edges: roundf takes halves away from zero.
  const float left = std::roundf(sprite.offset().x - w / 2);
  const float bottom = std::roundf(sprite.offset().y - h / 2);
  // The border widens the quad on every side. Example: offset x 10 and width 5 give left =
  // round(7.5) = 8, so with border 1, x0 is 7 and x1 is 14.
  const float x0 = left - b;
  const float y0 = bottom - b;
  const float x1 = left + w + b;
  const float y1 = bottom + h + b;

  const float angle = sprite.bearing_angle_radian();
  // Corners are rotated about (0, 0) of the offset space, so the offset turns with the bearing.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float corners[4][2] = {{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}};

  const renderer::SpriteTextureRect r = icon.sprite_texture_rect();
  // These follow the order of corners: the bottom edge y0 takes vb and the top y1 takes va. The
  // flipped set uses 1 - v with va and vb swapped, mirroring the rectangle vertically.
  const float unflipped[4][2] = {{r.ua, r.vb}, {r.ub, r.va}, {r.ua, r.va}, {r.ub, r.vb}};
  const float flipped[4][2] = {
      {r.ua, 1 - r.va}, {r.ub, 1 - r.vb}, {r.ua, 1 - r.vb}, {r.ub, 1 - r.va}};
  const float(&texture)[4][2] = sprite.flipped() ? flipped : unflipped;

  // Anchors are taken relative to origin_ and wrapped in x to world bounds before narrowing to
  // float.
  const model::Point2D anchor = (sprite.position() - origin).wrapXToWorldBounds();
  for (size_t i = 0; i < kVerticesPerSprite; ++i) {
    const int corner = kVertexOrder[i];
    const float x = corners[corner][0];
    const float y = corners[corner][1];
    vertices[i] = {x * c - y * s,
                   x * s + y * c,
                   texture[corner][0],
                   texture[corner][1],
                   static_cast<float>(anchor.x),
                   static_cast<float>(anchor.y),
                   sprite.alpha()};
  }
}

void MultiSpriteEntity::UpdateTransform(const renderer::SpriteCameraValues& camera, bool moving) {
  // All three axes are scaled by 1 / eye_height, and the translation is the wrapped offset of
  // origin_ from the target at the same scale. p multiplies only the 3 x 3 rotation part of the
  // quad matrix.
  const float s = 1.0f / camera.eye_height;
  const float p =
      static_cast<float>(camera.distance / (camera.distance_factor * camera.render_height_px));
  const model::Point2D d = (origin_ - camera.target).wrapXToWorldBounds();
  math::Matrix4f transform;
  for (int axis = 0; axis < 3; ++axis) transform.at(axis, axis) = s;
  transform.at(0, 3) = static_cast<float>(d.x) * s;
  transform.at(1, 3) = static_cast<float>(d.y) * s;
  SetTransform(transform);

  math::Matrix4f quad;
  // Screen-plane sprites turn against the camera bearing and then by its tilt. Other planes keep a
  // default-constructed quad, which the next loop scales too.
  if (plane_ == kSpritePlaneScreen) {
    quad = math::Matrix4f::Identity()
               .RotatedZ(static_cast<float>(-camera.bearing))
               .RotatedX(static_cast<float>(camera.tilt));
  }
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) quad.at(row, column) *= p;
  }

  // Pixel alignment is requested only for an untilted camera that is not moving.
  SetPixelAlign(camera.tilt == 0 && !moving);
  // Both states get the matrices, so a later change of alignment draws with current ones.
  for (BillboardedQuadShaderState* state :
       {aligned_shader_state_.get(), unaligned_shader_state_.get()}) {
    state->set_rotation_matrix(quad);
    state->set_viewport_matrices(camera.viewport_matrix, camera.inverse_viewport_matrix);
  }
}

}  // namespace vector
}  // namespace krvcore
