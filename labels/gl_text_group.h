#pragma once

#include <cstdint>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/gl_text.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace vector {
namespace text {

// The texts of one label and the renderer entities they share, kept in the renderer while
// visible and rebuilt whenever a text's groups change. Rendering thread only.
class GLTextGroup : public base::ReferenceCounted {
 public:
  GLTextGroup() = default;

  void set_gl_texts(std::vector<base::reffed_ptr<GLText>> texts);
  // True when the renderer's entities changed.
  bool PrepareToDraw(renderer::EntityRenderer* renderer, renderer::Behavior* behavior, bool visible,
                     renderer::PassID pass);
  void RemoveEntititesFromRenderer(renderer::EntityRenderer* renderer,
                                   renderer::Behavior* behavior);
  bool HasLoadedAllGlyphs() const;
  virtual bool IsStable() const;

  const std::vector<base::reffed_ptr<renderer::Entity>>& entities() const { return entities_; }
  int32_t texts_generation() const { return texts_generation_; }

 protected:
  ~GLTextGroup() override = default;

 private:
  bool RemoveFromRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior);

  std::vector<base::reffed_ptr<GLText>> texts_;
  std::vector<base::reffed_ptr<renderer::Entity>> entities_;
  bool entities_created_ = false;
  bool texts_changed_ = false;
  bool entities_in_renderer_ = false;
  int32_t texts_generation_ = 0;
};

}  // namespace text
}  // namespace vector
}  // namespace krvcore
