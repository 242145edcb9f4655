#pragma once

#include <functional>
#include <string>
#include <utility>

#include "base/reffed_ptr.h"
#include "panoramas/engine/timed_behavior.h"
#include "renderer/entity_renderer.h"

namespace krvcore::kerbline {

// Fades an overlay or a panorama (anything with SetAlpha) in from 0 to 1 or out from 1 to 0,
// then leaves the renderer and runs its completion, at the first commit after the end.
template <class Target>
class FadeBehavior : public TimedBehavior {
 public:
  FadeBehavior(base::reffed_ptr<Target> target, bool fadeIn, double duration,
               std::function<void()> completion)
      : TimedBehavior(duration),
        target_(std::move(target)),
        from_(fadeIn ? 0.0f : 1.0f),
        to_(fadeIn ? 1.0f : 0.0f),
        completion_(std::move(completion)) {}

  bool Commit(krvcore::renderer::EntityRenderer* renderer) override {
    float f = 0;
    if (Running(renderer, &f)) {
      target_->SetAlpha(from_ + (to_ - from_) * f);
      return true;
    }
    target_->SetAlpha(to_);
    renderer->RemoveBehavior(
        base::reffed_ptr<krvcore::renderer::Behavior>(this, base::kTakeNewRef));
    // Taken out first, so it can never run twice.
    if (std::function<void()> completion = std::exchange(completion_, nullptr)) completion();
    return true;
  }

  std::string StringValue() const override { return "<FadeBehavior>"; }

  float from() const { return from_; }
  float to() const { return to_; }

 protected:
  ~FadeBehavior() override = default;

 private:
  base::reffed_ptr<Target> target_;
  float from_;
  float to_;
  std::function<void()> completion_;
};

}  // namespace krvcore::kerbline
