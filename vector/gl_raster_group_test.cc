/*
 * Doctest cases for raster groups. They build groups through `CreateGroups` at zoom 12, render
 * them into an offscreen framebuffer with `TileView`, and read back pixels. The cases check when a
 * blend state is attached, how an opaque and a half-transparent raster composite over the view's
 * blue background, that the image's first row lands on the tile's north edge, that an undecodable
 * raster is logged and skipped, and that a style's colour matrix recolours both the 565 and the
 * premultiplied RGBA paths.
 */
#include "vector/gl_raster_group.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/color_matrix.h"
#include "platform/foundation/log_sink.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "renderer/image_data_cf.h"
#include "renderer/vector_map_passes.h"
#include "vector/group_test_support.h"
#include "vector/vector_tile_render_bin.h"

namespace gl_raster_group_cases {

using krvcore::renderer::kEntityStateBlend;
using krvcore::vector::GLFeatureGroup;
using krvcore::vector::GLRasterGroup;
using vector_group_test::Near;
using vector_group_test::StyleID;
using vector_group_test::TileView;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// The style table below holds styles only at this zoom, so the fixture tile must use it too.
constexpr int32_t kZoom = 12;

// A solid image: a JPEG (opaque) or a PNG of premultiplied pixels (with alpha).
platform::Data SolidImage(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool jpeg) {
  // 16×16 pixels of four bytes each; for a = 128 and g = 255, the stored green is 255 × 128 / 255
  // = 128.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 16 * 16; ++i) {
    // Native-endian ARGB words: B, G, R, A in memory, colour premultiplied.
    bytes.insert(bytes.end(), {static_cast<uint8_t>(b * a / 255), static_cast<uint8_t>(g * a / 255),
                               static_cast<uint8_t>(r * a / 255), a});
  }
  // The last argument marks the image opaque only when alpha is 255.
  auto image = platform::Image::withPixels(16, 16, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(bytes), 1.0, a == 255);
  // JPEG at full quality; JPEG keeps no alpha, so the cases use it only for opaque images.
  auto encoded = jpeg ? platform::EncodeJPEG(*image, 100) : platform::EncodePNG(*image);
  REQUIRE(encoded.has_value());
  return *encoded;
}

// Each raster gets a raster style id and an encoding. The encoding defaults to 0, and the failure
// case sets it so the log line can be matched.
std::shared_ptr<const KRVRaster> Raster(platform::Data data, int64_t id = 1, int32_t encoding = 0) {
  return std::make_shared<KRVRaster>(KRVRenderOpInfo(0, nullptr, 0, 0), encoding, std::move(data),
                                     StyleID{id, KRVStyleTypeRaster}, 0);
}

struct RasterFixture : vector_group_test::ResourcesFixture {
  // A zoom-12 tile at column 2048, row 2047.
  KRVTileCoords tile{kZoom, 2048, 2047};
  std::shared_ptr<KRVStyleTable> styles = vector_group_test::SingleZoomTable(
      {vector_group_test::MakeStyle({}, {}, kZoom)}, KRVStyleTypeRaster, kZoom);

  std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> Groups(
      const std::vector<KRVFeaturePtr>& rasters, bool overlay) {
    std::vector<krvcore::base::reffed_ptr<GLFeatureGroup>> groups;
    // All rasters go to the low pass, which is the pass the cases read states from.
    GLRasterGroup::CreateGroups(rasters.begin(), rasters.end(), tile, *styles, resources,
                                passes::kPassIDLow, overlay, &groups);
    return groups;
  }
};

}  // namespace

TEST_CASE_FIXTURE(RasterFixture, "Raster patches cover their tile, blended when they need it") {
  const platform::Data opaque = SolidImage(255, 0, 0, 255, true);
  const platform::Data translucent = SolidImage(0, 255, 0, 128, false);
  struct Case {
    const char* name;
    const platform::Data* image;
    bool overlay;
    bool blended;
  };
  // An overlay raster is blended even when opaque; a base raster only when it has alpha.
  const Case cases[] = {{"opaque base raster", &opaque, false, false},
                        {"opaque overlay raster", &opaque, true, true},
                        {"translucent base raster", &translucent, false, true}};
  // One framebuffer serves every case; it is created before any group, as the next test explains.
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  for (const Case& c : cases) {
    CAPTURE(c.name);
    auto groups = Groups({Raster(*c.image)}, c.overlay);
    REQUIRE(groups.size() == 1);
    auto* group = static_cast<GLRasterGroup*>(groups[0].get());
    REQUIRE(group->entities().size() == 1);
    const auto blend = group->entities()[0]->State(kEntityStateBlend, passes::kPassIDLow);
    // Only whether a blend state exists is checked, not which blend it is.
    CHECK((blend != nullptr) == c.blended);

    // Over a blue background: the opaque red replaces it, the half-covering green mixes in.
    TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDLow}));
    group->SetTransform(view.TileTransform(), view.camera());
    group->AddEntitiesToRenderer(view.renderer(), nullptr, false);
    // Clears to blue before drawing, so unblended pixels show the raster and blended ones show the
    // mix.
    view.Frame(context.state(), {0, 0, 1, 1});
    const auto inside = view.PixelAt(0.5, 0.5);
    if (c.image == &opaque) {
      CHECK(Near(inside, {255, 0, 0, 255}, 3));
    } else {
      // Green premultiplied to 128 at alpha 128 leaves blue × (1 − 128/255) = 127 of the
      // background. The tolerance of 3 absorbs rounding and JPEG error.
      CHECK(Near(inside, {0, 128, 127, 255}, 3));
    }
    // Outside the tile nothing is drawn, so the background stays exact.
    CHECK(view.PixelAt(-0.1, 0.5) == std::array<uint8_t, 4>{0, 0, 255, 255});
  }
}

TEST_CASE_FIXTURE(RasterFixture, "A raster's first image row lies along the tile's north edge") {
  // Top half red, bottom half blue, opaque.
  std::vector<uint8_t> bytes;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      if (row < 8) {
        // Bytes are B, G, R, A, so this pixel is red and the one below is blue.
        bytes.insert(bytes.end(), {0, 0, 255, 255});
      } else {
        bytes.insert(bytes.end(), {255, 0, 0, 255});
      }
    }
  }
  auto image = platform::Image::withPixels(16, 16, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(bytes), 1.0, true);
  // The framebuffer first: making it binds textures behind the state cache's back.
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(context.state(), TileView::kSize,
                                                        TileView::kSize);
  auto groups = Groups({Raster(*platform::EncodePNG(*image))}, false);
  TileView view(tile, new krvcore::vector::KRVVectorTileRenderBin({passes::kPassIDLow}));
  groups.at(0)->SetTransform(view.TileTransform(), view.camera());
  groups[0]->AddEntitiesToRenderer(view.renderer(), nullptr, false);
  view.Frame(context.state());
  // Rows 0 to 7, the red ones, appear at the view's high y, that is, along the north edge.
  CHECK(view.PixelAt(0.5, 0.8) == std::array<uint8_t, 4>{255, 0, 0, 255});
  CHECK(view.PixelAt(0.5, 0.2) == std::array<uint8_t, 4>{0, 0, 255, 255});
}

TEST_CASE_FIXTURE(RasterFixture, "A raster that does not decode is logged and left out") {
  platform::ScopedLogCapture log;
  // Both rasters share one style and so one bin, which yields one group holding only the raster
  // that decoded.
  auto groups = Groups({Raster(platform::Data::fromString("not an image"), 1, 7),
                        Raster(SolidImage(0, 0, 255, 255, true))},
                       false);
  REQUIRE(groups.size() == 1);
  CHECK(static_cast<GLRasterGroup*>(groups[0].get())->entities().size() == 1);
  // Encoding 7 from the helper appears in the message next to the tile's string.
  CHECK(log.contains("Failed to decode raster " + tile.stringValue() + " (raster.encoding=7)"));
}

TEST_CASE("A raster style's colour matrix recolours the decoded image") {
  // Red and blue swapped, alpha kept.
  const krvcore::model::ColorMatrix swap(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                                         0);
  SUBCASE("an opaque image, packed as RGB 565") {
    auto image = GLRasterGroup::DecodeRasterImage(SolidImage(255, 0, 0, 255, true), swap);
    auto* data = dynamic_cast<krvcore::renderer::ios::CFDataImageData*>(image.get());
    REQUIRE(data != nullptr);
    CHECK(data->type() == GL_UNSIGNED_SHORT_5_6_5);
    // The two bytes are read as a little-endian 16-bit value: red in the top five bits, blue in
    // the low five.
    const uint16_t pixel = static_cast<uint16_t>(data->data()[0] | (data->data()[1] << 8));
    // After the swap, the red field is near 0 and the blue field near 31.
    CHECK((pixel >> 11) <= 1);
    CHECK((pixel & 0x1F) >= 30);
  }
  SUBCASE("a translucent image stays premultiplied") {
    auto image = GLRasterGroup::DecodeRasterImage(SolidImage(255, 0, 0, 128, false), swap);
    auto* data = dynamic_cast<krvcore::renderer::ios::CFDataImageData*>(image.get());
    REQUIRE(data != nullptr);
    REQUIRE(data->IsPremultiplied());
    // Red 255 at alpha 128 was stored premultiplied as 128. After the swap, the red byte is near 0
    // and the blue byte near 128, and alpha is untouched.
    CHECK(data->data()[0] <= 1);
    CHECK(std::abs(data->data()[2] - 128) <= 1);
    CHECK(data->data()[3] == 128);
  }
}

}  // namespace gl_raster_group_cases
