// A whole level-0 tile drawn through the depth shader and the panorama camera on Mesa: the screen
// centre shows the part of the image that lies in the camera's heading.

#include <doctest/doctest.h>

#include <cmath>
#include <memory>

#include "panoramas/engine/camera.h"
#include "panoramas/engine/panorama.h"
#include "panoramas/engine/panorama_depth.h"
#include "panoramas/engine/panorama_passes.h"
#include "panoramas/engine/panorama_test_support.h"
#include "panoramas/kerbline_depth_map.h"
#include "panoramas/kerbline_map_test_support.h"
#include "renderer/entity.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/render_target.h"

namespace krvcore::kerbline {
namespace {

// An equirectangular image 360 pixels wide covers a full turn, one pixel per degree.
constexpr int kImageWidth = 360;
constexpr int kImageHeight = 180;
constexpr int kScreen = 48;
// 12 sectors of 30° cover the full turn.
constexpr double kSector = M_PI / 6;  // a coloured mark every 30°

// Gives each of the 12 sectors a distinct colour: red rises by 20 per sector, green falls by 20,
// and blue cycles through 0, 100 and 200. For example, sector 3 is (60, 195, 0), so a single
// screen pixel names its sector.
platform::Color SectorColour(int sector) {
  return {sector * 20 / 255.0, (255 - sector * 20) / 255.0, (sector % 3) * 100 / 255.0, 1};
}

// The colour the image holds at an image yaw, looked up on the CPU.
std::array<uint8_t, 4> ImageColourAt(double yaw) {
  // The inner fmod can be negative, and adding 2π lifts it into range. The outer fmod then maps
  // values at or past 2π back down; for example, −0.5 becomes 2π − 0.5.
  const double wrapped = std::fmod(std::fmod(yaw, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
  const platform::Color c = SectorColour(static_cast<int>(wrapped / kSector));
  return {static_cast<uint8_t>(std::lround(c.red * 255)),
          static_cast<uint8_t>(std::lround(c.green * 255)),
          static_cast<uint8_t>(std::lround(c.blue * 255)), 255};
}

// A room of twelve walls 5 m from the eye, one facing each 30° column of the depth map.
kerbline_test::MapBlob WallsBlob() {
  // Cells of column x hold x + 1, so the 13 items are one all-zero entry followed by one wall for
  // each 30° column.
  kerbline_test::MapBlob blob;
  blob.numberOfItems = 13;
  blob.width = 12;
  blob.height = 6;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) blob.cells.push_back(static_cast<uint8_t>(x + 1));
  }
  for (int i = 0; i < 4; ++i) blob.AddFloat(0);
  for (int x = 0; x < 12; ++x) {
    // Each wall faces the middle of its column's sector. Its four floats are two direction
    // components, a zero, and the distance 5.
    const float facing = static_cast<float>((x + 0.5) * kSector);
    for (float v : {-std::sin(facing), -std::cos(facing), 0.0f, 5.0f}) blob.AddFloat(v);
  }
  return blob;
}

}  // namespace

TEST_CASE("GL panorama tiles show the image in the camera's heading, with or without depth") {
  renderer_gl_test::ScopedKRVContext scope;
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(scope.state(), kScreen, kScreen);
  auto image = panorama_test::EquirectangularImage(kImageWidth, kImageHeight, [](double yaw) {
    return SectorColour(static_cast<int>(yaw / kSector));
  });

  auto flat = std::make_shared<KRVKerblineDepthMap>(
      kerbline_test::Blob(kerbline_test::UniformDepthBlob(4, 2, 0, 0, 0, 0)));
  auto walls = std::make_shared<KRVKerblineDepthMap>(kerbline_test::Blob(WallsBlob()));
  // Before drawing, checks that the walls map yields a depth of 5 at the middle of sector 0.
  REQUIRE(PanoramaDepth(walls).ClampedDepthAt(static_cast<float>(kSector / 2), 0, 100) ==
          doctest::Approx(5));

  // The same checks run for a flat map and for the walls. Depth must not change which part of the
  // image lands at the screen centre.
  for (const auto& map : {flat, walls}) {
    CAPTURE(map == walls);
    PanoramaDepth depth(map);
    const float vehicleYaw = 0.4f;
    auto panorama =
        Panorama::Create(kImageWidth, kImageHeight, kImageWidth, kImageHeight, 1, &depth);
    REQUIRE(panorama != nullptr);
    panorama->SetRotation(vehicleYaw, 0, 0);
    panorama->SetTileAt(0, 0, 0, panorama_test::TileImage(image), nullptr);
    // The renderer is null, but the level data still holds the tile's entity.
    base::reffed_ptr<renderer::Entity> tile = panorama->LevelDataAt(0)->EntityAt(0, 0);
    REQUIRE(tile != nullptr);
    REQUIRE(tile->UsingRef());

    auto camera = base::MakeReffed<Camera>(
        base::MakeReffed<renderer::ViewRenderTarget>(kScreen, kScreen, 1.0f),
        std::vector<renderer::PassID>{kPassPanorama1});
    for (int sector = 0; sector < 12; ++sector) {
      // The heading whose image yaw (h − vehicle yaw + π) is the middle of the sector.
      const double imageYaw = (sector + 0.5) * kSector;
      const float heading = static_cast<float>(imageYaw + vehicleYaw - M_PI);
      CAPTURE(sector);
      CameraPosition position(1.0f, heading, 0, 1);
      position.UpdateVerticalFov(kScreen, kScreen);
      camera->SetPosition(position);

      // The tile's pass state is drawn by hand in PreDraw, Draw, PostDraw order with no entity
      // renderer. The result therefore depends only on that state and on the camera's MVP.
      scope.state()->Clear(GL_COLOR_BUFFER_BIT);
      auto* shader = static_cast<renderer::ShaderState*>(
          tile->State(renderer::kEntityStateShader, kPassPanorama1).get());
      auto* texture = tile->State(renderer::kEntityStateTexture0, kPassPanorama1).get();
      shader->PreDraw(nullptr, nullptr);
      shader->CopyDataToGL(tile.get(), camera.get(), camera->ComputeMVP(tile->Transform()),
                           kPassPanorama1);
      texture->PreDraw(nullptr, nullptr);
      renderer::VertexData* mesh = tile->GetVertexData(kPassPanorama1).get();
      mesh->PreDraw(nullptr, nullptr);
      mesh->Draw(nullptr);
      mesh->PostDraw(nullptr);
      shader->PostDraw(nullptr, nullptr);

      const auto centre = renderer_gl_test::Pixel(kScreen / 2, kScreen / 2);
      // Inverts the heading formula on the CPU, which gives the middle of the sector being drawn.
      const auto expected = ImageColourAt(heading - vehicleYaw + M_PI);
      for (int channel = 0; channel < 4; ++channel) {
        // A tolerance of 2 per channel allows for 8-bit rounding and filtering at the centre
        // pixel.
        CHECK(std::abs(centre[channel] - expected[channel]) <= 2);
      }
    }
    // Releases the use taken when the entity was created, balancing the UsingRef check above.
    tile->UsingUnref();
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace krvcore::kerbline
