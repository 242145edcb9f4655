/*
 * Tests the camera's projection maths by projecting eye-space points and dividing by w. It also
 * tests the version counting of the view and projection setters and the transform's inversion. The
 * last case covers listener bookkeeping and the target's use count. Each camera is built over a
 * RenderTarget given a pixel size, scale and optional centre offset.
 */
#include "renderer/camera_3d.h"

#include <doctest/doctest.h>

#include <cmath>

#include "renderer/matrix_inverse.h"

namespace krvcore::renderer {
namespace {

const char kPass[] = "kPass";

// Each of the 16 elements is compared with a relative tolerance of 1e-5, and the index is captured
// for failure messages.
void CheckNear(const math::Matrix4f& actual, const math::Matrix4f& expected) {
  for (int i = 0; i < 16; ++i) {
    CAPTURE(i);
    CHECK(actual.m[i] == doctest::Approx(expected.m[i]).epsilon(1e-5));
  }
}

// Projects an eye-space point and divides by w.
math::Vector4f Project(const math::Matrix4f& m, math::Vector4f p) {
  math::Vector4f clip = m * p;
  return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1};
}

base::reffed_ptr<Camera3D> MakeCamera(const base::reffed_ptr<RenderTarget>& target,
                                      float fov = 1.0f, bool flip = false) {
  // The near plane is 0.1, the far plane 20, and the single pass is kPass.
  return base::MakeReffed<Camera3D>(target, std::vector<PassID>{kPass}, flip, 0.1f, 20.0f, fov);
}

TEST_CASE("Camera projection matrices") {
  const float n = 0.1f, f = 20.0f, fov = 1.0f;
  SUBCASE("symmetric perspective maps the frustum corners to the clip cube") {
    // 200 by 100 pixels gives an aspect of 2, and a scale of 2 gives a width of 100 points.
    auto target = base::MakeReffed<RenderTarget>(200, 100, 2.0f);
    auto camera = MakeCamera(target);
    const float aspect = 2.0f;
    const float half_height = std::tan(fov / 2) * n;
    math::Vector4f top_right_near{half_height * aspect, half_height, -n, 1};
    math::Vector4f far_center{0, 0, -f, 1};
    math::Vector4f p1 = Project(camera->projection_matrix(), top_right_near);
    math::Vector4f p2 = Project(camera->projection_matrix(), far_center);
    CHECK(p1.x == doctest::Approx(1));
    CHECK(p1.y == doctest::Approx(1));
    // The near plane maps to z = -1 and the far plane to z = 1.
    CHECK(p1.z == doctest::Approx(-1));
    CHECK(p2.z == doctest::Approx(1));
    CHECK(camera->has_size());
    CHECK(camera->render_width_pt() == 100);
  }
  SUBCASE("a zero-sized target gives a finite square projection") {
    // With no size the aspect falls back to 1, so the x and y scales are equal and has_size is
    // false.
    auto target = base::MakeReffed<RenderTarget>(0, 0, 1.0f);
    auto camera = MakeCamera(target);
    const math::Matrix4f& p = camera->projection_matrix();
    CHECK_FALSE(camera->has_size());
    CHECK(p.at(0, 0) == doctest::Approx(p.at(1, 1)));
    for (float v : p.m) CHECK(std::isfinite(v));
  }
  SUBCASE("a centre offset of half the width moves the centre to the right edge") {
    // An offset of 100 is half the 200-pixel width, which moves the eye's centre line to x = 1.
    auto target = base::MakeReffed<RenderTarget>(200, 100, 1.0f, math::Vector2f{100, 0});
    auto camera = MakeCamera(target);
    math::Vector4f center = Project(camera->projection_matrix(), {0, 0, -1, 1});
    CHECK(center.x == doctest::Approx(1));
    CHECK(center.y == doctest::Approx(0));
    target->set_center_offset({0, 0});
    auto symmetric = MakeCamera(target);
    CheckNear(camera->projection_matrix(), symmetric->projection_matrix());
  }
  SUBCASE("orthographic maps the pixel box to the clip square") {
    // The orthographic box ignores the offset: x = 100 and y = -50 still map to the clip square's
    // corner.
    auto target = base::MakeReffed<RenderTarget>(200, 100, 1.0f, math::Vector2f{50, 50});
    auto camera = MakeCamera(target, 0.0f);
    math::Vector4f corner = Project(camera->projection_matrix(), {100, -50, -n, 1});
    CHECK(corner.x == doctest::Approx(1));
    CHECK(corner.y == doctest::Approx(-1));
    CHECK(corner.z == doctest::Approx(-1));
  }
  SUBCASE("flip sends points above the eye below the centre") {
    auto target = base::MakeReffed<RenderTarget>(100, 100, 1.0f);
    auto camera = MakeCamera(target, fov, true);
    // A point 1 unit above the eye projects below the centre.
    CHECK(Project(camera->projection_matrix(), {0, 1, -5, 1}).y < 0);
  }
}

TEST_CASE("Camera view, transform and version") {
  auto target = base::MakeReffed<RenderTarget>(100, 50, 1.0f);
  auto camera = MakeCamera(target);
  // Construction's single VP update makes the version 1.
  CHECK(camera->vp_version() == 1);

  SUBCASE("every setter advances the version by one and keeps VP = P x V") {
    camera->SetLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // A repeated, identical look-at still advances the version, here to 3.
    camera->SetLookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    CHECK(camera->vp_version() == 3);
    camera->SetProjection(1, 10, 0.5f);
    CHECK(camera->vp_version() == 4);
    // Setting the unchanged size does not call the camera, so the version stays at 4.
    target->SetSize(100, 50);  // unchanged: no listener call
    CHECK(camera->vp_version() == 4);
    target->SetSize(60, 50);
    CHECK(camera->vp_version() == 5);
    CheckNear(camera->vp_matrix(), camera->projection_matrix() * camera->view_matrix());
    // The eye at (0, 0, 5) looking at the origin sees the origin 5 units ahead.
    math::Vector4f eye_space = camera->view_matrix() * math::Vector4f{0, 0, 0, 1};
    CHECK(eye_space.z == doctest::Approx(-5));
    math::Matrix4f model = math::Matrix4f::Identity().RotatedX(0.3f);
    CheckNear(camera->ComputeMVP(model), camera->vp_matrix() * model);
    CheckNear(camera->ComputeMV(model), camera->view_matrix() * model);
  }
  SUBCASE("the transform is the inverse of the view") {
    math::Matrix4f t = math::Matrix4f::Identity().RotatedX(0.7f);
    t.m[12] = 3;
    t.m[13] = -2;
    t.m[14] = 9;
    camera->SetTransform(t);
    CheckNear(camera->Transform(), t);
    CheckNear(camera->view_matrix() * t, math::Matrix4f::Identity());
    bool invertible = true;
    // A zero matrix is singular: the identity comes back and the flag is cleared.
    math::Matrix4f zero;
    for (float& v : zero.m) v = 0;
    CHECK(InvertedOrIdentity(zero, &invertible) == math::Matrix4f::Identity());
    CHECK_FALSE(invertible);
  }
}

struct ProjectionRecorder : ProjectionChangeListener {
  void OnProjectionChanged(Camera3D*, const math::Matrix4f& p) override {
    ++calls;
    last = p;
  }
  int calls = 0;
  math::Matrix4f last;
};

TEST_CASE("Camera tells projection listeners and follows its target") {
  auto target = base::MakeReffed<RenderTarget>(100, 50, 1.0f);
  ProjectionRecorder recorder;
  {
    auto camera = MakeCamera(target);
    camera->AddProjectionChangeListener(&recorder);
    // Added twice, the recorder is called twice for one size change.
    camera->AddProjectionChangeListener(&recorder);
    target->SetSize(80, 80);
    CHECK(recorder.calls == 2);
    CHECK(recorder.last == camera->projection_matrix());
    // A square 80 by 80 target gives equal x and y scales.
    CHECK(camera->projection_matrix().at(0, 0) ==
          doctest::Approx(camera->projection_matrix().at(1, 1)));
    camera->RemoveProjectionChangeListener(&recorder);
    // Removal drops both copies, so the call count stays at 2.
    camera->SetProjection(0.1f, 20.f, 1.f);
    CHECK(recorder.calls == 2);
    // A bin's use of the camera keeps the target in use.
    CHECK(camera->UsingRef());
    // The camera's use took one use of the target, and releasing it gives that use back.
    CHECK(target->use_count() == 1);
    camera->UsingUnref();
    CHECK(target->use_count() == 0);
  }
  // The camera's last reference ended with the scope, and its destructor removed it as a size
  // listener.
  target->SetSize(10, 10);  // the destroyed camera is no longer a listener
  CHECK(recorder.calls == 2);
}

}  // namespace
}  // namespace krvcore::renderer
