#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "overlays/tile_layer.h"
#include "platform/foundation/data.h"
#include "platform/foundation/url.h"

class KRVx_QXBSessionFetcherService;

// A tile layer that fetches each tile from the URL its constructor gives for (x, y, zoom), with a
// fetcher service of its own. A URL may be https, a file (only as the constructor returned it:
// redirects go to http or https only) or plain http to a loopback host; a remote plain http URL
// fails like any other fetch. HTTP 404 means no tile; other failures and bodies that are not an
// image within the tile limits mean no tile now.
class KRVURLTileLayer final : public KRVTileLayer {
  struct Passkey {};

 public:
  using URLConstructor = std::function<std::optional<platform::URL>(uint32_t x, uint32_t y,
                                                                     uint32_t zoom)>;
  // Tiles beyond these limits are not decoded.
  static constexpr size_t kMaxTileEdgePixels = 4096;
  static constexpr size_t kMaxTileBytes = size_t{16} << 20;

  // Null for an empty constructor.
  static std::shared_ptr<KRVURLTileLayer> tileLayerWithURLConstructor(URLConstructor constructor);
  KRVURLTileLayer(Passkey, URLConstructor constructor);

  std::string userAgent() const;
  void setUserAgent(std::string userAgent);
  const std::shared_ptr<KRVx_QXBSessionFetcherService>& fetcherService() const {
    return fetcherService_;
  }

  void requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                       const std::shared_ptr<KRVTileReceiver>& receiver) override;

  // The image of a fetched body, or null when it is not an image within the limits.
  static std::shared_ptr<platform::Image> TileImageFromData(const platform::Data& data);

 private:
  const URLConstructor urlConstructor_;
  const std::shared_ptr<KRVx_QXBSessionFetcherService> fetcherService_;
};
