// Markup over a map frame: the demo's view (47°N, 5°E, zoom 5, 800 x 600 points at scale 2, made
// once by the demo's tile maker from the real geodata) with the markup behaviour in its renderer.
// Timed, each frame against the same frame with the behaviour empty, the camera step made before
// each frame:
// - the frame after a zoom step with one 1,000-vertex gradient line: the line is simplified,
//   coloured and extruded again;
// - the frame after a pan at one zoom with 1,000 small polygons: only their transforms move;
// - the markup commit alone after such a pan.
// A frame is the renderer's whole step: its behaviours, then drawing into an offscreen
// framebuffer, finished. Prints medians and ratios.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/demo_map_frame.h"
#include "model/krv_polygon_2d.h"
#include "overlays/colored_polyline_instance.h"
#include "overlays/markup_behavior.h"
#include "overlays/markup_polygon_instance.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::model::Point2D;

using bench::kDemoHeightPoints;
using bench::kDemoScale;
using bench::kDemoWidthPoints;
using bench::kDemoZoom;
using bench::MedianMilliseconds;

constexpr int kLineVertices = 1000;
constexpr int kPolygons = 1000;
constexpr int kRuns = 31;

}  // namespace

int main() {
  bench::DemoMapFrame demo;
  if (!demo.Setup()) return 1;
  krvcore::renderer::EntityRenderer& renderer = demo.renderer();
  const auto& camera = demo.camera();
  const Point2D centre = demo.centre();

  // The markup behaviour as the provider sets it up, empty for the baselines.
  auto behavior = MakeReffed<krvcore::vector::KRVMarkupBehavior>(nullptr);
  behavior->SetupRenderer(krvcore::renderer::KRVVectorMap::kPassIDMarkup, &renderer, camera,
                          demo.shared(), nullptr);
  renderer.AddBehavior(behavior);

  const double unitsPerPoint = bench::DemoMapFrame::kUnitsPerPoint;
  auto zoomStep = [&] { demo.ZoomStep(); };
  auto panStep = [&] { demo.PanStep(); };
  auto frame = [&] { demo.Frame(); };
  const double zoomFrameBaseMs = MedianMilliseconds(kRuns, zoomStep, frame);
  const double panFrameBaseMs = MedianMilliseconds(kRuns, panStep, frame);

  // (a) One gradient line zigzagging across the middle of the view, every vertex a turn that
  // shows.
  std::vector<Point2D> linePoints;
  for (int i = 0; i < kLineVertices; ++i) {
    const double x = (-0.4 + 0.8 * i / (kLineVertices - 1)) * kDemoWidthPoints;
    const double y = (i % 2 ? 8 : -8) + 100 * std::sin(i / 50.0);
    linePoints.push_back({static_cast<int32_t>(centre.x + x * unitsPerPoint),
                          static_cast<int32_t>(centre.y + y * unitsPerPoint)});
  }
  auto line = MakeReffed<krvcore::vector::ColoredPolylineInstance>(
      linePoints,
      std::vector<krvcore::vector::ColorSpan>{{{0xFF0000FFu, 0xFFFF0000u}, kLineVertices - 1}},
      nullptr, 4, 1, nullptr, 0x80000000u);
  behavior->AddInstance(line);
  zoomStep();
  frame();
  if (line->entities().empty() || line->builtPieces().empty() ||
      line->builtPieces()[0].size() < static_cast<size_t>(kLineVertices * 9 / 10)) {
    std::fprintf(stderr, "the line was not drawn whole\n");
    return 1;
  }
  const size_t lineDrawn = line->builtPieces()[0].size();
  const double lineFrameMs = MedianMilliseconds(kRuns, zoomStep, frame);
  behavior->RemoveInstance(1);
  frame();

  // (b) Small squares scattered over the middle 80 % of the view.
  std::mt19937 random(71);
  std::uniform_real_distribution<double> across(-0.4 * kDemoWidthPoints, 0.4 * kDemoWidthPoints);
  std::uniform_real_distribution<double> down(-0.4 * kDemoHeightPoints, 0.4 * kDemoHeightPoints);
  const auto fill =
      KRVPolygonDrawStyle::styleWithFillColor(KRVMakeColor({0, 0.4, 0.8, 0.6}), nullptr);
  std::vector<krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupPolygonInstance>> squares;
  for (int i = 0; i < kPolygons; ++i) {
    const Point2D c{static_cast<int32_t>(centre.x + across(random) * unitsPerPoint),
                    static_cast<int32_t>(centre.y + down(random) * unitsPerPoint)};
    const auto half = static_cast<int32_t>(4 * unitsPerPoint);
    squares.push_back(MakeReffed<krvcore::vector::KRVMarkupPolygonInstance>(
        KRVPolygon2D::polygonForPoints({{c.x - half, c.y - half},
                                        {c.x + half, c.y - half},
                                        {c.x + half, c.y + half},
                                        {c.x - half, c.y + half}}),
        fill, krvcore::vector::kGeometryScaleModeFixed, 100 + i, nullptr, 0x80000000u));
    behavior->AddInstance(squares.back());
  }
  panStep();
  frame();
  frame();
  size_t drawn = 0;
  for (const auto& square : squares) drawn += square->entities().empty() ? 0 : 1;
  if (drawn != static_cast<size_t>(kPolygons)) {
    std::fprintf(stderr, "%zu of %d squares have an entity\n", drawn, kPolygons);
    return 1;
  }
  const double polygonFrameMs = MedianMilliseconds(kRuns, panStep, frame);
  // The commit alone: each pan is seen by a commit of its own, outside the renderer's frame.
  const double commitMs = MedianMilliseconds(kRuns, panStep, [&] { behavior->Commit(&renderer); });
  frame();
  const GLenum error = glGetError();

  std::printf(
      "markup over the demo's view (zoom %d at 47N 5E, %dx%d points at scale %.0f, %zu "
      "tiles), %d runs each, medians:\n",
      kDemoZoom, kDemoWidthPoints, kDemoHeightPoints, kDemoScale, demo.tile_count(), kRuns);
  std::printf(
      "(a) the frame after a zoom step, a %d-vertex gradient line rebuilt (%zu drawn): "
      "%8.2f ms\n",
      kLineVertices, lineDrawn, lineFrameMs);
  std::printf(
      "    baseline, the same frame with the markup empty:                        "
      "%8.2f ms  ratio %.2f (target 2)\n",
      zoomFrameBaseMs, lineFrameMs / zoomFrameBaseMs);
  std::printf(
      "(b) the frame after a pan, %d polygons placed only:                      "
      "%8.2f ms\n",
      kPolygons, polygonFrameMs);
  std::printf(
      "    baseline, the same frame with the markup empty:                        "
      "%8.2f ms  ratio %.2f (target 3)\n",
      panFrameBaseMs, polygonFrameMs / panFrameBaseMs);
  std::printf(
      "    the markup commit alone after the pan:                                 "
      "%8.3f ms (target below 1)\n",
      commitMs);
  if (error != GL_NO_ERROR) std::printf("GL error 0x%x after drawing\n", error);
  behavior->ClearInstances();
  frame();
  renderer.RemoveBehavior(behavior);
  renderer.Draw(true);
  squares.clear();
  return error == GL_NO_ERROR ? 0 : 1;
}
