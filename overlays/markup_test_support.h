#pragma once

// Markup tests' renderer (included by tests only): a real entity renderer over the map's render
// bins in a current GL context, a map camera, and a markup behaviour that records its tap-item
// hand-overs. Frames are drawn by hand.

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "base/reffed_ptr.h"
#include "mapview/vector_map_render_bins.h"
#include "model/point_2d.h"
#include "overlays/markup_behavior.h"
#include "overlays/markup_tap_item.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/render_target.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"
#include "vector/camera_position.h"

namespace markup_testing {

using TapPair = std::pair<std::shared_ptr<KRVMarkupTapItem>, std::shared_ptr<KRVMarkupTapItem>>;

// Where the tests' camera looks, at zoom 12, unless a test moves it.
inline constexpr krvcore::model::Point2D kTestTarget{1000000, 2000000};

struct MarkupRenderer {
  explicit MarkupRenderer(const krvcore::vector::CameraPosition& position =
                              krvcore::vector::CameraPosition(kTestTarget, 12, 0, 0, 0),
                          int widthPx = 640,
                          int heightPx = 960, float scale = 2)
      : camera(krvcore::base::MakeReffed<krvcore::vector::Camera>(
            krvcore::base::MakeReffed<krvcore::renderer::RenderTarget>(widthPx, heightPx, scale),
            position)) {
    behavior = krvcore::base::MakeReffed<krvcore::vector::KRVMarkupBehavior>(
        [this](const std::shared_ptr<KRVMarkupTapItem>& oldItem,
               const std::shared_ptr<KRVMarkupTapItem>& newItem) {
          taps.emplace_back(oldItem, newItem);
        });
    behavior->SetupRenderer(krvcore::renderer::KRVVectorMap::kPassIDMarkup, &renderer, camera,
                            nullptr, nullptr);
    renderer.AddBehavior(behavior);
  }

  // One frame of the renderer, then what it posted to the main queue; whether it drew.
  bool Frame() {
    const bool drew = renderer.Draw(false);
    platform::RunLoop::main()->runUntilIdle();
    return drew;
  }

  krvcore::renderer::MapProxySortedRenderBin* bin() const {
    return static_cast<krvcore::renderer::MapProxySortedRenderBin*>(
        renderer.BinForPass(krvcore::renderer::KRVVectorMap::kPassIDMarkup));
  }
  bool InBin(const krvcore::base::reffed_ptr<krvcore::renderer::Entity>& entity) const {
    return bin()->HasProxy(entity.get());
  }

  void MoveTo(krvcore::model::Point2D target, float zoom) {
    const auto& p = camera->GetCameraPosition();
    camera->SetCameraPosition(krvcore::vector::CameraPosition(
        target, zoom, p.viewing_angle_radians(), p.bearing_radians(), 0));
  }

  platform::ManualTimeScope time;
  renderer_gl_test::ScopedKRVContext context;
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{&clock, false, KRVVectorMapRenderBins()};
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera;
  krvcore::base::reffed_ptr<krvcore::vector::KRVMarkupBehavior> behavior;
  std::vector<TapPair> taps;
};

// A world point of a coordinate in degrees.
inline krvcore::model::Point2D WorldPoint(double latitude, double longitude) {
  return krvcore::model::Point2D::MakeWithLatLong(latitude, longitude);
}

}  // namespace markup_testing
