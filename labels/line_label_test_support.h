/*
 * Helps tests build GLLineLabel objects on polylines, and cameras to view them. Line wraps a list
 * of points in a shared polyline. MakeCamera turns degree angles into radians for a CameraPosition
 * over a render target of the given size. MakeLineLabel loads the label font and then builds a
 * label from a LabelParts, whose defaults give a middle-anchored, flippable label of size 12.
 */
#pragma once

// Test support (included by tests only): line labels made from polylines, and cameras over them.

#include <doctest/doctest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "labels/gl_line_label.h"
#include "labels/glyph_test_support.h"
#include "labels/texture_atlases_context.h"
#include "model/polyline_2d.h"
#include "platform/foundation/run_loop.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"

namespace line_label_test {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::GLLineLabel;

inline std::shared_ptr<KRVPolyline2D> Line(std::vector<Point2D> points) {
  return std::make_shared<KRVPolyline2D>(std::move(points));
}

inline reffed_ptr<krvcore::vector::Camera> MakeCamera(Point2D target, float zoom,
                                                      double tilt_degrees = 0,
                                                      double bearing_degrees = 0, int width = 256,
                                                      int height = 256) {
  auto render_target = MakeReffed<krvcore::renderer::RenderTarget>(width, height, 1);
  // Tilt and bearing arrive in degrees: 45 becomes pi/4 radians and 90 becomes pi/2.
  krvcore::vector::CameraPosition position(target, zoom, tilt_degrees * std::numbers::pi / 180,
                                           bearing_degrees * std::numbers::pi / 180, 0);
  return MakeReffed<krvcore::vector::Camera>(render_target, position);
}

// The parts of a line label that the layout reads.
struct LabelParts {
  std::string text = "Main Street";
  float shift = 0;
  int64_t anchor = GLLineLabel::kAnchorMiddle;
  float anchor_offset = 0;
  float text_size = 12;
  float bounds_height_factor = 1;
  bool can_flip = true;
};

inline reffed_ptr<GLLineLabel> MakeLineLabel(
    std::shared_ptr<KRVPolyline2D> line, const LabelParts& parts = {},
    reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases = nullptr) {
  glyph_test::LabelFont("Tessly-Regular", 12);
  namespace passes = krvcore::renderer::KRVVectorMap;
  // kAdoptRef takes over the reference that new gives the object instead of adding a second one.
  return reffed_ptr<GLLineLabel>(
      new GLLineLabel(nullptr, parts.text, passes::kPassIDGroundPlaneLabelIcons,
                      passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, nullptr, 0,
                      line, parts.shift, parts.anchor, parts.anchor_offset, parts.text_size,
                      parts.bounds_height_factor, 0, atlases, parts.can_flip,
                      platform::RunLoop::main()),
      krvcore::base::kAdoptRef);
}

inline std::vector<Point2D> Vertices(const std::shared_ptr<KRVPolyline2D>& line) {
  // Fails the test at once when the line is null, before it is dereferenced.
  REQUIRE(line);
  return line->vertices();
}

}  // namespace line_label_test
