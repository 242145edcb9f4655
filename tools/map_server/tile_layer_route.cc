/*
 * Serves a debugging tile layer from the test server. Each valid z/x/y gets a PNG with a
 * translucent orange veil, a dark blue 4-pixel frame and its own name in the middle. TileLayerURL
 * builds a tile's address on the server's loopback port. install registers a GET route that counts
 * every request, answers faultStatus_ instead when it is nonzero, and otherwise returns 404 for
 * tiles outside the grid.
 */
#include "tools/map_server/tile_layer_route.h"

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"
#include "tools/braid_server/braid_test_server.h"

namespace map_server {

std::string TileLayerTilePNG(int32_t zoom, int32_t x, int32_t y) {
  if (zoom < 0 || zoom > kTileLayerMaxZoom) return {};
  // Built in 64 bits so the shift cannot overflow; at zoom 3, x and y run 0..7.
  const int64_t count = int64_t{1} << zoom;
  if (x < 0 || y < 0 || x >= count || y >= count) return {};
  auto context = platform::BitmapContext::createRGB(kTileLayerTileEdge, kTileLayerTileEdge);
  const double edge = kTileLayerTileEdge;
  // A light veil over the map, a darker frame of 4 pixels, and the name in the middle.
  context->setFillColor({1.0, 0.5, 0.0, 0.25});
  context->fillRect({0, 0, edge, edge});
  context->setFillColor({0.1, 0.1, 0.6, 0.75});
  context->fillRect({0, 0, edge, 4});
  context->fillRect({0, edge - 4, edge, 4});
  // The side strips skip the 4 rows the top and bottom strips already cover, so no corner is
  // painted twice with the translucent colour.
  context->fillRect({0, 4, 4, edge - 8});
  context->fillRect({edge - 4, 4, 4, edge - 8});
  const std::string name = std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y);
  const platform::TextFont font{"DejaVu Sans", 18, true};
  const platform::Size size = platform::TextDrawing::measure(name, font);
  context->setFillColor({0, 0, 0, 0.9});
  // Centred by the measured text size.
  context->drawText(name, font, {(edge - size.width) / 2, (edge - size.height) / 2});
  auto png = platform::EncodePNG(*context->makeImage());
  // A failed encoding yields an empty string, which the route answers with 404.
  return png ? png->toString() : std::string();
}

std::string TileLayerURL(const braid_server::BraidTestServer& server, int64_t zoom, int64_t x,
                         int64_t y) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + kTileLayerPathPrefix +
         std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

void TileLayerRoute::install(braid_server::BraidTestServer& server) {
  // At most two digits of zoom and eight of x and y: the numbers always fit an int32_t.
  server.setGetAnswer(
      R"(/tilelayer/(\d{1,2})/(\d{1,8})/(\d{1,8})\.png)",
      [this](const std::vector<std::string>& captures) -> braid_server::BraidTestServer::GetAnswer {
        ++requests_;
        // A nonzero fault status replaces every answer; the request is still counted first.
        if (const int fault = faultStatus_.load()) return {fault, {}, {}, {}};
        std::string png = TileLayerTilePNG(std::stoi(captures[0]), std::stoi(captures[1]),
                                           std::stoi(captures[2]));
        if (png.empty()) return {404, {}, {}, {}};
        return {200, "image/png", std::move(png), {}};
      });
}

}  // namespace map_server
