/*
 * Implements a tile layer that fetches each tile from a URL. The URL constructor is asked for the
 * tile's URL; with none, the receiver is told at once that there is no tile. Otherwise a fetcher
 * from the layer's own service runs, and its completion turns an HTTP 404 into "no tile", a body
 * into a size-checked decoded image, and any other failure into null. The service is set up once,
 * in the constructor, to allow plain http, file URLs and localhost requests.
 */
#include "overlays/url_tile_layer.h"

#include <cstdio>

#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/graphics/image_codec.h"

std::shared_ptr<KRVURLTileLayer> KRVURLTileLayer::tileLayerWithURLConstructor(
    URLConstructor constructor) {
  // An empty constructor could never name a tile, so no layer is made.
  if (!constructor) return nullptr;
  return std::make_shared<KRVURLTileLayer>(Passkey{}, std::move(constructor));
}

KRVURLTileLayer::KRVURLTileLayer(Passkey, URLConstructor constructor)
    : urlConstructor_(std::move(constructor)),
      fetcherService_(KRVx_QXBSessionFetcherService::create()) {
  fetcherService_->setAllowedInsecureSchemes({"http", "file"});
  fetcherService_->setAllowLocalhostRequest(true);
  // Files only as the constructor named them: the session never follows a redirect to one.
  fetcherService_->setConfigurationBlock(
      [](KRVx_QXBSessionFetcher&, platform::URLSessionConfiguration& configuration) {
        configuration.allowsFileURLs = true;
      });
}

std::string KRVURLTileLayer::userAgent() const { return fetcherService_->userAgent(); }

void KRVURLTileLayer::setUserAgent(std::string userAgent) {
  fetcherService_->setUserAgent(std::move(userAgent));
}

std::shared_ptr<platform::Image> KRVURLTileLayer::TileImageFromData(const platform::Data& data) {
  // Sizes are checked before decoding: empty or oversized bodies never reach the decoder.
  if (data.size() == 0 || data.size() > kMaxTileBytes) return nullptr;
  // The decoder is given a pixel-count cap of 4096 * 4096, yet a 4097 x 1 image still fits under
  // it, hence the separate check of each edge.
  auto image = platform::DecodeImage(data, nullptr, kMaxTileEdgePixels * kMaxTileEdgePixels);
  if (!image || static_cast<size_t>(image->pixelWidth()) > kMaxTileEdgePixels ||
      static_cast<size_t>(image->pixelHeight()) > kMaxTileEdgePixels) {
    return nullptr;
  }
  return image;
}

void KRVURLTileLayer::requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                                      const std::shared_ptr<KRVTileReceiver>& receiver) {
  const std::optional<platform::URL> url = urlConstructor_(x, y, zoom);
  // No URL means no tile at these coordinates, answered at once without a fetch.
  if (!url) {
    receiver->receiveTileWithX(x, y, zoom, kKRVTileLayerNoTile);
    return;
  }
  auto fetcher = fetcherService_->fetcherWithURL(*url);
  char comment[96];
  // At most 20 + 10 + 1 + 10 + 2 + 10 = 53 characters even for the largest coordinates, well
  // inside the buffer.
  std::snprintf(comment, sizeof comment, "KRVURLTileProvider (%u,%u) %u", x, y, zoom);
  fetcher->setComment(comment);
  fetcher->beginFetchWithCompletionHandler(
      [receiver, x, y, zoom](std::optional<platform::Data> data,
                             std::optional<platform::Error> error) {
        std::shared_ptr<platform::Image> image;
        if (error) {
          // Only a 404 status means "no tile here"; other errors leave image null, meaning "not
          // now".
          if (error->domain == KRVx_kQXBSessionFetcherStatusDomain && error->code == 404) {
            image = kKRVTileLayerNoTile;
          }
        } else if (data) {
          // A completion with neither error nor data also answers null.
          image = TileImageFromData(*data);
        }
        receiver->receiveTileWithX(x, y, zoom, std::move(image));
      });
}
