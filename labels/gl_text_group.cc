/*
 * Holds a label's GLTexts and the entities built from them. It adds those entities to a renderer
 * behavior while the label is visible and removes them when it is hidden. PrepareToDraw updates
 * each text first. If any text's groups changed, or the texts were replaced, the entities are
 * dropped and built again.
 */
#include "labels/gl_text_group.h"

#include <utility>

namespace krvcore {
namespace vector {
namespace text {

void GLTextGroup::set_gl_texts(std::vector<base::reffed_ptr<GLText>> texts) {
  texts_ = std::move(texts);
  texts_changed_ = true;
  ++texts_generation_;
}

bool GLTextGroup::RemoveFromRenderer(renderer::EntityRenderer* renderer,
                                     renderer::Behavior* behavior) {
  if (!entities_in_renderer_) return false;
  renderer->BehaviorRemoveEntities(behavior, entities_.begin(), entities_.end());
  entities_in_renderer_ = false;
  return true;
}

bool GLTextGroup::PrepareToDraw(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                                bool visible, renderer::PassID pass) {
  for (const auto& text : texts_) {
    // One rebuilt text is enough to rebuild the entities of all the texts.
    if (text->UpdateRenderableDataIfNecessary(false)) texts_changed_ = true;
  }
  bool changed = false;
  if (texts_changed_) {
    changed = RemoveFromRenderer(renderer, behavior);
    entities_.clear();
    entities_created_ = false;
    texts_changed_ = false;
  }
  // When hidden, the entities leave the renderer but stay built unless the texts changed, so
  // showing the label again only re-adds them.
  if (!visible) return RemoveFromRenderer(renderer, behavior) || changed;
  if (!entities_created_) {
    GLText::CreateEntitiesFromTexts(texts_, pass, &entities_, false);
    entities_created_ = true;
  }
  if (!entities_in_renderer_) {
    renderer->BehaviorAddEntities(behavior, entities_.begin(), entities_.end());
    entities_in_renderer_ = true;
    return true;
  }
  return changed;
}

void GLTextGroup::RemoveEntititesFromRenderer(renderer::EntityRenderer* renderer,
                                              renderer::Behavior* behavior) {
  RemoveFromRenderer(renderer, behavior);
}

bool GLTextGroup::HasLoadedAllGlyphs() const {
  for (const auto& text : texts_) {
    if (!text->HasLoadedAllGlyphs()) return false;
  }
  return true;
}

bool GLTextGroup::IsStable() const {
  // Stable means there is no pending text change, the entities are either both built and in the
  // renderer or neither, and every glyph is loaded.
  return !texts_changed_ && entities_created_ == entities_in_renderer_ && HasLoadedAllGlyphs();
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
