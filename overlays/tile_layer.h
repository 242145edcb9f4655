#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/graphics/image.h"

class KRVGLImageTileProvider;
class KRVGLTileProvider;
class KRVMapView;

// Where an application tile layer hands its answer: an image, kKRVTileLayerNoTile (there is no
// tile here) or null (no tile now; it may be asked for again later). Any thread.
class KRVTileReceiver {
 public:
  virtual ~KRVTileReceiver() = default;
  virtual void receiveTileWithX(uint32_t x, uint32_t y, uint32_t zoom,
                                std::shared_ptr<platform::Image> image) = 0;
};

// What serves a tile layer and can forget the tiles it received.
class KRVTileInvalidator {
 public:
  virtual ~KRVTileInvalidator() = default;
  virtual void invalidateReceivedTiles() = 0;
};

// The one empty image that answers "no tile at these coordinates"; compared by identity.
extern const std::shared_ptr<platform::Image> kKRVTileLayerNoTile;

// Usage events of the tile layers.
inline constexpr char kKRVSDKEventTileOverlayVisibility[] = "tv";
inline constexpr char kKRVSDKEventTileOverlayFade[] = "tf";
inline constexpr char kKRVSDKEventTileOverlayClearCache[] = "tc";

// The application's own raster tiles over the map. An application derives from it (or uses
// KRVURLTileLayer or KRVSyncTileLayer) and answers requestTileForX by handing an image to the
// receiver. While on a map a layer is drawn by an overlay image tile provider over a custom tile
// service that the map builds for it. Made with std::make_shared; the properties are main thread
// only ("KRVThreadException" elsewhere), clearTileCache any thread.
class KRVTileLayer : public std::enable_shared_from_this<KRVTileLayer> {
 public:
  // The edge length tiles are drawn at, in points, unless set.
  static constexpr int64_t kDefaultTileSize = 256;

  virtual ~KRVTileLayer() = default;
  KRVTileLayer(const KRVTileLayer&) = delete;
  KRVTileLayer& operator=(const KRVTileLayer&) = delete;

  // Any thread; may answer at once or later, on any thread.
  virtual void requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                               const std::shared_ptr<KRVTileReceiver>& receiver) = 0;

  std::shared_ptr<KRVMapView> map() const { return map_.lock(); }
  // The old map hears of it with the layer already off it, then the new one.
  void setMap(const std::shared_ptr<KRVMapView>& map);
  int32_t zIndex() const { return zIndex_; }
  // A change builds the layer's provider anew.
  void setZIndex(int32_t zIndex);
  int64_t tileSize() const { return tileSize_; }
  void setTileSize(int64_t tileSize);
  float opacity() const { return opacity_; }
  void setOpacity(float opacity);
  bool fadeIn() const { return fadeIn_; }
  void setFadeIn(bool fadeIn);
  // Empties the serving service's memory cache, so every tile is asked for again. Any thread.
  void clearTileCache();

  std::shared_ptr<KRVGLImageTileProvider> tileProvider() const { return tileProvider_.lock(); }
  // Takes only an image tile provider (anything else is ignored), weakly, and pushes the opacity
  // and fade-in into it.
  void setTileProvider(const std::shared_ptr<KRVGLTileProvider>& provider);
  std::shared_ptr<KRVTileInvalidator> tileInvalidator() const;
  void setTileInvalidator(const std::shared_ptr<KRVTileInvalidator>& invalidator);

 protected:
  KRVTileLayer() = default;

 private:
  void rebindMap();

  std::weak_ptr<KRVMapView> map_;
  int32_t zIndex_ = 0;
  int64_t tileSize_ = kDefaultTileSize;
  float opacity_ = 1.0f;
  bool fadeIn_ = true;
  std::weak_ptr<KRVGLImageTileProvider> tileProvider_;
  // Set by the service on its queues, read from any thread.
  mutable std::mutex invalidatorMutex_;
  std::weak_ptr<KRVTileInvalidator> tileInvalidator_;
};

// A layer whose tiles are computed synchronously: tileForX runs on a global queue, never on the
// thread that asked.
class KRVSyncTileLayer : public KRVTileLayer {
 public:
  // The tile, kKRVTileLayerNoTile, or null for "not now".
  virtual std::shared_ptr<platform::Image> tileForX(uint32_t x, uint32_t y, uint32_t zoom) = 0;
  void requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                       const std::shared_ptr<KRVTileReceiver>& receiver) override;

 protected:
  KRVSyncTileLayer() = default;
};
