/*
 * Tests that size and centre-offset changes reach registered listeners only when something
 * actually changes, and that a clone copies geometry but not frame settings. Also checks that the
 * frame steps issue the expected GL calls for each culling mode and depth setting, or none when no
 * GL commands are present.
 */
#include "renderer/render_target.h"

#include <doctest/doctest.h>

#include "renderer/renderer_test_doubles.h"

namespace krvcore::renderer {
namespace {

using renderer_test::EventLog;
using renderer_test::RecordingGLCommands;

// Records each notification as "WxH" so the sequences compare as text.
struct SizeRecorder : RenderTarget::SizeChangedListener {
  void OnRenderTargetSizeChanged(RenderTarget*, int32_t w, int32_t h) override {
    sizes.push_back(std::to_string(w) + "x" + std::to_string(h));
  }
  EventLog sizes;
};

TEST_CASE("Render target size and centre offset reach listeners only on change") {
  auto target = base::MakeReffed<RenderTarget>(100, 50, 2.0f);
  SizeRecorder a, b;
  target->AddSizeChangeListener(&a);
  target->AddSizeChangeListener(&b);
  // Setting the current size and offset again must produce no notification.
  target->SetSize(100, 50);
  target->set_center_offset({0, 0});
  CHECK(a.sizes.empty());
  target->SetSize(30, 40);
  target->set_center_offset({1, 0});
  target->RemoveSizeChangeListener(&b);
  target->SetSize(31, 40);
  // The offset change reports the size again, and b was removed before 31x40.
  CHECK(a.sizes == EventLog{"30x40", "30x40", "31x40"});
  CHECK(b.sizes == EventLog{"30x40", "30x40"});

  // The clone is taken before the colour and culling changes and must keep the values it had at
  // that moment.
  auto clone = target->Clone();
  target->SetClearColor({1, 0, 0, 1});
  target->set_culling_mode(RenderTarget::kCullNone);
  CHECK(clone->width() == 31);
  CHECK(clone->scale() == 2.0f);
  CHECK(clone->center_offset() == math::Vector2f{1, 0});
  CHECK(clone->clear_color() == math::Vector4f{0, 0, 0, 1});
  CHECK(clone->culling_mode() == RenderTarget::kCullCounterClockwise);
  CHECK(clone->depth_test_enabled());
  CHECK(clone->StringValue() == "<RenderTarget>");
}

TEST_CASE("Render target frame steps go through the GL commands") {
  auto target = base::MakeReffed<ViewRenderTarget>(64, 32, 1.0f);
  SUBCASE("without GL commands nothing is called") {
    // These calls must return quietly with no GL commands present.
    target->FrameStart();
    target->PreDraw(nullptr);
    target->FrameEnd();
  }
  SUBCASE("culling modes and depth test") {
    RecordingGLCommands gl;
    struct Row {
      int32_t mode;
      bool depth;
      EventLog tail;
    };
    const Row rows[] = {
        {RenderTarget::kCullCounterClockwise,
         true,
         {"enable 0xb71", "frontFace 0x901", "enable 0xb44"}},
        {RenderTarget::kCullClockwise, false, {"disable 0xb71", "frontFace 0x900", "enable 0xb44"}},
        {RenderTarget::kCullNone, false, {"disable 0xb71", "disable 0xb44"}},
    };
    for (const Row& row : rows) {
      gl.calls.clear();
      target->set_culling_mode(row.mode);
      target->set_depth_test_enabled(row.depth);
      target->SetClearColor({0.5f, 0, 1, 1});
      target->FrameStart();
      // Every row begins with the same clear calls; only the depth and culling tail differs.
      EventLog expected{"clearColor 0.5 0 1 1", "clearStencil 0", "clear 0x4500"};
      expected.insert(expected.end(), row.tail.begin(), row.tail.end());
      CHECK(gl.calls == expected);
    }
    gl.calls.clear();
    target->PreDraw(nullptr);
    target->PostDraw(nullptr);
    target->FrameEnd();
    // The viewport matches the 64 by 32 target, and PostDraw adds no call.
    CHECK(gl.calls == EventLog{"viewport 0 0 64 32", "bindVertexArray 0"});
  }
  CHECK(target->StringValue() == "<ViewRenderTarget>");
}

}  // namespace
}  // namespace krvcore::renderer
