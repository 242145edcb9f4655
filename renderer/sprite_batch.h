#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/render_pass.h"

namespace krvcore {
namespace renderer {

class Entity;
class EntityRenderer;
class RenderBin;

// Draws a run of consecutive sprite quads whose states draw alike with one call: each quad's
// corners are taken through its own MVP matrix here, streamed into one buffer, and drawn by
// the run's first states with an identity MVP. On a software rasteriser the set-up of a draw
// call costs far more than a quad's few pixels, so a thousand markers drawn one call each took
// longer than the map under them. Only consecutive entities join a run, so the drawing order
// is the bin's; a run of one is drawn by the entity itself.
class SpriteBatch {
 public:
  // Sprites of one call at most, within the reach of 16-bit indices.
  static constexpr size_t kDefaultMaxSprites = 4096;

  explicit SpriteBatch(size_t max_sprites = kDefaultMaxSprites);
  ~SpriteBatch();
  SpriteBatch(const SpriteBatch&) = delete;
  SpriteBatch& operator=(const SpriteBatch&) = delete;

  // Adds the entity's pass to the run, first drawing the run when the entity's states differ
  // from it or it is full. False, with nothing drawn, when the entity cannot join a run: the
  // caller draws the run (Flush), then the entity.
  bool Add(EntityRenderer* renderer, Entity* entity, RenderBin* bin, PassID pass);
  // Draws and empties the run.
  void Flush(EntityRenderer* renderer, RenderBin* bin, PassID pass);

  // A disabled batch takes no entity: every sprite draws on its own.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  size_t max_sprites() const { return max_sprites_; }
  // Takes effect from the next run.
  void set_max_sprites(size_t max_sprites);
  // Draw calls that drew two or more sprites, since construction.
  uint64_t batched_draws() const { return batched_draws_; }

 private:
  struct Vertex {
    float x, y, z, w, s, t;
  };

  bool EnsureBuffers();

  size_t max_sprites_;
  // Sprites the index buffer covers.
  size_t indexed_sprites_ = 0;
  bool enabled_ = true;
  std::vector<Entity*> entities_;
  std::vector<Vertex> vertices_;
  uint32_t vertex_buffer_ = 0;
  uint32_t index_buffer_ = 0;
  uint64_t batched_draws_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
