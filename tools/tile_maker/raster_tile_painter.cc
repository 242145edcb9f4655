/*
 * Paints one tile as a PNG with Cairo on a 256 by 256 RGB surface, with each layer drawn over the
 * ones before. Sea fills the whole surface first. Next, each land feature whose box meets the
 * tile's widened bounds is traced and filled. Cities large enough for the zoom are then drawn as
 * discs, and borders are stroked last. The surface is encoded through AppendBytes into a string.
 */
#include "tools/tile_maker/raster_tile_painter.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_geometry.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace tile_maker {
namespace {

// Converts tile units to pixels: 256 / 4096 = 1/16, so the local point (2048, 2048) lands on pixel
// (128, 128).
constexpr double kPixelsPerUnit = kImageTileEdge / kTileExtent;

void SetColor(cairo_t* cr, uint32_t argb) {
  // The colour is packed as 0xAARRGGBB; each byte is scaled into Cairo's 0 to 1 range.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

void Trace(cairo_t* cr, const TileFrame& frame, const std::vector<LngLat>& points, bool close) {
  bool first = true;
  for (const LngLat& p : points) {
    const LocalPoint q = frame.Project(p);
    if (first) cairo_move_to(cr, q.x * kPixelsPerUnit, q.y * kPixelsPerUnit);
    else cairo_line_to(cr, q.x * kPixelsPerUnit, q.y * kPixelsPerUnit);
    first = false;
  }
  // Closing is skipped for an empty point list, where no path was started.
  if (close && !first) cairo_close_path(cr);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string RasterTilePainter::PaintPNG(int zoom, int x, int y) const {
  if (!IsServedTile(zoom, x, y)) return {};
  const TileFrame frame{zoom, x, y};
  double w, s, e, n;
  // The bounds are widened by 0.02 tile edges so that shapes just outside the tile still reach its
  // edges. At zoom 0, west is (0 - 0.02) * 360 - 180 = -187.2.
  frame.Bounds(0.02, &w, &s, &e, &n);

  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageTileEdge, kImageTileEdge);
  cairo_t* cr = cairo_create(surface);
  SetColor(cr, kImageryWaterColor);
  cairo_paint(cr);

  // Land under the even-odd rule, so that holes stay sea.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  SetColor(cr, kImageryLandColor);
  for (size_t i = 0; i < geodata_->land.size(); ++i) {
    if (!geodata_->land_boxes[i].Intersects(w, s, e, n)) continue;
    for (const Ring& ring : geodata_->land[i]) Trace(cr, frame, ring, true);
    // One fill per feature, so all of a feature's rings combine under the even-odd rule.
    cairo_fill(cr);
  }

  SetColor(cr, kImagerySettlementColor);
  const int64_t minimum = VectorTileMaker::MinimumPopulation(zoom);
  for (const City& city : geodata_->cities) {
    // The loop stops at the first city below the zoom's minimum, so no city after it is drawn.
    if (city.population < minimum) break;
    const LocalPoint c = frame.Project({city.lng, city.lat});
    const double r = VectorTileMaker::SettlementRadiusPixels(city.population);
    const double px = c.x * kPixelsPerUnit, py = c.y * kPixelsPerUnit;
    // A disc whose centre lies more than its radius outside the image is skipped.
    if (px < -r || py < -r || px > kImageTileEdge + r || py > kImageTileEdge + r) continue;
    cairo_arc(cr, px, py, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }

  SetColor(cr, kImageryBorderColor);
  cairo_set_line_width(cr, 1);
  for (size_t i = 0; i < geodata_->borders.size(); ++i) {
    if (!geodata_->border_boxes[i].Intersects(w, s, e, n)) continue;
    Trace(cr, frame, geodata_->borders[i], false);
    cairo_stroke(cr);
  }

  cairo_destroy(cr);
  std::string png;
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png_stream(surface, &AppendBytes, &png) != CAIRO_STATUS_SUCCESS) {
    png.clear();
  }
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace tile_maker
