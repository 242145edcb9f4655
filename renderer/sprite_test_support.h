#pragma once

// Test support (included by tests only): icons placed in a small RGBA atlas made here, and a map
// camera over a render target that places the world the way the map's camera does, so sprites
// can be drawn and found in the pixels read back.

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/matrix4f.h"
#include "platform/foundation/time_source.h"
#include "platform/gl/gles.h"
#include "renderer/camera_3d.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/gl_state.h"
#include "renderer/sprite_camera.h"
#include "renderer/sprite_icon.h"
#include "renderer/texture_state.h"

namespace sprite_test {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::math::Vector3f;
using krvcore::model::Point2D;
using krvcore::renderer::SpriteCameraValues;
using krvcore::renderer::SpriteIcon;
using krvcore::renderer::SpriteIconRegion;
using krvcore::renderer::SpriteTextureRect;
using krvcore::renderer::TextureState;

using RGBA = std::array<uint8_t, 4>;

// An icon of an atlas whose regions are painted by the test. Texture coordinates follow the
// atlas rule: the bitmap's top row is the texture's first row, region y counts from the bottom.
class AtlasIcon : public SpriteIcon {
 public:
  AtlasIcon(reffed_ptr<TextureState> texture, SpriteIconRegion region, int32_t border)
      : texture_(std::move(texture)), region_(region), border_(border) {}
  int32_t width() const override { return region_.width - 2 * border_; }
  int32_t height() const override { return region_.height - 2 * border_; }
  int32_t border() const override { return border_; }
  SpriteIconRegion sprite_region() const override { return region_; }
  SpriteTextureRect sprite_texture_rect() const override {
    const float w = static_cast<float>(texture_->width());
    const float h = static_cast<float>(texture_->height());
    return {region_.x / w, 1 - (region_.y + region_.height) / h, (region_.x + region_.width) / w,
            1 - region_.y / h};
  }
  const reffed_ptr<TextureState>& texture() const override { return texture_; }

 private:
  reffed_ptr<TextureState> texture_;
  SpriteIconRegion region_;
  int32_t border_;
};

// A premultiplied RGBA atlas of width x height; paint() colours pixels in the bottom-up space
// of regions before upload() makes the texture.
class Atlas {
 public:
  Atlas(int width, int height) : width_(width), height_(height), pixels_(width * height) {}

  void Paint(SpriteIconRegion region, RGBA color) {
    for (int y = region.y; y < region.y + region.height; ++y) {
      for (int x = region.x; x < region.x + region.width; ++x) At(x, y) = color;
    }
  }
  void PaintColumns(SpriteIconRegion region, int first_column, int count, RGBA color) {
    Paint({region.x + first_column, region.y, count, region.height}, color);
  }

  // A texel in the bottom-up space of regions.
  RGBA Texel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The texture, filtered as given, with the bitmap's top row as the first row.
  reffed_ptr<TextureState> Upload(GLenum filter = GL_NEAREST) {
    std::vector<uint8_t> bytes;
    for (int row = height_ - 1; row >= 0; --row) {
      for (int x = 0; x < width_; ++x)
        bytes.insert(bytes.end(), At(x, row).begin(), At(x, row).end());
    }
    uint32_t name = 0;
    krvcore::renderer::GLState::GenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bytes.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (krvcore::renderer::GLState* gl = krvcore::renderer::GLState::Current()) gl->Reset();
    return MakeReffed<TextureState>(name, width_, height_, true);
  }

 private:
  RGBA& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  int width_;
  int height_;
  std::vector<RGBA> pixels_;
};

// An empty texture for a framebuffer target to draw into.
inline reffed_ptr<TextureState> RenderTexture(int width, int height) {
  uint32_t name = 0;
  krvcore::renderer::GLState::GenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (krvcore::renderer::GLState* gl = krvcore::renderer::GLState::Current()) gl->Reset();
  return MakeReffed<TextureState>(name, width, height, true);
}

// A map camera: the look target at the centre of the view, x east, y north, one model unit per
// eye height. The vertical field of view has tan(fovy / 2) = 0.5 (a focal factor of 1), so at
// the target one pixel is distance / render height world units.
class MapCamera : public krvcore::renderer::Camera3D, public krvcore::renderer::SpriteCamera {
 public:
  static constexpr double kFocalFactor = 1.0;

  MapCamera(const reffed_ptr<krvcore::renderer::RenderTarget>& target,
            std::vector<krvcore::renderer::PassID> passes)
      : Camera3D(target, std::move(passes), 0.1f, 20.0f, 2 * std::atan(0.5f)) {}

  // Moves the camera and changes its token.
  void Look(Point2D target, float distance, double bearing, double tilt) {
    values_.target = target;
    values_.distance = distance;
    values_.distance_factor = kFocalFactor;
    values_.bearing = bearing;
    values_.tilt = tilt;
    const double alpha = std::numbers::pi / 2 - bearing;
    const Vector3f axis = {static_cast<float>(std::cos(alpha) * std::sin(tilt)),
                           static_cast<float>(std::sin(alpha) * std::sin(tilt)),
                           static_cast<float>(-std::cos(tilt))};
    const Vector3f eye = {-distance * axis.x, -distance * axis.y, -distance * axis.z};
    const float h = eye.z;
    values_.eye_height = h;
    const Vector3f up = {static_cast<float>(std::cos(alpha)), static_cast<float>(std::sin(alpha)),
                         0};
    SetLookAt({eye.x / h, eye.y / h, 1}, {0, 0, 0}, up);
    const float w = static_cast<float>(render_width_px());
    const float hp = static_cast<float>(render_height_px());
    values_.render_height_px = render_height_px();
    Matrix4f viewport;
    viewport.at(0, 0) = w / 2;
    viewport.at(1, 1) = -hp / 2;
    viewport.at(0, 3) = w / 2;
    viewport.at(1, 3) = hp / 2;
    Matrix4f inverse;
    inverse.at(0, 0) = 2 / w;
    inverse.at(1, 1) = -2 / hp;
    inverse.at(0, 3) = -1;
    inverse.at(1, 3) = 1;
    values_.viewport_matrix = viewport;
    values_.inverse_viewport_matrix = inverse;
    ++values_.change_token;
  }

  SpriteCameraValues GetSpriteCameraValues() const override { return values_; }
  // World units per pixel at the target.
  float PixelSize() const {
    return static_cast<float>(values_.distance / (kFocalFactor * values_.render_height_px));
  }

 protected:
  ~MapCamera() override = default;

 private:
  SpriteCameraValues values_;
};

// A renderer on manual time drawing one map camera's transparent pass into a 64 x 64 texture,
// without culling or depth test as the map draws. The camera looks straight down at the target
// from 6400 world units: 100 world units per pixel, the target at pixel (32, 32).
struct SpriteScene {
  static constexpr int kSize = 64;

  renderer_gl_test::ScopedKRVContext scope;
  platform::ManualTimeScope time{0, 1000};
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{&clock};
  reffed_ptr<krvcore::renderer::FBORenderTarget> target =
      MakeReffed<krvcore::renderer::FBORenderTarget>(RenderTexture(kSize, kSize), 1.0f);
  reffed_ptr<MapCamera> camera = MakeReffed<MapCamera>(
      target, std::vector<krvcore::renderer::PassID>{krvcore::renderer::kPassTransparent});
  Point2D center{5000000, -3000000};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);

  SpriteScene() {
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    camera->Look(center, 6400, 0, 0);
    renderer.AddCamera(camera);
  }

  // Draws a frame and reads it back.
  void Draw() {
    renderer.Draw(true);
    REQUIRE(target->SnapshotToMemory(pixels.data()));
  }
  // A pixel of the last frame; rows count from the bottom, as GL's do.
  RGBA At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]};
  }
  // Every pixel of the rectangle [x0, x1) x [y0, y1) has the colour.
  void CheckRect(int x0, int y0, int x1, int y1, RGBA color) const {
    CAPTURE(x0);
    CAPTURE(y0);
    CAPTURE(x1);
    CAPTURE(y1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (At(x, y) != color) {
          CAPTURE(x);
          CAPTURE(y);
          CHECK(At(x, y) == color);
          return;
        }
      }
    }
  }
  // The rectangle has the colour and the pixels just outside the middle of its sides do not.
  void CheckBounds(int x0, int y0, int x1, int y1, RGBA color) const {
    CheckRect(x0, y0, x1, y1, color);
    const int mid_x = (x0 + x1) / 2;
    const int mid_y = (y0 + y1) / 2;
    CHECK(At(x0 - 1, mid_y) != color);
    CHECK(At(x1, mid_y) != color);
    CHECK(At(mid_x, y0 - 1) != color);
    CHECK(At(mid_x, y1) != color);
  }
  // A world point so many pixels east and north of the centre.
  Point2D Offset(float east_px, float north_px) const {
    return {center.x + static_cast<int32_t>(std::lround(east_px * 100)),
            center.y + static_cast<int32_t>(std::lround(north_px * 100))};
  }
};

inline constexpr RGBA kRed = {255, 0, 0, 255};
inline constexpr RGBA kGreen = {0, 255, 0, 255};
inline constexpr RGBA kBlue = {0, 0, 255, 255};
inline constexpr RGBA kYellow = {255, 255, 0, 255};
inline constexpr RGBA kBlack = {0, 0, 0, 255};

}  // namespace sprite_test
