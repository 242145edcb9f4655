#pragma once

// What the labels' drawing code shares to reach its renderer's objects: the drawing interface
// hands labels their behaviour as const, but adding and removing a label's entities goes through
// it; and a label's glyph entities keep their shader state among the entity's states.

#include "renderer/behavior.h"
#include "renderer/entity.h"

namespace krvcore::vector {

inline renderer::Behavior* Mutable(const renderer::Behavior* behavior) {
  return const_cast<renderer::Behavior*>(behavior);
}

template <class State>
State* ShaderStateOf(const renderer::Entity& entity, renderer::PassID pass) {
  return dynamic_cast<State*>(entity.State(renderer::kEntityStateShader, pass).get());
}

}  // namespace krvcore::vector
