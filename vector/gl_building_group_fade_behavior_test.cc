/*
 * Checks the indoor fade curve at its breakpoints and in between, and checks when Commit writes
 * the alpha to its shader states. Commit writes on a zoom change while enabled, on any change of
 * the enabled flag, and on the first commit; states are preset to -1 so that no write can be told
 * apart.
 */
#include "vector/gl_building_group_fade_behavior.h"

#include <doctest/doctest.h>

#include <vector>

#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::AlphaShaderState;
using krvcore::renderer::DefaultAlphaShaderState;
using krvcore::vector::GLBuildingGroupFadeBehavior;

TEST_CASE("Indoor buildings fade from zoom 17 to a tenth at zoom 20") {
  struct Case {
    float zoom;
    float alpha;
  };
  // At 18.5, (18.5 − 17) / 3 = 0.5. An alpha of 0.325 = 1 − 0.9 × 0.75 means the ease-out is
  // expected to give 0.75 halfway.
  const Case cases[] = {{16.0f, 1.0f}, {17.0f, 1.0f},   {18.5f, 0.325f},
                        {20.0f, 0.1f}, {21.0f, 0.1f}};
  for (const Case& c : cases) {
    CAPTURE(c.zoom);
    CHECK(GLBuildingGroupFadeBehavior::CalculateAlpha(c.zoom) == doctest::Approx(c.alpha));
  }
  // Past zoom 20 the value is compared exactly with the expression the code returns.
  CHECK(GLBuildingGroupFadeBehavior::CalculateAlpha(25.0f) == 1.0f - 0.9f);
}

TEST_CASE("The fade behaviour writes the alpha only when the zoom or the indoor state changes") {
  krvcore::renderer::EntityRenderer renderer;
  std::vector<reffed_ptr<AlphaShaderState>> states = {MakeReffed<DefaultAlphaShaderState>(),
                                                      MakeReffed<DefaultAlphaShaderState>()};
  // Presets every state to -1 and commits. A state still at -1 afterwards shows nothing was
  // written, otherwise it must equal expected. Returns what Commit returned.
  auto commit_writes = [&](GLBuildingGroupFadeBehavior* behavior, float expected) {
    for (auto& state : states) state->set_alpha(-1);
    const bool wrote = behavior->Commit(&renderer);
    for (auto& state : states) CHECK(state->alpha() == doctest::Approx(wrote ? expected : -1));
    return wrote;
  };
  SUBCASE("enabled") {
    auto behavior = MakeReffed<GLBuildingGroupFadeBehavior>(states, true);
    CHECK_FALSE(behavior->Initialize(&renderer));
    behavior->SetZoom(18.5f);
    CHECK(commit_writes(behavior.get(), 0.325f));
    // Same zoom and same flag: nothing is written, and the expected value is not checked.
    CHECK_FALSE(commit_writes(behavior.get(), 0));
    behavior->SetZoom(16.0f);
    CHECK(commit_writes(behavior.get(), 1.0f));
    // Off and on again at the same zoom: opaque while off, faded again once on.
    behavior->SetZoom(18.5f);
    CHECK(commit_writes(behavior.get(), 0.325f));
    behavior->SetEnabled(false);
    // Disabling writes the opaque alpha even though the zoom is unchanged.
    CHECK(commit_writes(behavior.get(), 1.0f));
    behavior->SetEnabled(true);
    // Re-enabling at the same zoom recomputes because the flag changed, bringing the faded alpha
    // back.
    CHECK(commit_writes(behavior.get(), 0.325f));
  }
  SUBCASE("disabled: opaque once, then nothing whatever the zoom") {
    auto behavior = MakeReffed<GLBuildingGroupFadeBehavior>(states, false);
    behavior->SetZoom(19.0f);
    // The first commit writes even while disabled, because the committed flag starts as the
    // opposite of enabled.
    CHECK(commit_writes(behavior.get(), 1.0f));
    behavior->SetZoom(20.0f);
    CHECK_FALSE(commit_writes(behavior.get(), 0));
  }
  SUBCASE("without states nothing is written") {
    auto behavior = MakeReffed<GLBuildingGroupFadeBehavior>(
        std::vector<reffed_ptr<AlphaShaderState>>{}, true);
    // With no states, Commit returns before looking at the zoom or the flag.
    CHECK_FALSE(behavior->Commit(&renderer));
  }
}
