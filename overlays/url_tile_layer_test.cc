/*
 * Tests the URL tile layer against a local test server and scratch files. Status 200 must yield
 * the served pixels, 404 the no-tile image, 500 null, and a missing URL the no-tile image without
 * any request. Further cases cover file URLs, non-image bodies, refused plain http, redirects that
 * point at files, and the byte and edge limits on bodies. Answers arrive on the main queue, so
 * each fetch pumps the main run loop until its receiver is called.
 */
#include "overlays/url_tile_layer.h"

#include <doctest/doctest.h>

#include <map>
#include <mutex>
#include <tuple>

#include "overlays/png_test_support.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/image_codec.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/tile_layer_route.h"

namespace {

// Keeps the answer; the fetch completes on the main queue, which the test pumps.
class Answer : public KRVTileReceiver {
 public:
  // Stores the answer under the mutex, since the wait reads it from the run loop's predicate.
  void receiveTileWithX(uint32_t, uint32_t, uint32_t,
                        std::shared_ptr<platform::Image> image) override {
    std::lock_guard lock(mutex);
    this->image = std::move(image);
    answered = true;
  }
  std::shared_ptr<platform::Image> Wait() {
    // Runs the main run loop until an answer arrives, giving up after 20 and failing the test.
    REQUIRE(platform::RunLoop::main()->runUntil(
        [&] {
          std::lock_guard lock(mutex);
          return answered;
        },
        20));
    std::lock_guard lock(mutex);
    return image;
  }
  std::mutex mutex;
  bool answered = false;
  std::shared_ptr<platform::Image> image;
};

std::shared_ptr<platform::Image> Fetch(KRVURLTileLayer& layer, uint32_t x, uint32_t y,
                                       uint32_t zoom) {
  auto answer = std::make_shared<Answer>();
  layer.requestTileForX(x, y, zoom, answer);
  return answer->Wait();
}

// Each of the four 8-bit channels may differ by at most the tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16, 24}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST_CASE("A URL tile layer fetches its tiles from the map server") {
  map_server::TileLayerRoute route;
  braid_server::BraidTestServer server;
  route.install(server);
  server.start();
  auto layer = KRVURLTileLayer::tileLayerWithURLConstructor(
      [&](uint32_t x, uint32_t y, uint32_t zoom) -> std::optional<platform::URL> {
        // Zooms above 20 have no URL, which the last subcase uses.
        if (zoom > 20) return std::nullopt;
        return platform::URL::fromString(map_server::TileLayerURL(server, zoom, x, y));
      });
  REQUIRE(layer);
  CHECK_FALSE(KRVURLTileLayer::tileLayerWithURLConstructor(nullptr));

  SUBCASE("200: the served pixels") {
    auto image = Fetch(*layer, 1, 2, 3);
    REQUIRE(image);
    REQUIRE(image != kKRVTileLayerNoTile);
    int width = 0;
    // A separate libpng decode of the served PNG is the reference the layer's pixels are compared
    // with.
    const auto expected = overlay_testing::DecodeWithLibpng(map_server::TileLayerTilePNG(3, 1, 2), &width);
    REQUIRE(width == image->pixelWidth());
    REQUIRE(expected.size() == static_cast<size_t>(image->pixelWidth() * image->pixelHeight()));
    size_t far = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
      for (int x = 0; x < width; ++x) {
        // Premultiplied storage rounds the colour of translucent pixels.
        if (!Near(image->rgbaAt(x, y), expected[static_cast<size_t>(y * width + x)], 2)) ++far;
      }
    }
    CHECK(far == 0);
  }
  // The route answers this column with 404, which the layer turns into the shared no-tile image.
  SUBCASE("404: no tile here") { CHECK(Fetch(*layer, 8, 0, 3) == kKRVTileLayerNoTile); }
  SUBCASE("500: no tile now") {
    route.setFaultStatus(500);
    // A server fault is not a 404, so the answer is null ("not now").
    CHECK(Fetch(*layer, 0, 0, 1) == nullptr);
  }
  SUBCASE("no URL: no tile here, without a fetch") {
    const size_t before = route.requestCount();
    // Zoom 21 gets no URL from the constructor, so the route sees no new request.
    CHECK(Fetch(*layer, 0, 0, 21) == kKRVTileLayerNoTile);
    CHECK(route.requestCount() == before);
  }
}

TEST_CASE("URL tile layer schemes and bodies") {
  platform::testing::ScratchRoot root;
  const std::string png = map_server::TileLayerTilePNG(0, 0, 0);
  const std::string good = root.path() + "/good.png";
  const std::string bad = root.path() + "/bad.png";
  platform::testing::WriteTextFile(good, png);
  platform::testing::WriteTextFile(bad, "not an image");
  // A server that sends the layer on to the good file: a redirect never reaches a file.
  braid_server::BraidTestServer server;
  server.setGetAnswer("/to-file", [&](const std::vector<std::string>&) {
    return braid_server::BraidTestServer::GetAnswer{
        302, {}, {}, {{"Location", platform::URL::fileURLWithPath(good).absoluteString()}}};
  });
  server.start();
  // at() throws for any other key, so only these four tiles can be asked for.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> urls = {
      {{0, 0, 0}, platform::URL::fileURLWithPath(good).absoluteString()},
      {{1, 0, 0}, platform::URL::fileURLWithPath(bad).absoluteString()},
      // Plain http reaches loopback hosts only.
      {{2, 0, 0}, "http://192.0.2.1/tile.png"},
      {{3, 0, 0}, "http://127.0.0.1:" + std::to_string(server.port()) + "/to-file"},
  };
  auto layer = KRVURLTileLayer::tileLayerWithURLConstructor(
      [&](uint32_t x, uint32_t y, uint32_t zoom) {
        return platform::URL::fromString(urls.at({x, y, zoom}));
      });
  // A file URL returned by the constructor is read directly.
  auto image = Fetch(*layer, 0, 0, 0);
  REQUIRE(image);
  CHECK(image->pixelWidth() == 256);
  // The file exists but does not decode, so the answer is null.
  CHECK(Fetch(*layer, 1, 0, 0) == nullptr);
  // Plain http to a non-loopback host is refused, so the answer is null.
  CHECK(Fetch(*layer, 2, 0, 0) == nullptr);
  // The loopback request is allowed, but its redirect to a file is not followed.
  CHECK(Fetch(*layer, 3, 0, 0) == nullptr);

  // Bodies over the tile limits are not decoded: past the byte cap (whatever they hold), or
  // wider than the pixel cap.
  CHECK(KRVURLTileLayer::TileImageFromData(platform::Data()) == nullptr);
  std::string padded = png;
  padded.resize(KRVURLTileLayer::kMaxTileBytes + 1);
  // One byte past the cap is rejected whatever it holds; at exactly the cap the padded PNG still
  // decodes.
  CHECK(KRVURLTileLayer::TileImageFromData(platform::Data(padded.data(), padded.size())) == nullptr);
  padded.resize(KRVURLTileLayer::kMaxTileBytes);
  CHECK(KRVURLTileLayer::TileImageFromData(platform::Data(padded.data(), padded.size())) != nullptr);
  auto big = platform::Image::withPixels(4097, 1, platform::PixelFormat::Gray8,
                                         std::vector<uint8_t>(4097));
  // 4097 pixels in all is under the area cap, but the width exceeds 4096.
  CHECK(KRVURLTileLayer::TileImageFromData(*platform::EncodePNG(*big)) == nullptr);
  auto fits = platform::Image::withPixels(4096, 1, platform::PixelFormat::Gray8,
                                          std::vector<uint8_t>(4096));
  CHECK(KRVURLTileLayer::TileImageFromData(*platform::EncodePNG(*fits)) != nullptr);
}
