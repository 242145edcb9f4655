/*
 * Tests the water groups on a fixture tile at zoom 14 with four shader styles. The cases trace the
 * blend-factor formula, how CreateGroups splits shaders into groups by type, which malformed
 * shaders or styles make no entity, and when blending is attached. They also check the crop and
 * scale of a coverage image at uiScale 2. Finally they draw polygon and coverage water into a
 * framebuffer and read pixels back. Every shader from Shader() carries the north half of the tile
 * as triangles, so polygon water covers only that half.
 */
#include "vector/gl_water_group.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "renderer/vector_map_passes.h"
#include "vector/gl_water_multi_raster_shader.h"
#include "vector/group_test_support.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_water_group_cases {

using krvcore::model::IndexedTriangleList2D;
using krvcore::model::Point2D;
using krvcore::renderer::kEntityStateBlend;
using krvcore::renderer::kEntityStateTexture2;
using krvcore::vector::GLFeatureGroup;
using krvcore::vector::GLWaterGroup;
using krvcore::vector::WaterInterpolationFactor;
using vector_group_test::Near;
using vector_group_test::StyleID;
using vector_group_test::TileView;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// This is the tile zoom, and also the only zoom the fixture's style table is built for.
constexpr int32_t kZoom = 14;
constexpr uint32_t kBlue = 0xFF0000FF;   // fill: open water
constexpr uint32_t kGreen = 0xFF00FF00;  // blur: towards the shore

// Builds a style whose first fill colour is fill and whose blur colour is blur. With blurFlag
// false the colour is still stored, but its component flag is not set.
std::shared_ptr<KRVModelStyle> WaterStyle(uint32_t fill, uint32_t blur, bool blurFlag = true) {
  uint8_t flags = KRVModelStyle::kComponentFillColors;
  if (blurFlag) flags |= KRVModelStyle::kComponentBlurColor;
  return std::make_shared<KRVModelStyle>(flags, std::vector<uint32_t>{fill},
                                         std::vector<krvcore::model::Stroke>{},
                                         krvcore::model::TextStyle{}, krvcore::model::TextBoxStyle{},
                                         krvcore::model::Stroke{}, nullptr, blur, 0, kZoom);
}

// A grey PNG of the size, white in its left half.
platform::Data CoverageImage(int width, int height) {
  // Gray8 stores one byte per pixel, and every pixel starts black.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // Only the left half is whitened; for a width of 600 the edge falls at x = 300.
    for (int x = 0; x < width / 2; ++x) pixels[static_cast<size_t>(y * width + x)] = 255;
  }
  auto image = platform::Image::withPixels(width, height, platform::PixelFormat::Gray8,
                                           std::move(pixels), 1.0, true);
  auto encoded = platform::EncodePNG(*image);
  REQUIRE(encoded.has_value());
  return *encoded;
}

struct WaterFixture : vector_group_test::ResourcesFixture {
  KRVTileCoords tile{kZoom, 8192, 8191};
  Point2D sw = tile.southwestCorner();
  // This is the tile side in model units, the same value the group's TileWidth computes.
  int32_t size = KRVx_kModel_WorldWidth >> kZoom;
  // Styling IDs 1: blue water with green shores; 2: translucent fill; 3: no blur flag;
  // 4: blur colour 0.
  std::shared_ptr<KRVStyleTable> styles = vector_group_test::SingleZoomTable(
      {WaterStyle(kBlue, kGreen), WaterStyle(0x800000FF, kGreen), WaterStyle(kBlue, kGreen, false),
       WaterStyle(kBlue, 0)},
      KRVStyleTypeShader, kZoom);

  // The north half of the tile as two triangles.
  IndexedTriangleList2D NorthHalf() const {
    // The polygon runs from half height to the north edge, so the shore sits at view height 0.5,
    // which the render test samples just above and below.
    std::vector<Point2D> vertices{{sw.x, sw.y + size / 2},
                                  {sw.x + size, sw.y + size / 2},
                                  {sw.x + size, sw.y + size},
                                  {sw.x, sw.y + size}};
    return IndexedTriangleList2D(std::move(vertices), {0, 1, 2, 0, 2, 3});
  }
  // By default a shader has no data, a blur radius of 32 and style 1 (opaque blue fill, green
  // blur).
  KRVFeaturePtr Shader(int32_t type, std::vector<platform::Data> datas = {}, int32_t blur = 32,
                       int64_t style = 1) const {
    return std::make_shared<KRVShader>(KRVRenderOpInfo(0, nullptr, 0, 0), type, std::move(datas),
                                       NorthHalf(), blur, StyleID{style, KRVStyleTypeShader});
  }
  std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> Groups(
      const std::vector<KRVFeaturePtr>& shaders, float uiScale = 1) {
    std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> groups;
    GLWaterGroup::CreateGroups(shaders.begin(), shaders.end(), tile, uiScale, *styles, resources,
                               passes::kPassIDLow, &groups);
    return groups;
  }
  // This helper requires exactly one group, so it suits only single-shader cases.
  size_t EntityCount(const KRVFeaturePtr& shader, float uiScale = 1) {
    auto groups = Groups({shader}, uiScale);
    REQUIRE(groups.size() == 1);
    return static_cast<GLWaterGroup*>(groups[0].get())->entities().size();
  }
};

}  // namespace

TEST_CASE("the water blend factor moves from the wide to the narrow blur over three zooms") {
  // The factor is (zoom − 14) / 3, clamped to [0, 1]. Zoom 13 gives −1/3, clamped to 0; 15.5 gives
  // 0.5; 19.5 gives 1.83, clamped to 1.
  const std::pair<float, float> cases[] = {{13, 0}, {14, 0}, {15.5f, 0.5f}, {17, 1}, {19.5f, 1}};
  for (const auto& [zoom, factor] : cases) {
    CAPTURE(zoom);
    CHECK(WaterInterpolationFactor(zoom, 14) == doctest::Approx(factor));
  }
}

TEST_CASE_FIXTURE(WaterFixture, "water groups: one per bin and shader type, in type order") {
  const platform::Data coverage = CoverageImage(600, 600);
  // Four shaders of three types give three groups, and the two type 5 shaders share one group.
  // Type 0 comes last here but its group comes first, because types are sorted.
  auto groups = Groups({Shader(5), Shader(6, {coverage}), Shader(5), Shader(0)});
  REQUIRE(groups.size() == 3);
  const int32_t types[] = {0, 5, 6};
  for (size_t i = 0; i < 3; ++i) {
    auto* group = static_cast<GLWaterGroup*>(groups[i].get());
    CHECK(group->ShaderType() == types[i]);
    // The constructor refuses type 0, so it has 0 entities. Each type 5 shader adds one entity for
    // its single triangle list, giving 2. Type 6 draws one quad.
    CHECK(group->entities().size() == (types[i] == 5 ? 2u : types[i] == 6 ? 1u : 0u));
  }
}

TEST_CASE_FIXTURE(WaterFixture, "water shaders that cannot be drawn make no entity") {
  const platform::Data image = CoverageImage(16, 16);
  const platform::Data tooWide = CoverageImage(5000, 2);
  struct Case {
    const char* name;
    KRVFeaturePtr shader;
    size_t entities;
  };
  // The expected counts follow the group's early returns. Radius 0 still works because both
  // margins become 0. Texture creation fails for a type 5 shader with data, for a type 6 shader
  // without exactly one image, and for four images. The 5000 × 2 image passes the decoder's pixel
  // cap but fails SidesFit. Styles 3 and 4 fail CreateShaderState. Type 3 is refused by the
  // constructor.
  const Case cases[] = {
      {"polygons", Shader(5), 1},
      {"polygons without blur", Shader(5, {}, 0), 1},
      {"polygons with a data entry", Shader(5, {image}), 0},
      {"coverage without its image", Shader(6), 0},
      {"coverage with two images", Shader(6, {image, image}), 0},
      {"four images", Shader(4, {image, image, image, image}), 0},
      {"undecodable image", Shader(1, {platform::Data::fromString("not an image")}), 0},
      {"negative blur radius", Shader(5, {}, -1), 0},
      {"blur radius beyond 256", Shader(5, {}, 257), 0},
      {"coverage image wider than 4096", Shader(6, {tooWide}, 4), 0},
      {"style without the blur flag", Shader(5, {}, 32, 3), 0},
      {"style with blur colour 0", Shader(5, {}, 32, 4), 0},
      {"type 3", Shader(3, {image}), 0},
      {"ready-made images", Shader(2, {image, image, image}), 1},
      {"full coverage", Shader(4, {image}), 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(EntityCount(c.shader) == c.entities);
  }
}

TEST_CASE_FIXTURE(WaterFixture, "water blends when its colours or textures are not opaque") {
  const platform::Data image = CoverageImage(16, 16);
  struct Case {
    const char* name;
    KRVFeaturePtr shader;
    bool blended;
  };
  // Polygon water blends only for translucent colours. The grey PNGs and the generated blurs give
  // no alpha, so types 1, 4 and opaque type 5 stay unblended. Types 2 and 6 blend because their
  // alpha comes from coverage.
  const Case cases[] = {
      {"opaque polygons", Shader(5), false},
      {"translucent polygons", Shader(5, {}, 32, 2), true},
      {"opaque polygon images", Shader(1, {image, image}), false},
      {"tile quad images", Shader(2, {image, image, image}), true},
      {"client-made coverage", Shader(6, {CoverageImage(600, 600)}), true},
      {"full coverage", Shader(4, {image}), false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto groups = Groups({c.shader});
    auto* group = static_cast<GLWaterGroup*>(groups.at(0).get());
    REQUIRE(group->entities().size() == 1);
    // The blend state is present exactly when CreateEntities attached the shared basic blend.
    CHECK((group->entities()[0]->State(kEntityStateBlend, passes::kPassIDLow) != nullptr) ==
          c.blended);
  }
}

TEST_CASE_FIXTURE(WaterFixture, "a coverage image at scale 2 gives its centre at full resolution") {
  const auto shader = std::static_pointer_cast<const KRVShader>(Shader(6, {CoverageImage(600, 600)}, 32));
  // Scale 2 crops 256 × 2 = 512 pixels from the 600 × 600 image, while the blurs stay at 256
  // pixels.
  const auto images = GLWaterGroup::CreateCoverageGradientImages(*shader, 2);
  REQUIRE(images.size() == 3);
  CHECK(images[0]->pixelWidth() == 512);
  CHECK(images[0]->pixelHeight() == 512);
  for (size_t i = 1; i < 3; ++i) {
    CHECK(images[i]->pixelWidth() == 256);
    CHECK(images[i]->pixelHeight() == 256);
  }
  // The image's white half ends at x = 300, crop column 256.
  const auto coverage = images[0]->bytes();
  CHECK(coverage[255] == 255);
  CHECK(coverage[256] == 0);
  // The blurs come from a 300 x 300 copy: its edge at 150 lies at crop column 128.
  const auto wide = images[1]->bytes();
  // Row 128 is the middle row. The pixel at column 60 lies deep in the white half and the one at
  // 200 well past the edge, so only the edge column holds an in-between value.
  CHECK(wide[128 * 256 + 60] == 255);
  CHECK(wide[128 * 256 + 200] == 0);
  CHECK(wide[128 * 256 + 128] > 64);
  CHECK(wide[128 * 256 + 128] < 192);

  // Through CreateGroups at scale 2, the type 6 entity binds all three textures, and unit 2 holds
  // the narrow blur.
  auto groups = Groups({Shader(6, {CoverageImage(600, 600)})}, 2);
  auto* group = static_cast<GLWaterGroup*>(groups.at(0).get());
  REQUIRE(group->entities().size() == 1);
  CHECK(group->entities()[0]->State(kEntityStateTexture2, passes::kPassIDLow) != nullptr);
}

TEST_CASE_FIXTURE(WaterFixture, "polygon water draws its shore gradient, wide at the tile zoom") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  auto groups = Groups({Shader(5)});
  REQUIRE(groups.size() == 1);
  // 0.02 tiles (5 mask pixels) north of the shore the wide blur (box 61) gives about 0.57 of
  // the fill colour; the narrow one (box 9) all of it.
  struct Case {
    float zoomOffset;
    int blue;
  };
  // The zoom offsets give factors 0, 0.5 and 1: wide blur, an even mix, and narrow blur. The
  // middle value is close to (146 + 255) / 2 ≈ 200.
  const Case cases[] = {{0, 146}, {1.5f, 200}, {3, 255}};
  for (const Case& c : cases) {
    CAPTURE(c.zoomOffset);
    TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDLow}), 0,
                  c.zoomOffset);
    groups[0]->SetTransform(view.TileTransform(), view.camera());
    groups[0]->AddEntitiesToRenderer(view.renderer(), nullptr, false);
    view.Frame(context.state(), {1, 0, 0, 1});
    // The expected colour is mix(green, blue, amount): blue is about 255 × amount and green takes
    // the rest, within 12 levels.
    CHECK(Near(view.PixelAt(0.5, 0.52), {0, 255 - c.blue, c.blue, 255}, 12));
    // Land south of the shore is not drawn; the background shows.
    CHECK(view.PixelAt(0.5, 0.48) == std::array<uint8_t, 4>{255, 0, 0, 255});
    // The entities are removed and a frame is drawn again before the next zoom offset adds them
    // once more.
    groups[0]->RemoveEntitiesFromRenderer(view.renderer(), nullptr);
    view.Frame(context.state(), {1, 0, 0, 1});
  }
}

TEST_CASE_FIXTURE(WaterFixture, "coverage water is drawn over the tile quad where its image covers") {
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  // With blur radius 0 and a 256-pixel image at scale 1, the crop and the copy have the same size,
  // so the white half shows the pure fill colour.
  auto groups = Groups({Shader(6, {CoverageImage(256, 256)}, 0)});
  REQUIRE(groups.size() == 1);
  TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDLow}));
  groups[0]->SetTransform(view.TileTransform(), view.camera());
  groups[0]->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state(), {1, 0, 0, 1});
  // West half covered by open water (no blur), east half left to the background.
  CHECK(Near(view.PixelAt(0.2, 0.5), {0, 0, 255, 255}, 3));
  // The east half has coverage 0, so the blended quad leaves the red clear colour.
  CHECK(view.PixelAt(0.8, 0.5) == std::array<uint8_t, 4>{255, 0, 0, 255});
  groups[0]->RemoveEntitiesFromRenderer(view.renderer(), nullptr);
  view.Frame(context.state());
}

}  // namespace gl_water_group_cases
