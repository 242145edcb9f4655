/*
 * Paints the test panoramas' equirectangular picture with cairo and hands it out either as raw
 * pixels or as JPEG tiles. PaintPicture draws the sky, the ground, the horizon band and the
 * lettered marks into whatever user-space rectangle the caller has set up. PanoramaPictureRGB
 * paints onto a surface of exactly the asked size and copies the pixels out. PanoramaTileJPEG
 * scales and translates the context so that only one tile's part of a larger picture lands on its
 * surface. Both place the marks from the panorama's vehicle yaw, so a tile and the whole picture
 * show each mark at the same place.
 */
#include "tools/map_server/panorama_picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace map_server {
namespace {

// The tile grid step in picture pixels: zoom z's picture is 512 << z wide, and tile (x, y) covers
// 512 by 512 of it whatever tileSize is asked.
constexpr int kServedTileEdge = 512;

void SetSource(cairo_t* cr, uint32_t rgb) {
  // Splits 0xRRGGBB into three channels scaled to cairo's 0..1 range, e.g. 0x80c0f0 gives about
  // 0.50, 0.75, 0.94.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                       (rgb & 0xff) / 255.0);
}

// Paints the picture over (0, 0, width, height) of the context's user space.
void PaintPicture(cairo_t* cr, double width, double height, double vehicleYawDegrees) {
  // The picture spans 360 degrees of yaw across and 180 of elevation down, so these turn degrees
  // into user-space units; at 2048 by 1024 both are about 5.689.
  const double perDegreeX = width / 360.0;
  const double perDegreeY = height / 180.0;
  SetSource(cr, kPanoramaSkyRGB);
  cairo_rectangle(cr, 0, 0, width, height / 2);
  cairo_fill(cr);
  SetSource(cr, kPanoramaGroundRGB);
  cairo_rectangle(cr, 0, height / 2, width, height / 2);
  cairo_fill(cr);
  // The band is centred on the horizon at height / 2; at height 1024 it runs from 512 - 12 * 5.689
  // = 443.7 to 580.3.
  const double bandTop = height / 2 - kPanoramaMarkHalfHeightDegrees * perDegreeY;
  const double bandHeight = 2 * kPanoramaMarkHalfHeightDegrees * perDegreeY;
  SetSource(cr, kPanoramaBandRGB);
  cairo_rectangle(cr, 0, bandTop, width, bandHeight);
  cairo_fill(cr);

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // The letters scale with the picture: 10 degrees of elevation tall.
  cairo_set_font_size(cr, 10 * perDegreeY);
  for (int mark = 0; mark < kPanoramaMarkCount; ++mark) {
    const double heading = 360.0 * mark / kPanoramaMarkCount;
    // Image yaw of the heading, in degrees from the left edge.
    const double yaw = std::fmod(heading - vehicleYawDegrees + 180.0 + 720.0, 360.0);
    // For heading 120 and vehicle yaw 90, yaw = fmod(930, 360) = 210, and at width 2048 the mark's
    // left edge is (210 - 10) * 5.689 = 1137.8; the added 720 keeps fmod's argument from going
    // negative for ordinary yaws.
    const double left = (yaw - kPanoramaMarkHalfWidthDegrees) * perDegreeX;
    // A one-character C string: 'A' for mark 0, 'B' for mark 1, and so on.
    const char letter[2] = {static_cast<char>('A' + mark), 0};
    cairo_text_extents_t extents;
    // Measured once per letter, then used to centre the letter on the mark's yaw in each of the
    // three copies.
    cairo_text_extents(cr, letter, &extents);
    // Drawn once more a picture's width away on either side, so that marks on the seam wrap.
    for (double shift : {-width, 0.0, width}) {
      // Set again on each pass because the text below switches the source to black.
      SetSource(cr, PanoramaMarkRGB(mark));
      cairo_rectangle(cr, left + shift, bandTop, 2 * kPanoramaMarkHalfWidthDegrees * perDegreeX,
                      bandHeight);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      // Subtracting x_bearing centres the ink rather than the glyph origin; the baseline sits 3
      // degrees above the band so the letter stays clear of the mark.
      cairo_move_to(cr, yaw * perDegreeX + shift - extents.width / 2 - extents.x_bearing,
                    bandTop - 3 * perDegreeY);
      cairo_show_text(cr, letter);
    }
  }
}

double VehicleYawDegrees(const braid_server::TestPanorama& panorama) {
  // Millionths of a degree to degrees: 90000000 becomes 90.0.
  return panorama.panoYawDegreeE6 * 1e-6;
}

}  // namespace

uint32_t PanoramaMarkRGB(int mark) {
  static constexpr uint32_t kColors[kPanoramaMarkCount] = {
      0xff0000, 0x00c000, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff,
      0xff8000, 0x8000ff, 0x006000, 0x800000, 0x000080, 0x804000};
  // The double modulo maps any int, negative ones too, into 0..11: mark -1 gives ((-1 % 12) + 12)
  // % 12 = 11.
  return kColors[((mark % kPanoramaMarkCount) + kPanoramaMarkCount) % kPanoramaMarkCount];
}

std::vector<uint32_t> PanoramaPictureRGB(const braid_server::TestPanorama& panorama, int width,
                                         int height) {
  // RGB24 keeps each pixel in a 32-bit word whose top byte is unused, which is why the copy below
  // masks with 0xffffff.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  PaintPicture(cr, width, height, VehicleYawDegrees(panorama));
  cairo_destroy(cr);
  // Cairo requires a flush before the raw data is read, so that all drawing has reached memory.
  cairo_surface_flush(surface);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows may be padded past width * 4 bytes, so each row starts at row * stride.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < height; ++row) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
    for (int column = 0; column < width; ++column) {
      pixels[static_cast<size_t>(row) * width + column] = src[column] & 0xffffff;
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

std::string PanoramaTileJPEG(const braid_server::TestPanorama& panorama, int32_t zoom, int32_t x,
                             int32_t y, int32_t tileSize) {
  // Keeps the surface size in 1..2048: a tileSize of 0 is served as 1 pixel, 4096 as 2048.
  tileSize = std::clamp(tileSize, 1, 2048);
  // A zoom past the panorama's maximum gets the maximum's picture and a negative zoom gets zoom 0;
  // zoom 2 gives a 2048 by 1024 picture.
  zoom = std::clamp(zoom, 0, panorama.maxZoomLevel);
  const double width = static_cast<double>(kServedTileEdge << zoom);
  const double height = width / 2;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, tileSize, tileSize);
  cairo_t* cr = cairo_create(surface);
  // Black first, so any part of the tile beyond the picture, such as the lower half at zoom 0,
  // stays black.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  // Scale, then translate in scaled units: picture point (x * 512, y * 512) lands at the surface
  // origin and 512 units span tileSize pixels, so tile (2, 0) at zoom 2 and size 256 shows columns
  // 1024..1536 at half size.
  cairo_scale(cr, static_cast<double>(tileSize) / kServedTileEdge,
              static_cast<double>(tileSize) / kServedTileEdge);
  cairo_translate(cr, -static_cast<double>(x) * kServedTileEdge,
                  -static_cast<double>(y) * kServedTileEdge);
  // The clip keeps the wrap copies drawn a width to either side from spilling beyond the picture's
  // edges.
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  PaintPicture(cr, width, height, VehicleYawDegrees(panorama));
  cairo_destroy(cr);
  // Encoded after the context is destroyed; the surface itself lives until the JPEG is made.
  std::string jpeg = braid_server::EncodeJpeg(surface);
  cairo_surface_destroy(surface);
  return jpeg;
}

}  // namespace map_server
