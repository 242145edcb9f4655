#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/reffed_ptr.h"
#include "model/point_2d.h"
#include "renderer/entity.h"
#include "renderer/sprite_camera.h"
#include "renderer/texture_state.h"
#include "renderer/vertex_buffer.h"
#include "renderer/vertex_buffer_array.h"
#include "vector/billboarded_quad_shader.h"
#include "vector/sprite.h"

namespace krvcore {
namespace vector {

// Every sprite of one atlas texture in one pass, drawn with one call from one dynamic vertex
// buffer of six vertices per sprite. The vertices are rewritten only when the sprites change or
// the origin they are relative to moves; camera motion changes only the entity's transform and
// the quad matrix. Used on the rendering thread, with a context current.
class MultiSpriteEntity : public renderer::Entity {
 public:
  static constexpr size_t kMinimumCapacity = 100;
  static constexpr size_t kVerticesPerSprite = 6;
  // Anchors stay within this distance of the origin, small enough for single-precision floats.
  static constexpr float kRecenterDistance = 1000000.0f;

  MultiSpriteEntity(base::reffed_ptr<renderer::TextureState> texture_state, renderer::PassID pass,
                    const std::string& name, bool pixel_alignment_allowed, SpritePlane plane);

  // Sprites of another texture, and sprites equal in order to one already held, are ignored.
  void AddSprite(const base::reffed_ptr<Sprite>& sprite);
  void RemoveSprite(const base::reffed_ptr<Sprite>& sprite);
  void RemoveAllSprites();
  bool IsEmpty() const { return sprites_.empty(); }
  size_t NumSprites() const { return sprites_.size(); }
  void ForceRewriteVertexData() { rewrite_needed_ = true; }

  base::reffed_ptr<renderer::TextureState> GetTextureState() const;
  base::reffed_ptr<BillboardedQuadShaderState> GetShaderState() const;
  // Aligns to pixels only when the constructor allowed it.
  void SetPixelAlign(bool pixel_align);

  void Draw(renderer::EntityRenderer* renderer, renderer::RenderBin* bin,
            renderer::PassID pass) override;
  std::string StringValue() const override;

  // Brings the vertices and the transform up to date for the camera; true when a frame should be
  // drawn. While moving, quads are not snapped to pixels.
  bool UpdateSprites(const renderer::SpriteCamera& camera, bool moving);

  // Writes six vertices per sprite, in set order, into memory for capacity() sprites.
  virtual void WriteVertexDataForSprites(SpriteVertex* vertices);

  size_t capacity() const { return capacity_; }
  model::Point2D origin() const { return origin_; }
  bool rewrite_needed() const { return rewrite_needed_; }
  bool pixel_aligned() const { return pixel_aligned_; }
  SpritePlane plane() const { return plane_; }
  renderer::PassID pass() const { return pass_; }
  const base::reffed_ptr<renderer::SafeVBOWithAttributes<SpriteVertex>>& vertex_buffer() const {
    return vertex_buffer_;
  }
  const base::reffed_ptr<renderer::VertexArrayObject>& vertex_array() const {
    return vertex_array_;
  }
  // The six vertices of one sprite, relative to origin.
  static void WriteVertexDataForSprite(const Sprite& sprite, model::Point2D origin,
                                       SpriteVertex* vertices);

 protected:
  ~MultiSpriteEntity() override = default;

 private:
  void AllocateBuffers();
  // False, with nothing written, when the buffer could not be mapped.
  bool WriteVertexData();
  void UpdateTransform(const renderer::SpriteCameraValues& camera, bool moving);
  void SetShaderStateForAlignment();

  renderer::PassID pass_;
  base::reffed_ptr<renderer::SafeVBOWithAttributes<SpriteVertex>> vertex_buffer_;
  base::reffed_ptr<renderer::VertexArrayObject> vertex_array_;
  size_t capacity_ = kMinimumCapacity;
  std::set<base::reffed_ptr<Sprite>, sprite_compare> sprites_;
  std::map<const Sprite*, uint32_t> versions_;
  model::Point2D origin_;
  int64_t camera_token_ = -1;
  bool rewrite_needed_ = true;
  bool pixel_aligned_;
  const bool pixel_alignment_allowed_;
  const SpritePlane plane_;
  base::reffed_ptr<BillboardedQuadShaderState> aligned_shader_state_;
  base::reffed_ptr<BillboardedQuadShaderState> unaligned_shader_state_;
};

}  // namespace vector
}  // namespace krvcore
