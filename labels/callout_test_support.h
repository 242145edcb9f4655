#pragma once

// Callouts for tests (included by tests only): an image source that draws its bubbles with Cairo in
// six arrow positions and two sizes and counts what it is asked, routes as polylines, and cameras.

#include <cairo.h>
#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/callout_image_label_state.h"
#include "labels/gl_image_label.h"
#include "labels/krv_callout.h"
#include "model/polyline_span_2d.h"
#include "platform/gl/gles.h"
#include "renderer/image_data.h"
#include "renderer/render_target.h"
#include "vector/camera.h"

namespace callout_test {

// A premultiplied RGBA image filled by Cairo with one colour (ARGB, straight alpha).
inline krvcore::base::reffed_ptr<krvcore::renderer::MutableImageData> CairoImage(int width,
                                                                                 int height,
                                                                                 uint32_t argb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto image = krvcore::base::MakeReffed<krvcore::renderer::MutableImageData>(
      width, height, GL_RGBA, GL_UNSIGNED_BYTE, true, true);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + x * 4, 4);  // premultiplied, native ARGB
      uint8_t* out = &image->pixels()[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = (pixel >> 16) & 0xFF;
      out[1] = (pixel >> 8) & 0xFF;
      out[2] = pixel & 0xFF;
      out[3] = pixel >> 24;
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

// A bubble of w x h whose arrow, 8 pixels long, takes the bottom edge for arrows 0, 1, 4 and the
// top edge for 2, 3, 5; its tip, the anchor, lies 4 pixels from the left edge for 0 and 2, 4 from
// the right for 1 and 3, and in the middle for 4 and 5. The content frame is the bubble without
// the arrow's strip; the arrow frame the 8 x 8 square at the tip.
inline CalloutImageLayout BubbleLayout(int arrow, int w, int h) {
  CalloutImageLayout layout;
  const bool bottom = arrow == 0 || arrow == 1 || arrow == 4;
  const int anchor_x = arrow == 0 || arrow == 2 ? 4 : arrow == 1 || arrow == 3 ? w - 4 : w / 2;
  layout.imageWidth = static_cast<uint32_t>(w);
  layout.imageHeight = static_cast<uint32_t>(h);
  layout.imageAnchorX = static_cast<uint32_t>(anchor_x);
  layout.imageAnchorY = bottom ? static_cast<uint32_t>(h) : 0;
  layout.contentX = 0;
  layout.contentY = bottom ? 0 : 8;
  layout.contentWidth = static_cast<uint32_t>(w);
  layout.contentHeight = static_cast<uint32_t>(h - 8);
  layout.arrowX = static_cast<uint32_t>(std::max(anchor_x - 4, 0));
  layout.arrowY = bottom ? static_cast<uint32_t>(h - 8) : 0;
  layout.arrowWidth = 8;
  layout.arrowHeight = 8;
  return layout;
}

class TestImageSource : public KRVCalloutImageSource {
 public:
  TestImageSource(int width = 40, int height = 30, int small_width = 24, int small_height = 18)
      : sizes_{{{width, height}, {small_width, small_height}}} {}

  krvcore::base::reffed_ptr<krvcore::renderer::ImageData> imageWithArrowPosition(
      krvcore::vector::CalloutArrowPosition /*arrow*/, bool small_size) override {
    ++image_requests;
    const auto& size = sizes_[small_size ? 1 : 0];
    return CairoImage(size[0], size[1], colour);
  }
  CalloutImageLayout layoutForArrowPosition(krvcore::vector::CalloutArrowPosition arrow,
                                            bool small_size) override {
    ++layout_requests;
    const auto& size = sizes_[small_size ? 1 : 0];
    return BubbleLayout(arrow, size[0], size[1]);
  }
  bool isVisible() const override { return visible; }
  bool hasRenderedSinceContentUpdate() const override { return rendered; }

  bool visible = true;
  bool rendered = true;
  uint32_t colour = 0xC0E03020u;
  int image_requests = 0;
  int layout_requests = 0;

 private:
  std::array<std::array<int, 2>, 2> sizes_;
};

inline krvcore::model::Polyline2D Line(std::vector<krvcore::model::Point2D> points) {
  return krvcore::model::Polyline2D(std::move(points));
}

class RankedModel : public KRVCalloutModel {
 public:
  explicit RankedModel(std::optional<int16_t> rank) : rank_(rank) {}
  std::optional<int16_t> rank() const override { return rank_; }

 private:
  std::optional<int16_t> rank_;
};

inline double OverlapArea(const krvcore::model::Rectangle2D& a,
                          const krvcore::model::Rectangle2D& b) {
  const double w = std::min(a.high().x, b.high().x) - std::max(a.low().x, b.low().x);
  const double h = std::min(a.high().y, b.high().y) - std::max(a.low().y, b.low().y);
  return w > 0 && h > 0 ? w * h : 0;
}

// The screen frame of a shown callout label, worked out again from its point and the image
// variant it names, for labels showing TestImageSource bubbles of the default sizes.
inline krvcore::model::Rectangle2D ShownFrame(
    const krvcore::base::reffed_ptr<krvcore::vector::GLImageLabel>& label,
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) {
  const auto state = krvcore::vector::CalloutImageLabelState::CreateFromLabel(label);
  const auto layout =
      BubbleLayout(state.arrow_position, state.small_size ? 24 : 40, state.small_size ? 18 : 30);
  const auto s = camera->GetScreenCoordinatesPx(label->world_point());
  const int left = static_cast<int>(s.x) - static_cast<int>(layout.imageAnchorX);
  const int top = static_cast<int>(s.y) - static_cast<int>(layout.imageAnchorY) +
                  static_cast<int>(layout.contentY);
  return krvcore::model::Rectangle2D(left, top, left + static_cast<int>(layout.contentWidth),
                                     top + static_cast<int>(layout.contentHeight));
}

// An independent check of shown callouts: no two frames overlap, each lies at least 75 %
// inside the viewport, and the point of each stays 30 points or more from the horizontal
// route (screen y) it avoids, where it avoids one.
inline void CheckCalloutPlacement(
    const std::vector<krvcore::base::reffed_ptr<krvcore::vector::GLImageLabel>>& labels,
    const std::vector<std::optional<float>>& avoided_route_y,
    const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera,
    const krvcore::model::Rectangle2D& viewport) {
  std::vector<krvcore::model::Rectangle2D> frames;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i]->hidden()) continue;
    const krvcore::model::Rectangle2D frame = ShownFrame(labels[i], camera);
    CAPTURE(i);
    CHECK(OverlapArea(frame, viewport) >= 0.75 * frame.width() * frame.height());
    for (const auto& other : frames) CHECK(OverlapArea(frame, other) == 0);
    frames.push_back(frame);
    if (i < avoided_route_y.size() && avoided_route_y[i]) {
      const float y = camera->GetScreenCoordinatesPx(labels[i]->world_point()).y;
      CHECK(std::fabs(y - *avoided_route_y[i]) >= 29.5f);
    }
  }
}

inline krvcore::base::reffed_ptr<krvcore::vector::Camera> MakeCamera(krvcore::model::Point2D target,
                                                                     float zoom,
                                                                     double tilt_degrees = 0,
                                                                     int width = 400,
                                                                     int height = 300) {
  auto render_target = krvcore::base::MakeReffed<krvcore::renderer::RenderTarget>(width, height, 1);
  krvcore::vector::CameraPosition position(target, zoom, tilt_degrees * std::numbers::pi / 180, 0,
                                           0);
  return krvcore::base::MakeReffed<krvcore::vector::Camera>(render_target, position);
}

}  // namespace callout_test
