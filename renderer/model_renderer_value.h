#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace vector {

// A setting written by the model side and read by render-side code mid-frame. The renderer copy
// changes only at a frame's commit step, so every reader sees one value for the whole frame and
// the change lands on a frame boundary together with that frame's entity changes.
template <class T>
class ModelRendererValue : public base::ReferenceCounted {
 public:
  using Completion = std::function<bool(renderer::EntityRenderer*)>;

  ModelRendererValue(const std::string& name, int32_t priority)
      : ModelRendererValue(name, priority, T{}) {}
  ModelRendererValue(const std::string& name, int32_t priority, T initial_value)
      : name_("ModelRendererValue::" + name),
        priority_(priority),
        model_value_(initial_value),
        renderer_value_(std::move(initial_value)) {}

  T model_value() const { return model_value_; }
  T renderer_value() const { return renderer_value_; }
  const std::string& name() const { return name_; }
  int32_t priority() const { return priority_; }

  void Set(const T& value, renderer::EntityRenderer* renderer, Completion completion = nullptr) {
    if (&value != &model_value_) model_value_ = value;
    if (renderer != nullptr) UpdateRendererValue(renderer, std::move(completion));
  }

  // Posts the copy to the next frame. Every update of this value shares one id (the address of
  // its name) and is a blocking one-shot, so several updates before a frame coalesce into the
  // newest; the copy reads the model value when it runs.
  void UpdateRendererValue(renderer::EntityRenderer* renderer, Completion completion = nullptr) {
    base::reffed_ptr<ModelRendererValue> self(this, base::kTakeNewRef);
    auto block = [self, completion = std::move(completion)](renderer::EntityRenderer* r) {
      self->renderer_value_ = self->model_value_;
      return completion ? completion(r) : false;
    };
    renderer->AddBehavior(base::MakeReffed<renderer::ios::BlockBasedBehavior>(
        name_.c_str(), priority_, std::move(block)));
  }

 protected:
  ~ModelRendererValue() override = default;

 private:
  const std::string name_;
  const int32_t priority_;
  T model_value_;
  T renderer_value_;
};

}  // namespace vector
}  // namespace krvcore
