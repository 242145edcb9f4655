#pragma once

// What the benchmarks of things drawn over the demo's map frame share: a GL context of the
// system share group, the bundle's resources, the demo's tiles made by the demo's tile maker
// from the real geodata, an offscreen framebuffer of the view's size and the map's renderer and
// camera over it, with the camera steps and the frame they time. The including target defines
// KRV_BENCH_RESOURCES_DIR, and links krv_bench_support for KRV_BENCH_NODE_MODULES.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "bench/demo_view_scene.h"
#include "bench/label_bench_setup.h"
#include "model/point_2d.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gles.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/ios_gl_context.h"
#include "renderer/resource_finder.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/vector_tile_maker.h"
#include "vector/camera.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/label_source.h"
#include "vector/vector_map_resources.h"

namespace bench {

class DemoMapFrame {
 public:
  // World units per point at the demo's zoom.
  static constexpr double kUnitsPerPoint = 1073741824.0 / (256 * (1 << kDemoZoom));

  DemoMapFrame() = default;
  DemoMapFrame(const DemoMapFrame&) = delete;
  DemoMapFrame& operator=(const DemoMapFrame&) = delete;
  // The tiles go before the framebuffer, and the main loop runs what their release queued.
  ~DemoMapFrame() {
    if (!scene_) return;
    tiles_.clear();
    target_->UsingUnref();
    main_loop_->runUntilIdle();
  }

  // Makes everything and draws the first frame; false, with the reason printed, when something
  // cannot be made.
  bool Setup() {
    const tile_maker::VectorTileMaker maker(std::make_shared<const tile_maker::Geodata>(
        tile_maker::Geodata::Load(KRV_BENCH_NODE_MODULES)));
    context_ = MakeCurrentGLContext();
    if (!context_) return false;
    main_loop_ = platform::RunLoop::main();
    finder_ = std::make_shared<krvcore::renderer::ios::IOSResourceFinder>(
        platform::Bundle::bundleWithPath(KRV_BENCH_RESOURCES_DIR));
    shared_ = std::make_shared<KRVVectorMapSharedResources>(finder_);
    resources_ = std::make_shared<KRVGLTileResources>(
        shared_, std::make_shared<KRVVectorMapResources>(context_, main_loop_));
    labels_ = krvcore::base::MakeReffed<krvcore::vector::LabelSource>("base");
    tiles_ = BuildDemoTiles(maker, labels_, resources_);
    if (tiles_.empty()) {
      std::fprintf(stderr, "the demo's tiles cannot be made\n");
      return false;
    }
    main_loop_->runUntilIdle();

    target_ = OffscreenTarget(static_cast<int>(kDemoWidthPoints * kDemoScale),
                              static_cast<int>(kDemoHeightPoints * kDemoScale), kDemoScale);
    if (!target_->UsingRef()) {
      std::fprintf(stderr, "the offscreen framebuffer is incomplete\n");
      return false;
    }
    scene_ = std::make_unique<DemoViewScene>(
        target_, krvcore::vector::CameraPosition(centre_, kDemoZoom, 0, 0, 0), tiles_, resources_,
        kDemoZoom);
    renderer().Draw(true);
    return true;
  }

  // The renderer's whole step, finished.
  void Frame() {
    renderer().Draw(true);
    glFinish();
  }
  // Steps between two targets a few points apart at the demo's zoom.
  void PanStep() {
    const krvcore::model::Point2D offset{static_cast<int32_t>((++step_ % 2) * 5 * kUnitsPerPoint),
                                         0};
    camera()->SetCameraPosition({centre_ + offset, kDemoZoom, 0, 0, 0});
  }
  // Steps between the demo's zoom and a quarter zoom more.
  void ZoomStep() {
    camera()->SetCameraPosition(
        {centre_, ++step_ % 2 == 0 ? kDemoZoom : kDemoZoom + 0.25f, 0, 0, 0});
  }

  krvcore::renderer::EntityRenderer& renderer() { return scene_->renderer(); }
  const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera() const {
    return scene_->camera();
  }
  const krvcore::model::Point2D& centre() const { return centre_; }
  const std::shared_ptr<platform::RunLoop>& main_loop() const { return main_loop_; }
  const std::shared_ptr<krvcore::renderer::ios::IOSResourceFinder>& finder() const {
    return finder_;
  }
  const std::shared_ptr<KRVVectorMapSharedResources>& shared() const { return shared_; }
  size_t tile_count() const { return tiles_.size(); }

 private:
  const krvcore::model::Point2D centre_ =
      krvcore::model::Point2D::MakeWithLatLong(kDemoLatitude, kDemoLongitude);
  int step_ = 0;
  std::shared_ptr<KRVIOSGLContext> context_;
  std::shared_ptr<platform::RunLoop> main_loop_;
  std::shared_ptr<krvcore::renderer::ios::IOSResourceFinder> finder_;
  std::shared_ptr<KRVVectorMapSharedResources> shared_;
  std::shared_ptr<KRVGLTileResources> resources_;
  KRVGLUWFVectorTile::LabelSourceRef labels_;
  std::vector<std::shared_ptr<KRVGLUWFVectorTile>> tiles_;
  krvcore::base::reffed_ptr<krvcore::renderer::FBORenderTarget> target_;
  // Last, so that the renderer goes first.
  std::unique_ptr<DemoViewScene> scene_;
};

}  // namespace bench
