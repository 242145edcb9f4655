/*
 * Checks that a model-renderer value changes its model copy at once but its renderer copy only
 * when the renderer applies the update, so several sets before one frame collapse into a single
 * update that runs only the last completion. A set without a renderer moves only the model copy,
 * and an explicit update is applied by the next draw alongside other values.
 */
#include "renderer/model_renderer_value.h"

#include <doctest/doctest.h>

#include <set>

#include "platform/foundation/time_source.h"

namespace krvcore::vector {
namespace {

struct ValueFixture {
  platform::ManualTimeScope time{0, 1};
  renderer::ios::KRVx_Time clock;
  renderer::EntityRenderer renderer{&clock};
};

TEST_CASE_FIXTURE(ValueFixture, "Model-renderer values coalesce per frame") {
  auto value = base::MakeReffed<ModelRendererValue<uint32_t>>("mode", 0);
  CHECK(value->name() == "ModelRendererValue::mode");
  std::vector<int> completions;
  for (uint32_t v : {1u, 2u, 3u}) {
    value->Set(v, &renderer, [&completions, v](renderer::EntityRenderer*) {
      completions.push_back(static_cast<int>(v));
      return true;
    });
  }
  // Three sets leave the model copy at 3 while the renderer copy keeps its initial 0 until the
  // draw.
  CHECK(value->model_value() == 3);
  CHECK(value->renderer_value() == 0);
  CHECK(renderer.Draw(false));
  CHECK(value->renderer_value() == 3);
  CHECK(completions == std::vector<int>{3});
  CHECK(renderer.behavior_count() == 0);
  CHECK(value->RefIsUnique());
}

TEST_CASE_FIXTURE(ValueFixture, "Model-renderer value copies move at the update") {
  auto flag = base::MakeReffed<ModelRendererValue<bool>>("flag", 0, true);
  CHECK(flag->model_value());
  CHECK(flag->renderer_value());
  flag->Set(false, nullptr);
  CHECK_FALSE(flag->model_value());
  CHECK(flag->renderer_value());
  flag->UpdateRendererValue(&renderer);
  // Another value's update is never blocked by this one.
  auto other = base::MakeReffed<ModelRendererValue<std::set<int>>>("set", 0);
  other->Set({4}, &renderer);
  CHECK_FALSE(renderer.Draw(false));  // a copy alone draws nothing
  CHECK_FALSE(flag->renderer_value());
  CHECK(other->renderer_value() == std::set<int>{4});
}

}  // namespace
}  // namespace krvcore::vector
