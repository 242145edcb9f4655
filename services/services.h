#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/krv_lru_cache.h"
#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "services/braid_client_state.h"
#include "services/braid_connection_class.h"
#include "services/graph_tile_layer.h"
#include "services/krv_version.h"

namespace platform {
class Bundle;
class DispatchQueue;
class Image;
}  // namespace platform
class KRVAPIClientParameters;
class KRVAsyncInitServices;
class KRVBRAIDConnection;
class KRVBRAIDUserEventLog;
class KRVDisplayLink;
class KRVLocationFix;
class KRVMapsSkylogClient;
class KRVNetworkMonitor;
class KRVServerResourceManager;
class KRVSystemClock;
class KRVTileRequestCoordinator;
class QXBFetcherAuthorizationProtocol;

// The render resources every map of the process shares (GL states, textures, sprite sheets).
// Drawing sits beside the services, so the graph keeps the cache without looking inside; the
// map views register the maker that builds it.
class KRVRenderResourceCache {
 public:
  virtual ~KRVRenderResourceCache() = default;
};
using KRVRenderResourceCacheMaker = std::function<std::shared_ptr<KRVRenderResourceCache>()>;

// Hears when the server hands out a new pseudonymous cookie (set at class level).
class KRVServicesBrindleMonitor {
 public:
  virtual ~KRVServicesBrindleMonitor() = default;
  virtual void brindleCookieChanged(const std::optional<std::string>& cookie) = 0;
};

// The service graph of the process: it owns the connection to the map servers and the
// long-lived services built on it. Map views, geocoders and a start-up object the application
// keeps hold it; the class holds it only weakly, so it goes with its last holder and is built
// again on the next use. Everything but addAPIEvent, addAPIEventSkylog and the raw request
// belongs to the main thread.
class KRVServices : public KRVBRAIDClientStateBrindleMonitor,
                    public std::enable_shared_from_this<KRVServices> {
  struct Passkey {};

 public:
  using RawHandler =
      std::function<void(std::optional<platform::Data> data, std::optional<platform::Error>)>;
  using CoordToPanoIDCache = KRVLRUCache<std::string, std::string>;

  static constexpr const char kCoreLastVersionKey[] = "com.orvane.Maps.KRVCoreLastVersion";
  static constexpr const char kSDKLastVersionKey[] = "com.orvane.Maps.KRVSDKLastVersion";
  static constexpr const char kMapsBundleName[] = "OrvaneMaps.bundle";
  static constexpr const char kMapsBundleIdentifier[] = "com.orvane.OrvaneMaps";
  static constexpr const char kDefaultServerURL[] = "https://maps.orvane.com/vqd/mmap";
  static constexpr double kAPIEventFlushDelaySeconds = 2.0;
  static constexpr int32_t kAPIEventUserEventType = 113;

  // Class level (main thread; "KRVThreadException" elsewhere).
  static std::shared_ptr<KRVAsyncInitServices> sharedServices();
  static std::shared_ptr<KRVServices> sharedServicesSync();
  static std::shared_ptr<KRVServices> sharedServicesIfActive();
  // Forgets the live graph, the live start-up object and the test settings below.
  static void resetForTest();
  // Signs the connection's requests from the next graph on, and at once on a live graph (which
  // counts it as the API event "moauth", 2300).
  static void provideAuthorizationProvider(
      std::shared_ptr<QXBFetcherAuthorizationProtocol> provider);
  static void setBrindleCookie(std::optional<std::string> cookie);
  static void setBrindleMonitor(std::weak_ptr<KRVServicesBrindleMonitor> monitor);
  static void setAllowsCellularTileDownloads(bool allowed);
  static bool allowsCellularTileDownloads();
  static std::string SDKVersion();
  // The SDK's resource bundle, looked up once; raises "KRVServicesException" when it is missing.
  static std::shared_ptr<platform::Bundle> mapsBundle();
  // The open-source licence texts of the maps bundle.
  static std::optional<std::string> openSourceLicenseInfo();
  // An image of the maps bundle; null when it has none of that name.
  static std::shared_ptr<platform::Image> imageNamed(std::string_view name);
  // For tests: the endpoint the graph starts with (null: the default), and whether a server
  // URL override may be plain HTTP to 127.0.0.1. Production builds never set either.
  static void setDefaultServerURLForTesting(std::optional<platform::URL> url);
  static void setAllowsLoopbackServerURLOverrideForTesting(bool allowed);
  // Registers what makes the shared render resource cache (any thread; kept by resetForTest).
  static void setResourceCacheMaker(KRVRenderResourceCacheMaker maker);
  // Registers what makes the graph's tile layer (any thread; kept by resetForTest). A graph
  // built before it was registered makes its tile layer on first demand.
  static void setTileLayerMaker(KRVGraphTileLayerMaker maker);
  // Replaces the calls the graph builds its connection, user agent and fetcher service with,
  // from the next graph on; nothing restores the standard ones. Main thread.
  static void setOverrideConnectionClass(std::optional<KRVBRAIDConnectionClass> connectionClass);
  // Tile requests that may reach the network open at once, across the process.
  static constexpr uint64_t kTileRequestMax = 16;

  // Opening the maps application or the web at a camera (through openMapsWithParameters).
  // Answers whether the opener could be started.
  static bool openMapsAt(double latitude, double longitude, double zoom);
  // The URL openMapsAt hands to the opener, or null for an invalid target.
  static std::optional<std::string> mapsURLAt(double latitude, double longitude, double zoom);
  // Opens the maps application with the parameters ("?center=…") when the desktop has one for
  // its scheme, else the browser application with the web fallback (a host and path without
  // scheme), else the fallback over https. Each URL goes to the platform's opener as one
  // argument; a URL that does not parse is not opened. Answers whether an opener was started.
  static bool openMapsWithParameters(const std::string& parameters, const std::string& webFallback);
  // The schemes of the maps application and of the browser application.
  static constexpr char kMapsAppScheme[] = "orvanemaps://";
  static constexpr char kBrowserAppScheme[] = "orvanebrowser://";

  // The calls this graph's connection was built with (the override, else the standard ones).
  const KRVBRAIDConnectionClass& connectionClass() const { return connectionClass_; }

  // Built by the start-up object on the main thread.
  KRVServices(Passkey, std::shared_ptr<KRVDisplayLink> displayLink,
              std::shared_ptr<KRVRenderResourceCache> resourceCache);
  ~KRVServices() override;
  KRVServices(const KRVServices&) = delete;
  KRVServices& operator=(const KRVServices&) = delete;

  // Counts one use of the public interface; events of one code or number within 2 s of the
  // first become one entry. Any thread.
  void addAPIEvent(const std::string& code);
  void addAPIEventSkylog(int32_t number);
  // One request of a caller outside the SDK's own services: the data goes with its length in
  // front, the reply's payload comes back on the handler queue. Id 0 is refused.
  void sendRequestWithID(int32_t requestID, const platform::Data& data,
                         std::shared_ptr<platform::DispatchQueue> handlerQueue, RawHandler handler);
  // Overrides the server URL through the client parameters (an empty text restores the default).
  void updateServerURLString(const std::string& URLString);
  std::optional<std::string> brindleCookie() const;
  void checkReadyForOffline();
  // Deletes the tile caches of the registry.
  void clearOnDiskCache();
  // Makes the shared render resource cache when the graph started without one; raises
  // "KRVBackgroundAppException" while the application is in the background.
  std::shared_ptr<KRVRenderResourceCache> ensureResourceCache();

  const std::shared_ptr<KRVBRAIDConnection>& connection() const { return connection_; }
  const std::shared_ptr<KRVAPIClientParameters>& clientParameters() const {
    return clientParameters_;
  }
  const std::shared_ptr<KRVNetworkMonitor>& networkMonitor() const { return networkMonitor_; }
  const std::shared_ptr<KRVLocationFix>& locationFix() const { return locationFix_; }
  const std::shared_ptr<KRVBRAIDUserEventLog>& eventLog() const { return eventLog_; }
  const std::shared_ptr<KRVMapsSkylogClient>& skylogClient() const { return skylogClient_; }
  const std::shared_ptr<KRVServerResourceManager>& resourceManager() const {
    return resourceManager_;
  }
  const std::shared_ptr<KRVDisplayLink>& displayLink() const { return displayLink_; }
  const std::shared_ptr<KRVRenderResourceCache>& resourceCache() const { return resourceCache_; }
  const std::shared_ptr<KRVSystemClock>& clock() const { return clock_; }
  const std::shared_ptr<CoordToPanoIDCache>& coordToPanoIDCache() const {
    return coordToPanoIDCache_;
  }
  const std::optional<KRVVersion>& priorCoreVersion() const { return priorCoreVersion_; }
  const std::shared_ptr<KRVTileRequestCoordinator>& tileRequestCoordinator() const {
    return tileRequestCoordinator_;
  }
  // The tile services, the style table service and the cache stores; null while no tile layer
  // maker is registered. Main thread.
  std::shared_ptr<KRVGraphTileLayer> tileLayer();
  const std::optional<std::string>& supportDirectory() const { return supportDirectory_; }
  std::shared_ptr<KRVServicesBrindleMonitor> brindleMonitor() const;
  void setBrindleMonitorForGraph(std::weak_ptr<KRVServicesBrindleMonitor> monitor);

  void clientState(KRVBRAIDClientState& state,
                   const std::optional<std::string>& brindleCookieChanged) override;

 private:
  friend class KRVAsyncInitServices;
  static std::shared_ptr<KRVServices> build(std::shared_ptr<KRVDisplayLink> displayLink,
                                            std::shared_ptr<KRVRenderResourceCache> resourceCache);
  void buildGraph();
  void clientParametersUpdated(const platform::Notification& notification);
  void applyServerURLOverride();
  void checkVersion();
  bool isAcceptableServerURL(const platform::URL& url) const;
  // On the main thread: one more of the code's (number's) events in this 2 s window.
  void countAPIEvent(const std::string& code);
  void countSkylogEvent(int32_t number);
  void flushAPIEvent(const std::string& code);
  void flushSkylogEvent(int32_t number);
  KRVGraphTileLayerContext tileLayerContext() const;

  KRVBRAIDConnectionClass connectionClass_;
  std::shared_ptr<KRVBRAIDConnection> connection_;
  std::map<std::string, int> pendingEvents_;
  std::map<int32_t, int> pendingSkylogEvents_;
  std::optional<KRVVersion> priorCoreVersion_;
  std::shared_ptr<KRVMapsSkylogClient> skylogClient_;
  std::weak_ptr<KRVServicesBrindleMonitor> brindleMonitor_;
  std::shared_ptr<KRVGraphTileLayer> tileLayer_;
  std::shared_ptr<KRVTileRequestCoordinator> tileRequestCoordinator_;
  std::shared_ptr<KRVServerResourceManager> resourceManager_;
  std::shared_ptr<KRVNetworkMonitor> networkMonitor_;
  std::shared_ptr<KRVAPIClientParameters> clientParameters_;
  std::shared_ptr<KRVDisplayLink> displayLink_;
  std::shared_ptr<KRVRenderResourceCache> resourceCache_;
  std::shared_ptr<KRVBRAIDUserEventLog> eventLog_;
  std::shared_ptr<KRVSystemClock> clock_;
  std::shared_ptr<CoordToPanoIDCache> coordToPanoIDCache_;
  std::shared_ptr<KRVBRAIDClientState> clientState_;
  std::optional<std::string> supportDirectory_;
  std::optional<platform::URL> defaultServerURL_;
  std::optional<platform::NotificationObserverToken> parametersObserver_;
  std::shared_ptr<KRVLocationFix> locationFix_;
  std::optional<platform::NotificationObserverToken> locationFixObserver_;
};

// The start-up object: warms up the display link on a default-priority global queue, then
// builds the graph on the main thread; completeAsyncInit finishes the same steps synchronously.
class KRVAsyncInitServices : public std::enable_shared_from_this<KRVAsyncInitServices> {
  struct Passkey {};

 public:
  // Asynchronous start-up (main thread).
  static std::shared_ptr<KRVAsyncInitServices> create();
  // Synchronous start-up (main thread).
  static std::shared_ptr<KRVAsyncInitServices> createSync();
  // Wraps an existing graph and does nothing else.
  static std::shared_ptr<KRVAsyncInitServices> createWithServices(
      std::shared_ptr<KRVServices> services);
  explicit KRVAsyncInitServices(Passkey) {}

  // Main thread: builds the graph now unless it is already there.
  void completeAsyncInit();
  std::shared_ptr<KRVServices> services() const;
  std::shared_ptr<KRVDisplayLink> displayLink() const;
  std::shared_ptr<KRVRenderResourceCache> resourceCache() const;

 private:
  void sharedStartup(bool synchronous);
  void warmUp(bool synchronous);
  void graphStep();

  // The warm-up (off the main thread) and completeAsyncInit (on it) take this one lock.
  mutable std::mutex mutex_;
  std::shared_ptr<KRVDisplayLink> displayLink_;
  std::shared_ptr<KRVRenderResourceCache> resourceCache_;
  std::shared_ptr<KRVServices> services_;
};
