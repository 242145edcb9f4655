#pragma once

// Test support (included by tests only): panorama records built from hand-made replies, tiles
// of JPEG bytes, and a renderer on a GL context of ours with the bins and cameras a panorama view
// gives it, drawing into a framebuffer that can be read back, on manual time.

#include <doctest/doctest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/overlay_camera.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/tile_entity.h"
#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/kerbline_tile_data.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/kerbline.pb.h"
#include "proto/pb_mutable_array.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/proxy_sorted_render_bin.h"
#include "renderer/sorted_render_bin.h"
#include "renderer/sprite_test_support.h"
#include "services/core_resources.h"
#include "services/resource_bundle_test_support.h"
#include "tools/braid_server/panorama_server.h"

namespace kerbline_scene_test {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;

struct LinkFields {
  std::string panoramaID;
  int32_t yawDegreeE6 = 0;
  std::string text;
};

// What a record is made of; the defaults make a 256 x 128 panorama in 64-pixel tiles with four
// levels (1 x 1 up to 4 x 2 tiles).
struct RecordFields {
  std::string id = "pano-a";
  int32_t latitudeE6 = 10000000;
  int32_t longitudeE6 = 20000000;
  int32_t imageWidth = 256;
  int32_t imageHeight = 128;
  int32_t tileSize = 64;
  int32_t maxZoomLevel = 2;  // three levels in the record
  int32_t vehicleYawDegreeE6 = 0;
  std::string streetName = "Main St";
  std::vector<LinkFields> links;
  platform::Data depthMap;
  platform::Data panoMap;
};

inline std::shared_ptr<const KRVKerblinePanoramaData> Record(const RecordFields& fields) {
  auto reply = KRVx_PXHKerblineResponseProto::message();
  reply->setPanoId(fields.id);
  auto metadata = KRVx_PXHKerblineMetadataProto::message();
  auto data = metadata->dataProperties();
  data->setImageWidth(fields.imageWidth);
  data->setImageHeight(fields.imageHeight);
  data->setTileWidth(fields.tileSize);
  data->setTileHeight(fields.tileSize);
  data->setMaxZoomLevel(fields.maxZoomLevel);
  auto point = KRVx_PXHMapPointProto::message();
  point->setLatitudeE6(fields.latitudeE6);
  point->setLongitudeE6(fields.longitudeE6);
  data->setLatLon(point);
  data->setText(fields.streetName);
  metadata->projectionProperties()->setPanoYawDegreeE6(fields.vehicleYawDegreeE6);
  auto links = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const LinkFields& l : fields.links) {
    auto link = KRVx_PXHKerblineMetadataProto_AnnotationProperties_Link::message();
    link->setPanoId(l.panoramaID);
    link->setYawDegreeE6(l.yawDegreeE6);
    link->setLinkText(l.text);
    links->addObject(link);
  }
  metadata->annotationProperties()->setLinkArray(links);
  metadata->model()->setDepthMap(fields.depthMap);
  metadata->model()->setPanoMap(fields.panoMap);
  reply->setMetadata(metadata);
  return std::make_shared<const KRVKerblinePanoramaData>(*reply);
}

// A tile of the panorama with the given bytes (JPEG unless a test wants otherwise).
inline std::shared_ptr<const KRVKerblineTileData> Tile(const std::string& panoramaID, int zoom,
                                                       int x, int y, const std::string& bytes) {
  auto proto = KRVx_PXHKerblineResponseProto_Tiles_Tile::message();
  proto->setTileXindex(x);
  proto->setTileYindex(y);
  proto->setTileData(platform::Data::fromString(bytes));
  return std::make_shared<const KRVKerblineTileData>(*proto, zoom, panoramaID);
}

inline std::string Jpeg(int size = 64) { return braid_server::DrawJpegTile("tile", size, size); }

// The core resources made from the bundle the build assembles, so road names get their font.
inline void UseBuiltCoreResources() {
  KRVx_InitializeKRVCoreResourcesRelativeToBundle(services_testing::MapsBundle());
  REQUIRE(KRVCoreResources() != nullptr);
}

// A renderer drawing what a panorama view draws: tiles in both panorama passes, road names and
// markers through the main camera, arrows through the overlay camera; into a square
// framebuffer whose pixels tests read back.
struct SceneRenderer {
  static constexpr int kDefaultSize = 128;

  renderer_gl_test::ScopedKRVContext scope;
  platform::ManualTimeScope time{0, 1000};
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::PanoramaProxySortedRenderBin* markerBin =
      new krvcore::renderer::PanoramaProxySortedRenderBin(krvcore::kerbline::kPassMarkers);
  krvcore::renderer::EntityRenderer renderer{
      &clock,
      false,
      {new krvcore::renderer::SortedRenderBin(
           std::vector<krvcore::renderer::PassID>{krvcore::kerbline::kPassPanorama1,
                                                  krvcore::kerbline::kPassPanorama2},
           krvcore::kerbline::TileEntity::RenderComparator),
       new krvcore::renderer::OrderedRenderBin(krvcore::kerbline::kPassPanoramaOverlay),
       markerBin, new krvcore::renderer::OrderedRenderBin(krvcore::kerbline::kPassFloatingOverlay)}};
  const int size;
  reffed_ptr<krvcore::renderer::FBORenderTarget> target =
      MakeReffed<krvcore::renderer::FBORenderTarget>(sprite_test::RenderTexture(size, size), 1.0f);
  reffed_ptr<krvcore::kerbline::Camera> camera = MakeReffed<krvcore::kerbline::Camera>(
      target, std::vector<krvcore::renderer::PassID>{krvcore::kerbline::kPassPanorama1,
                                                     krvcore::kerbline::kPassPanorama2,
                                                     krvcore::kerbline::kPassPanoramaOverlay,
                                                     krvcore::kerbline::kPassMarkers});
  reffed_ptr<krvcore::kerbline::OverlayCamera> overlayCamera =
      MakeReffed<krvcore::kerbline::OverlayCamera>(
          target, std::vector<krvcore::renderer::PassID>{krvcore::kerbline::kPassFloatingOverlay});
  reffed_ptr<krvcore::vector::TextureAtlasesContext> context =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(size) * size * 4);

  explicit SceneRenderer(int side = kDefaultSize) : size(side) {
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    target->SetClearColor({0.5f, 0.5f, 0.5f, 1});
    Look(0, 0, 1);
    renderer.AddCamera(camera);
    renderer.AddCamera(overlayCamera);
    context->AddBehaviors(&renderer);
    renderer.Draw(true);
  }
  ~SceneRenderer() { context->RemoveBehaviors(); }

  // Both cameras at a yaw and pitch (radians) and zoom, the field of view fitted to the view.
  void Look(float yaw, float pitch, float zoom) {
    krvcore::kerbline::CameraPosition position(1.5707964f, yaw, pitch, zoom);
    position.UpdateVerticalFov(static_cast<float>(size), static_cast<float>(size));
    camera->SetPosition(position);
    overlayCamera->SetPosition(position);
  }
  void Draw() {
    renderer.Draw(true);
    REQUIRE(target->SnapshotToMemory(pixels.data()));
  }
  // A pixel of the last frame, rows from the bottom, as R, G, B, A.
  std::array<uint8_t, 4> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * size + static_cast<size_t>(x)) * 4;
    return {pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]};
  }
};

}  // namespace kerbline_scene_test
