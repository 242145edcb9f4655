#include "tools/map_server/tile_layer_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"

namespace map_server {

std::string TileLayerTilePNG(int32_t zoom, int32_t x, int32_t y) {
  if (zoom < 0 || zoom > kTileLayerMaxZoom) return {};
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
  context->fillRect({0, 4, 4, edge - 8});
  context->fillRect({edge - 4, 4, 4, edge - 8});
  const std::string name = std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y);
  const platform::TextFont font{"DejaVu Sans", 18, true};
  const platform::Size size = platform::TextDrawing::measure(name, font);
  context->setFillColor({0, 0, 0, 0.9});
  context->drawText(name, font, {(edge - size.width) / 2, (edge - size.height) / 2});
  auto png = platform::EncodePNG(*context->makeImage());
  return png ? png->toString() : std::string();
}

TileLayerServer::TileLayerServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(/tilelayer/(\d{1,2})/(\d{1,8})/(\d{1,8})\.png)",
               [this](const httplib::Request& request, httplib::Response& response) {
                 ++requests_;
                 if (const int fault = faultStatus_.load()) {
                   response.status = fault;
                   return;
                 }
                 const std::string png = TileLayerTilePNG(std::stoi(request.matches[1].str()),
                                                          std::stoi(request.matches[2].str()),
                                                          std::stoi(request.matches[3].str()));
                 if (png.empty()) {
                   response.status = 404;
                   return;
                 }
                 response.set_content(png, "image/png");
               });
}

TileLayerServer::~TileLayerServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TileLayerServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the tile layer server cannot bind to loopback");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

std::string TileLayerServer::urlFor(int64_t zoom, int64_t x, int64_t y) const {
  return "http://127.0.0.1:" + std::to_string(port_) + kTileLayerPathPrefix +
         std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

}  // namespace map_server
