/*
 * Checks the painter by decoding its PNG with Cairo and reading single pixels. ReadBytes feeds the
 * bytes to Cairo's stream reader, and PixelAt returns one pixel's RGB. The test case compares a
 * land point, a city point and a sea point of the island against the imagery colours, then checks
 * that a coordinate outside the grid paints nothing.
 */
#include "tools/tile_maker/raster_tile_painter.h"

#include <cairo.h>
#include <doctest/doctest.h>

#include <cstring>

#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_geometry.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace tile_maker {
namespace {

struct Reader {
  const std::string* bytes;
  size_t offset = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<Reader*>(closure);
  // A read past the end of the bytes reports an error instead of copying.
  if (reader->offset + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// The RGB of a pixel of the PNG, decoded by Cairo's own reader.
uint32_t PixelAt(const std::string& png, int x, int y) {
  Reader reader{&png};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &reader);
  REQUIRE(cairo_surface_status(image) == CAIRO_STATUS_SUCCESS);
  REQUIRE(cairo_image_surface_get_width(image) == kImageTileEdge);
  REQUIRE(cairo_image_surface_get_height(image) == kImageTileEdge);
  const unsigned char* row =
      cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  uint32_t pixel;
  // Cairo stores each pixel as a native 32-bit word, 0xAARRGGBB, so copying four bytes yields that
  // value; the mask drops the top byte.
  std::memcpy(&pixel, row + x * 4, 4);
  cairo_surface_destroy(image);
  return pixel & 0xFFFFFF;
}

TEST_CASE("Imagery shows land, settlements and sea where the geodata has them") {
  RasterTilePainter painter(Island());
  const std::string png = painter.PaintPNG(0, 0, 0);
  REQUIRE(png.size() > 8);
  // A PNG file starts with one byte followed by the letters PNG.
  CHECK(png.compare(1, 3, "PNG") == 0);

  const TileFrame frame{0, 0, 0};
  auto pixel = [&](double lng, double lat) {
    const LocalPoint p = frame.Project({lng, lat});
    // Local units become pixels by dividing by 16, since 4096 / 256 = 16.
    return PixelAt(png, int(p.x / 16), int(p.y / 16));
  };
  CHECK(pixel(-5, -5) == (kImageryLandColor & 0xFFFFFF));
  CHECK(pixel(5, 5) == (kImagerySettlementColor & 0xFFFFFF));  // the city
  CHECK(pixel(-60, 30) == (kImageryWaterColor & 0xFFFFFF));
  CHECK(painter.PaintPNG(1, 2, 0).empty());
}

}  // namespace
}  // namespace tile_maker
