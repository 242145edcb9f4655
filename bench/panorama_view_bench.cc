// The panorama GL view's cost per frame while it is panned: a 400 x 300 view showing the map
// server's made-up street panorama with every tile of its finest level (level 2) loaded, turned a
// little each frame through its layer and drawn by its display link, against the same scene,
// through the same renderer and cameras, turned and drawn directly without the view (no layer,
// transaction, camera behaviour or display link). Both are finished on the GPU. Prints medians
// and the ratio to that baseline; target: at most x1.5.

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "bench/bench_timing.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/overlay_camera.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_panorama_request.h"
#include "panoramas/kerbline_proto_util.h"
#include "panoramas/kerbline_service.h"
#include "panoramas/kerbline_tile_data.h"
#include "panoramas/kerbline_view.h"
#include "panoramas/kerbline_view_delegate.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/ui/window.h"
#include "proto/messages/kerbline.pb.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_scoped_context.h"
#include "tools/braid_server/panorama_server.h"
#include "tools/map_server/panorama_picture.h"
#include "tools/map_server/panorama_streets.h"

namespace {

using krvcore::kerbline::CameraPosition;

// Timed frames for each side: the view, then the baseline.
constexpr int kRuns = 101;
// Amount added to the yaw before each frame, on both sides.
constexpr float kTurnPerFrame = 0.01f;

// Counts how tiles end up: each added or ignored tile raises settled, and an ignored one also
// raises ignored. main waits until settled equals the number of tiles it handed over, then fails
// if any were ignored.
class SettledTiles : public KRVKerblineViewDelegate {
 public:
  void kerblineViewDidMoveToPanorama(KRVKerblineView&, const std::string&, int,
                                     std::shared_ptr<KRVAnalyticsTimer>,
                                     std::shared_ptr<KRVAnalyticsCounter>) override {}
  void didRequestReloadOfPanoramaForKerblineView(KRVKerblineView&) override {}
  void kerblineViewCameraDidMove(KRVKerblineView&, CameraPosition) override {}
  void kerblineViewDidRequestPrefetchForPanoramaIDs(KRVKerblineView&,
                                                    const std::set<std::string>&) override {}
  void kerblineViewDidTap(KRVKerblineView&, platform::Point) override {}
  void kerblineViewDidTapMarker(KRVKerblineView&, long long) override {}
  void kerblineViewDidAddTile(KRVKerblineView&, const KRVKerblineTileIndex&) override { ++settled; }
  void kerblineViewDidCreateRenderer(KRVKerblineView&, KRVPyrelleRenderer&) override {}
  void kerblineViewDidIgnoreTile(KRVKerblineView&, const KRVKerblineTileIndex&) override {
    ++settled;
    ++ignored;
  }
  int settled = 0;
  int ignored = 0;
};

// The street's first panorama as the map server answers a lookup of it: the record, and the
// tiles of a zoom level.
std::shared_ptr<KRVx_PXHKerblineResponseProto> Answer(braid_server::PanoramaServer& server,
                                                      const KRVx_PXHKerblineRequestProto& request) {
  // The in-process server takes the serialized request and returns the reply bytes as a string.
  // These are parsed without an extension registry.
  const std::string reply = server.answer(request.data().toString());
  return KRVx_PXHKerblineResponseProto::parseFromData(
      platform::Data::fromString(reply), static_cast<const KRVx_PBExtensionRegistry*>(nullptr));
}

}  // namespace

int main() {
  // Time comes from a manual source that each panned frame advances by 16 ms, so animations see
  // steady frames rather than wall time.
  platform::ManualTimeScope time{1'700'000'000.0, 500.0};
  braid_server::PanoramaServer server;
  // Only the street's first panorama is served and shown.
  const auto street = map_server::MakeStreet(46520000, 6630000);
  server.addPanorama(street.front());
  server.setTilePainter(map_server::PanoramaTileJPEG);
  const std::string id = street.front().id;
  const auto record = std::make_shared<const KRVKerblinePanoramaData>(*Answer(
      server, *KRVKerblineService::panoramaRequest(
                  KRVKerblinePanoramaRequest(id, kKRVCoordinateInvalid, 0))));

  const platform::Rect frame{0, 0, 400, 300};
  auto window = platform::Window::create(frame);
  window->makeKeyAndVisible();
  auto link = KRVDisplayLink::initWithRenderingThread(platform::RunLoop::main());
  auto view = KRVKerblineView::create(frame, link, nullptr);
  // create gives nothing when GL is unavailable.
  if (!view) {
    std::fprintf(stderr, "no GL view could be made\n");
    return 1;
  }
  auto delegate = std::make_shared<SettledTiles>();
  view->setDelegate(delegate);
  window->addSubview(view);
  // Commits the window and view hierarchy before the first frame.
  platform::Transaction::flush();

  // One frame in order: commit transactions, step layer animations, drain the main loop, tick the
  // display link if it has one, then drain again for work the tick posted.
  const auto drawFrame = [&] {
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    platform::RunLoop::main()->runUntilIdle();
    if (link->displayLink()) link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  };
  drawFrame();
  view->sceneChangeToPanorama(record);
  int tiles = 0;
  // Zoom z has 2^z columns and half as many rows, with at least one: zoom 0 is 1 x 1, zoom 1 is 2
  // x 1, zoom 2 is 4 x 2.
  for (int zoom = 0; zoom <= map_server::kStreetMaxZoomLevel; ++zoom) {
    const int columns = 1 << zoom;
    const int rows = std::max(1, columns / 2);
    for (int x = 0; x < columns; ++x) {
      for (int y = 0; y < rows; ++y) {
        auto request = KRVKerblineService::tileRequestForZoom(zoom, x, y);
        request->setPanoId(id);
        // A reply may carry any number of tiles. tiles counts each one handed to the view, which
        // is the number settled must reach.
        for (const auto& tile : KRVKerblineProtoUtil::tilesFromResponseProto(*Answer(server, *request))) {
          view->addTile(tile);
          ++tiles;
        }
      }
    }
  }
  // Waits up to 60 seconds for every tile to settle.
  if (!platform::RunLoop::main()->runUntil([&] { return delegate->settled == tiles; }, 60) ||
      delegate->ignored != 0) {
    std::fprintf(stderr, "the tiles were not added (%d of %d settled, %d ignored)\n",
                 delegate->settled, tiles, delegate->ignored);
    return 1;
  }
  drawFrame();
  // Timing starts only once the whole 4 x 2 grid of level 2 is loaded.
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 2; ++y) {
      if (!view->isTileLoadedAtZoomLevel(2, x, y)) {
        std::fprintf(stderr, "level-2 tile %d, %d is missing\n", x, y);
        return 1;
      }
    }
  }

  float yaw = 0;
  // In each run the first callback turns the camera. The second advances the clock by one 60 Hz
  // frame, draws, and waits on glFinish, so GPU work counts.
  const double panned = bench::MedianMilliseconds(
      kRuns,
      [&] {
        yaw += kTurnPerFrame;
        // The change is committed when the scope ends. With actions disabled, it starts no
        // implicit animation.
        platform::TransactionScope transaction;
        platform::Transaction::setDisableActions(true);
        view->setCameraPosition(CameraPosition(1.5707964f, yaw, 0, 1));
      },
      [&] {
        time.advanceMillis(16);
        drawFrame();
        glFinish();
      });

  // The baseline drives the view's own renderer and cameras, so both sides draw the same scene.
  krvcore::renderer::EntityRenderer* renderer = view->entityRenderer();
  const auto direct = [&] {
    // The cameras are set directly here, so the vertical field of view is recomputed from the 400
    // x 300 frame.
    CameraPosition position(1.5707964f, yaw, 0, 1);
    position.UpdateVerticalFov(static_cast<float>(frame.size.width),
                               static_cast<float>(frame.size.height));
    view->camera()->SetPosition(position);
    view->overlayCamera()->SetPosition(position);
  };
  const double baseline = bench::MedianMilliseconds(
      kRuns,
      [&] {
        // yaw is not reset, so the baseline goes on from where the panned runs stopped.
        yaw += kTurnPerFrame;
        direct();
      },
      [&] {
        // The view's frames draw with its context current; so does the baseline.
        krvcore::renderer::GLScopedContext scope(view->context());
        renderer->Draw(true);
        glFinish();
      });

  // The ratio is panned / baseline: 3.0 ms against 2.4 ms prints x1.25, within the target.
  std::printf("scene drawn without the view (baseline): median %.3f ms\n", baseline);
  std::printf("panned frame of the view, %d tiles in:  median %.3f ms (x%.2f; target <= x1.5)\n",
              tiles, panned, panned / baseline);
  // Removes the view and commits that before exiting.
  view->removeFromSuperview();
  platform::Transaction::flush();
  return 0;
}
