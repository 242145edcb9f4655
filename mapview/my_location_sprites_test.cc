// The my-location sprites cut from the real sprite sheets, as the map draws them over GL: each
// rectangle of the sprite tables comes out as the sheet's own pixels, and the direction pointer
// points along the heading whatever the map's bearing.

#include <doctest/doctest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "labels/sprite_sheet_test_support.h"
#include "mapview/graph_resource_cache.h"
#include "mapview/my_location_entity_provider.h"
#include "mapview/vector_map_view_test_support.h"
#include "platform/foundation/file_util.h"
#include "platform/gl/gl_frame.h"
#include "platform/gl/gl_layer.h"
#include "platform/graphics/image_codec.h"
#include "renderer/gl_context_pool.h"
#include "tests/support/test_paths.h"
#include "vector/sprite_atlas_tables.h"

namespace {

using krvcore::model::Point2D;
using krvcore::vector::KRVSpriteAtlasDescriptor;
using krvcore::vector::KRVSpriteAtlasItem;

const std::string kResources = krv_testing::RepoRoot() + "/resources";

const KRVSpriteAtlasItem& ItemNamed(const KRVSpriteAtlasDescriptor& sheet, const std::string& name) {
  for (uint64_t i = 0; i < sheet.count; ++i) {
    if (name == sheet.items[i].name) return sheet.items[i];
  }
  FAIL("no sprite " << name);
  return sheet.items[0];
}

std::shared_ptr<platform::Image> Sheet(const std::string& image) {
  auto bytes = platform::FileUtil::readRegularFile(kResources + "/" + image + ".png", nullptr,
                                                   platform::FileUtil::kDefaultMaxReadBytes, true);
  REQUIRE(bytes.has_value());
  auto decoded = platform::DecodeImage(*bytes);
  REQUIRE(decoded);
  return decoded;
}

// A 320 x 240 map at 0°, 0°, whose sheet names the given rectangles the my-location dot and
// pointer, and whose my-location provider shows the dot there.
struct SpriteMap : MapViewFixture {
  SpriteMap(const KRVSpriteAtlasDescriptor& sheet, const KRVSpriteAtlasItem& dot,
            const KRVSpriteAtlasItem& pointer)
      : MapViewFixture({0, 0, 320, 240}) {
    items = {{"KRVSpritesBlue_dot_off", dot.image, dot.x, dot.y, dot.width, dot.height},
             {"KRVSpritesDirection_pointer", pointer.image, pointer.x, pointer.y, pointer.width,
              pointer.height},
             {"KRVSpritesGray_dot_old_location", dot.image, dot.x, dot.y, dot.width, dot.height}};
    const KRVSpriteAtlasDescriptor table{sheet.width, sheet.height, items.size(), items.data()};
    {
      krvcore::renderer::GLScopedContextFromPool gl;
      delegate->sharedCache->sprites.push_back(
          KRVGraphResourceCache::makeAtlas(dot.image, table, finder));
    }
    view->addEntityProvider(provider);
    Show();
    Now([&] {
      view->setCameraLatitude(0);
      view->setCameraLongitude(0);
      view->setCameraZoomLevel(14);
    });
    Frames();
  }
  ~SpriteMap() { view->removeEntityProvider(provider); }

  void Frames() {
    for (int i = 0; i < 3; ++i) Frame();
  }
  std::shared_ptr<const platform::GLFrame> Drawn() {
    auto frame = view->drawable()->lastPresentedFrame();
    REQUIRE(frame);
    return frame;
  }

  std::vector<KRVSpriteAtlasItem> items;
  sprite_sheet_test::FolderFinder finder{kResources};
  std::shared_ptr<KRVMyLocationEntityProvider> provider = KRVMyLocationEntityProvider::create();
};

int Channel(uint32_t rgba, int shift) { return static_cast<int>((rgba >> shift) & 0xFF); }

TEST_CASE("Every sprite of the sheets draws the sheet's pixels of its rectangle") {
  const KRVSpriteAtlasDescriptor* sheets[] = {
      &krvcore::vector::kKRVSpritesTextureAtlas_1x,
      &krvcore::vector::kKRVSpritesTextureAtlas_2x,
      &krvcore::vector::kKRVSpritesTextureAtlas_3x,
      &krvcore::vector::kKRVNavSpritesTextureAtlas_2x,
      &krvcore::vector::kKRVNavNightModeSpritesTextureAtlas_3x,
  };
  for (const KRVSpriteAtlasDescriptor* sheet : sheets) {
    const auto image = Sheet(sheet->items[0].image);
    REQUIRE(image->pixelWidth() == static_cast<int>(sheet->width));
    REQUIRE(image->pixelHeight() == static_cast<int>(sheet->height));
    for (uint64_t i = 0; i < sheet->count; ++i) {
      const KRVSpriteAtlasItem& item = sheet->items[i];
      const std::string name = std::string(item.image) + " " + item.name;
      CAPTURE(name);
      SpriteMap map(*sheet, item, item);
      const auto background = map.Drawn();
      map.provider->setEnabled(true);
      map.provider->setLocation(Point2D{0, 0}, kKRVAngleInvalid, 0);
      map.Frames();
      const auto drawn = map.Drawn();
      // The quad's edges lie on whole pixels: an odd size puts the extra pixel to the left and
      // below the centre.
      const int left = drawn->width() / 2 - (item.width + 1) / 2;
      const int top = drawn->height() / 2 - item.height / 2;
      int wrong = 0;
      for (int y = 0; y < item.height; ++y) {
        for (int x = 0; x < item.width; ++x) {
          const uint32_t sheetPixel = image->rgbaAt(item.x + x, item.y + y);
          const uint32_t under = background->rgbaAt(left + x, top + y);
          const uint32_t pixel = drawn->rgbaAt(left + x, top + y);
          const double alpha = Channel(sheetPixel, 0) / 255.0;
          for (int shift : {8, 16, 24}) {
            const double expected =
                Channel(sheetPixel, shift) * alpha + Channel(under, shift) * (1 - alpha);
            if (std::abs(Channel(pixel, shift) - expected) > 3) {
              ++wrong;
              break;
            }
          }
        }
      }
      CHECK(wrong == 0);
    }
  }
}

// The direction from the dot's centre to the centroid of the pixels the pointer changed, in
// degrees clockwise from the top of the screen.
double PointerDirection(const platform::GLFrame& dotOnly, const platform::GLFrame& withPointer) {
  double sx = 0, sy = 0, count = 0;
  const double cx = dotOnly.width() / 2.0, cy = dotOnly.height() / 2.0;
  for (int y = 0; y < dotOnly.height(); ++y) {
    for (int x = 0; x < dotOnly.width(); ++x) {
      const uint32_t a = dotOnly.rgbaAt(x, y), b = withPointer.rgbaAt(x, y);
      int difference = 0;
      for (int shift : {8, 16, 24}) difference += std::abs(Channel(a, shift) - Channel(b, shift));
      if (difference < 24) continue;
      sx += x + 0.5 - cx;
      sy += y + 0.5 - cy;
      ++count;
    }
  }
  REQUIRE(count > 20);
  const double degrees = std::atan2(sx, -sy) * 180 / std::numbers::pi;
  return degrees < 0 ? degrees + 360 : degrees;
}

TEST_CASE("The my-location pointer points along the heading on a turned map") {
  const KRVSpriteAtlasDescriptor& sheet = krvcore::vector::kKRVSpritesTextureAtlas_2x;
  // The blue pointer lies over the dot, whose blue it nearly matches: the grey dot of the same
  // size (so the pointer sits where it always does) lets its pixels stand out.
  SpriteMap map(sheet, ItemNamed(sheet, "KRVSpritesGray_dot_old_location"),
                ItemNamed(sheet, "KRVSpritesDirection_pointer"));
  constexpr double kMapBearing = 30;
  map.Now([&] { map.view->setCameraBearing(kMapBearing); });
  map.provider->setEnabled(true);
  map.provider->setLocation(Point2D{0, 0}, kKRVAngleInvalid, 0);
  map.Frames();
  const auto dotOnly = map.Drawn();
  for (double heading : {0.0, 90.0, 180.0, 270.0}) {
    CAPTURE(heading);
    map.provider->setLocation(Point2D{0, 0}, heading, 0);
    map.Frames();
    const double direction = PointerDirection(*dotOnly, *map.Drawn());
    // On screen the heading turns by the map's bearing the other way.
    const double expected = std::fmod(heading - kMapBearing + 360, 360);
    double off = std::abs(direction - expected);
    off = std::min(off, 360 - off);
    CHECK(off <= 2);
  }
}

}  // namespace
