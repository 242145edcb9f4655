/*
 * Keeps process-wide state on the main thread: weak references to the live service graph and its
 * start-up, plus settings such as the cookie, the authorization provider and the test server URL,
 * which are applied to the live graph at once and to any later graph as it is built.
 * KRVServices::buildGraph wires the graph in a fixed order, with connection sending suspended
 * until every client-parameter group has been applied. A parameters-updated observer then re-runs
 * the server URL check and the version check for the groups that changed. API events are counted
 * on the main thread and flushed after a delay, and raw requests go out as blocks requests.
 * KRVAsyncInitServices warms the display link and render cache on a global queue, then builds the
 * graph on the main thread, or builds it synchronously on request.
 */
#include "services/services.h"

#include <cmath>
#include <cstdio>

#include "base/file_utils.h"
#include "base/internal_report.h"
#include "base/location_fix.h"
#include "base/platform_utils.h"
#include "base/system_clock.h"
#include "base/worker_thread.h"
#include "fetcher/fetcher_authorization_protocol.h"
#include "fetcher/session_fetcher_service.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url_opener.h"
#include "platform/foundation/user_defaults.h"
#include "proto/messages/client_parameters.pb.h"
#include "renderer/shared_display_link.h"
#include "services/braid_blocks_request.h"
#include "services/braid_connection.h"
#include "services/braid_errors.h"
#include "services/braid_user_event_log.h"
#include "services/bundle_image.h"
#include "services/core_client_parameters.h"
#include "services/core_resources.h"
#include "services/developer_message.h"
#include "services/java_data_input.h"
#include "services/java_data_output.h"
#include "services/java_data_pb_support.h"
#include "services/licenses_cache.h"
#include "services/maps_skylog_client.h"
#include "services/network_monitor.h"
#include "services/resource_utils.h"
#include "services/resources.h"
#include "services/sdk_identity.h"
#include "services/sdk_update_check.h"
#include "services/server_resource_manager.h"
#include "uikit/font_loader.h"
#include "tiles/tile_request_coordinator.h"

namespace {

// These are the exception names raised to API callers.
constexpr char kThreadException[] = "KRVThreadException";
constexpr char kServicesException[] = "KRVServicesException";
constexpr char kBackgroundAppException[] = "KRVBackgroundAppException";
// These group numbers are keys in the updated-parameters userInfo, written with std::to_string:
// group 3 triggers the server URL check and group 12 the version check.
constexpr int32_t kServerSettingGroup = 3;
constexpr int32_t kAPIGroup = 12;
// This event is counted each time an authorization provider is supplied, whether the graph exists
// yet or not.
constexpr char kAuthorizationEventCode[] = "moauth";
constexpr int32_t kAuthorizationEventNumber = 2300;
// These are the memory and disk capacities given to the server resource manager at step 31.
constexpr uint64_t kResourceMemoryCapacity = 64;
constexpr uint64_t kResourceDiskCapacity = 512;
constexpr char kMapsWebHost[] = "https://maps.orvane.com/";

// Class-level state; main thread.
struct ClassState {
  // The graph and start-up are held weakly, so this state never keeps them alive. They live only
  // while a caller holds them.
  std::weak_ptr<KRVServices> liveGraph;
  std::weak_ptr<KRVAsyncInitServices> liveStartup;
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizationProvider;
  // The cookie and monitor are remembered here so that a graph built later picks them up in step
  // 7.
  std::optional<std::string> brindleCookie;
  std::weak_ptr<KRVServicesBrindleMonitor> brindleMonitor;
  bool allowsCellularTileDownloads = true;
  // When set, this replaces the default server URL at step 4 and lets the fetcher make localhost
  // requests.
  std::optional<platform::URL> testServerURL;
  bool allowsLoopbackOverride = false;
  std::optional<KRVBRAIDConnectionClass> connectionClass;
};

ClassState& State() {
  // A function-local static is constructed on first use.
  static ClassState state;
  return state;
}

// The makers registered from above; the warm-up reads one on a global queue, so they have a
// lock of their own.
struct MakerSlots {
  std::mutex mutex;
  KRVRenderResourceCacheMaker maker;
  KRVGraphTileLayerMaker tileLayerMaker;
};

MakerSlots& MakerSlot() {
  static MakerSlots slot;
  return slot;
}

// Returns a copy taken under the lock, so the caller runs the maker without holding the lock.
KRVGraphTileLayerMaker TileLayerMaker() {
  std::lock_guard lock(MakerSlot().mutex);
  return MakerSlot().tileLayerMaker;
}

// Null without a registered maker.
std::shared_ptr<KRVRenderResourceCache> MakeResourceCache() {
  KRVRenderResourceCacheMaker maker;
  {
    std::lock_guard lock(MakerSlot().mutex);
    maker = MakerSlot().maker;
  }
  // The maker runs after the lock is released, so making the cache does not block the setters.
  // This returns null when no maker is registered.
  return maker ? maker() : nullptr;
}

void RequireMainThread() {
  if (!platform::RunLoop::isMainThread()) {
    throw platform::Exception(kThreadException,
                              "The API method must be called from the main thread");
  }
}

}  // namespace

// ---- Class level ----

std::shared_ptr<KRVAsyncInitServices> KRVServices::sharedServices() {
  // Returns the live start-up if there is one. Otherwise it wraps an already-built live graph in a
  // finished start-up, or begins an asynchronous start-up. Either way the result is remembered
  // only weakly.
  RequireMainThread();
  if (auto live = State().liveStartup.lock()) return live;
  std::shared_ptr<KRVAsyncInitServices> startup;
  if (auto graph = State().liveGraph.lock()) {
    startup = KRVAsyncInitServices::createWithServices(std::move(graph));
  } else {
    startup = KRVAsyncInitServices::create();
  }
  State().liveStartup = startup;
  return startup;
}

// Returns the live graph, or finishes a pending start-up on this thread, or runs a synchronous
// one. The caller must hold the returned pointer, because the class keeps only a weak reference.
std::shared_ptr<KRVServices> KRVServices::sharedServicesSync() {
  RequireMainThread();
  if (auto graph = State().liveGraph.lock()) return graph;
  std::shared_ptr<KRVAsyncInitServices> startup = State().liveStartup.lock();
  if (startup) {
    startup->completeAsyncInit();
  } else {
    startup = KRVAsyncInitServices::createSync();
  }
  std::shared_ptr<KRVServices> graph = startup->services();
  State().liveGraph = graph;
  return graph;
}

std::shared_ptr<KRVServices> KRVServices::sharedServicesIfActive() {
  RequireMainThread();
  return State().liveGraph.lock();
}

// Forgets the live objects and the test-only settings. The cookie, the monitor and the cellular
// flag stay as they were.
void KRVServices::resetForTest() {
  RequireMainThread();
  ClassState& state = State();
  state.liveGraph.reset();
  state.liveStartup.reset();
  state.testServerURL.reset();
  state.authorizationProvider.reset();
  state.allowsLoopbackOverride = false;
  state.connectionClass.reset();
}

void KRVServices::setOverrideConnectionClass(
    std::optional<KRVBRAIDConnectionClass> connectionClass) {
  RequireMainThread();
  State().connectionClass = std::move(connectionClass);
}

// The provider is kept for graphs built later, where step 22 counts the event. A live graph gets
// it in its fetcher at once and counts the event now.
void KRVServices::provideAuthorizationProvider(
    std::shared_ptr<QXBFetcherAuthorizationProtocol> provider) {
  RequireMainThread();
  State().authorizationProvider = provider;
  if (auto graph = State().liveGraph.lock()) {
    graph->connection_->fetcherService()->setAuthorizer(std::move(provider));
    graph->addAPIEvent(kAuthorizationEventCode);
    graph->addAPIEventSkylog(kAuthorizationEventNumber);
  }
}

void KRVServices::setBrindleCookie(std::optional<std::string> cookie) {
  State().brindleCookie = cookie;
  // A live graph's client state takes the cookie immediately, and a later graph reads it from
  // State() at step 7.
  if (auto graph = State().liveGraph.lock()) graph->clientState_->setBrindleCookie(cookie);
}

void KRVServices::setBrindleMonitor(std::weak_ptr<KRVServicesBrindleMonitor> monitor) {
  State().brindleMonitor = monitor;
  if (auto graph = State().liveGraph.lock()) {
    graph->brindleMonitor_ = monitor;
    // The client state reports cookie changes to the graph, and clientState() forwards them to
    // this monitor.
    graph->clientState_->setBrindleMonitor(graph->weak_from_this());
  }
}

void KRVServices::setAllowsCellularTileDownloads(bool allowed) {
  State().allowsCellularTileDownloads = allowed;
  auto graph = State().liveGraph.lock();
  // Only an existing tile layer is told. A tile layer made later reads the flag through
  // tileLayerContext.
  if (graph && graph->tileLayer_) graph->tileLayer_->setAllowsCellularAccess(allowed);
}

bool KRVServices::allowsCellularTileDownloads() { return State().allowsCellularTileDownloads; }

std::string KRVServices::SDKVersion() { return KRVSDKVersion(); }

std::shared_ptr<platform::Bundle> KRVServices::mapsBundle() {
  static std::once_flag once;
  static std::shared_ptr<platform::Bundle> bundle;
  // The lookup runs once per process. If the bundle is missing, it stays null and every call
  // throws, because call_once does not retry a lambda that returned normally.
  std::call_once(once, [] {
    bundle =
        KRVResourceUtils::findBundleWithName(kMapsBundleName, kMapsBundleIdentifier,
                                             KRVResourceUtils::libraryBundle(), KRVMapsSDKName());
    if (bundle) {
      KRVx_InitializeKRVCoreResourcesRelativeToBundle(bundle);
      // The kits' fonts travel in the core resources: the font loader looks for them from the
      // folder that holds the maps bundle.
      const std::string& path = bundle->bundlePath();
      // The font loader's base is the folder that holds the bundle. For example, "/a/b.bundle"
      // gives "/a", a bundle directly under the root gives "/", and a path with no slash leaves
      // the base unset.
      const size_t slash = path.find_last_of('/');
      auto& fonts = *KRVx_WKFTesslyFontLoader::sharedInstance();
      if (slash != std::string::npos) {
        fonts.setBaseBundle(platform::Bundle::bundleWithPath(slash == 0 ? "/" : path.substr(0, slash)));
      }
      fonts.setBundleFileName(std::string(kMapsBundleName) + "/KRVCoreResources.bundle");
    }
  });
  if (!bundle) {
    throw platform::Exception(kServicesException,
                              KRVMapsSDKName() + " requires " + kMapsBundleName +
                                  " to be part of your target under 'Copy Bundle Resources'");
  }
  return bundle;
}

std::optional<std::string> KRVServices::openSourceLicenseInfo() {
  return KRVLicensesCache::licenseWithName("oss_licenses_maps.txt", *mapsBundle());
}

std::shared_ptr<platform::Image> KRVServices::imageNamed(std::string_view name) {
  return KRVBundleImageNamed(*mapsBundle(), name);
}

void KRVServices::setDefaultServerURLForTesting(std::optional<platform::URL> url) {
  State().testServerURL = std::move(url);
}

void KRVServices::setAllowsLoopbackServerURLOverrideForTesting(bool allowed) {
  State().allowsLoopbackOverride = allowed;
}

std::optional<std::string> KRVServices::mapsURLAt(double latitude, double longitude, double zoom) {
  // An invalid coordinate or a non-finite zoom gives no URL.
  if (!platform::LocationCoordinate2DIsValid({latitude, longitude}) || !std::isfinite(zoom))
    return std::nullopt;
  char buffer[160];
  // %lf prints six decimals, and lround rounds the zoom half away from zero, so 14.5 becomes 15.
  std::snprintf(buffer, sizeof buffer, "%s?ll=%lf,%lf&z=%ld", kMapsWebHost, latitude, longitude,
                std::lround(zoom));
  return std::string(buffer);
}

bool KRVServices::openMapsAt(double latitude, double longitude, double zoom) {
  if (!platform::LocationCoordinate2DIsValid({latitude, longitude}) || !std::isfinite(zoom))
    return false;
  char parameters[128];
  std::snprintf(parameters, sizeof parameters, "?center=%lf,%lf&zoom=%ld", latitude, longitude,
                std::lround(zoom));
  // mapsURLAt applies the same checks that just passed, so it returns a value here.
  std::string fallback = *mapsURLAt(latitude, longitude, zoom);
  // The fallback goes without its scheme: the browser's own scheme or https comes in front.
  fallback.erase(0, fallback.find("://") + 3);
  return openMapsWithParameters(parameters, fallback);
}

bool KRVServices::openMapsWithParameters(const std::string& parameters,
                                         const std::string& webFallback) {
  // Every candidate must parse as one URL before it reaches the opener.
  auto openable = [](const std::string& text) -> std::optional<platform::URL> {
    auto url = platform::URL::fromString(text);
    if (!url || !platform::URLOpener::canOpenURL(*url)) return std::nullopt;
    return url;
  };
  // Candidates are tried in order: the maps app scheme with the parameters, then the browser
  // scheme with the fallback, then plain https. The result of the first candidate that parses and
  // can be opened is returned.
  if (auto maps = openable(kMapsAppScheme + parameters)) return platform::URLOpener::openURL(*maps);
  if (auto browser = openable(kBrowserAppScheme + webFallback))
    return platform::URLOpener::openURL(*browser);
  auto web = platform::URL::fromString("https://" + webFallback);
  // False when the https URL does not parse or cannot be opened.
  return web && platform::URLOpener::openURL(*web);
}

void KRVServices::setResourceCacheMaker(KRVRenderResourceCacheMaker maker) {
  std::lock_guard lock(MakerSlot().mutex);
  // Stored under the lock because the asynchronous warm-up reads the maker from a global queue.
  MakerSlot().maker = std::move(maker);
}

void KRVServices::setTileLayerMaker(KRVGraphTileLayerMaker maker) {
  std::lock_guard lock(MakerSlot().mutex);
  MakerSlot().tileLayerMaker = std::move(maker);
}

// ---- The graph ----

std::shared_ptr<KRVServices> KRVServices::build(
    std::shared_ptr<KRVDisplayLink> displayLink,
    std::shared_ptr<KRVRenderResourceCache> resourceCache) {
  // The graph is wired only after make_shared returns, because buildGraph uses weak_from_this and
  // shared_from_this, which are empty while the object is still being constructed.
  auto graph =
      std::make_shared<KRVServices>(Passkey{}, std::move(displayLink), std::move(resourceCache));
  graph->buildGraph();
  return graph;
}

// Step 32, the display link and the render resource cache adopted, needs nothing built before
// it, so the two are taken at construction.
KRVServices::KRVServices(Passkey, std::shared_ptr<KRVDisplayLink> displayLink,
                         std::shared_ptr<KRVRenderResourceCache> resourceCache)
    : displayLink_(std::move(displayLink)), resourceCache_(std::move(resourceCache)) {}

std::shared_ptr<KRVRenderResourceCache> KRVServices::ensureResourceCache() {
  // Once made, the cache is reused. If no maker is registered, the call leaves it null and the
  // next call tries again.
  if (resourceCache_) return resourceCache_;
  // Making GL resources in the background is refused by the system and ends the process.
  if (platform::Application::shared()->isInBackground()) {
    throw platform::Exception(kBackgroundAppException,
                              "Background execution would crash in this scenario");
  }
  resourceCache_ = MakeResourceCache();
  return resourceCache_;
}

KRVServices::~KRVServices() {
  auto center = platform::NotificationCenter::defaultCenter();
  // The observer blocks hold only weak references, but they are removed here so the center stops
  // calling them.
  if (parametersObserver_) center->removeObserver(*parametersObserver_);
  if (locationFixObserver_) center->removeObserver(*locationFixObserver_);
}

void KRVServices::buildGraph() {
  // 1. Versions.
  const std::string coreVersion = KRVCoreSDKVersion();
  const std::string sdkVersion = KRVSDKVersion();
  auto defaults = platform::UserDefaults::standard();
  // The prior core version is read before it is overwritten, so the tile layer receives the
  // previous release through tileLayerContext.
  if (std::optional<std::string> prior = defaults->stringForKey(kCoreLastVersionKey))
    priorCoreVersion_ = KRVVersion::versionWithString(*prior);
  defaults->setObject(kCoreLastVersionKey, coreVersion);
  defaults->setObject(kSDKLastVersionKey, sdkVersion);
  // 2. The coordinate-to-panorama cache.
  coordToPanoIDCache_ = CoordToPanoIDCache::create(64, "coordToPanoIDCache");
  // 3. The timing clock.
  clock_ = KRVSystemClock::create();
  // 4. The server URL.
  defaultServerURL_ =
      State().testServerURL ? State().testServerURL : platform::URL::fromString(kDefaultServerURL);
  // 5. The core version as the servers see it.
  std::string serverCoreVersion = KRVVersion::versionWithString(coreVersion).stringValue();
  // The version gets a suffix when the class registry knows the navigator class.
  if (platform::ClassRegistry::shared().lookUp("KRVNavigator")) serverCoreVersion += "-NavAPI";
  // 6. The client description.
  auto description = KRVBRAIDClientDescription::create(
      platform::Bundle::preferredLanguages(), 2, "iOS-AppStore", sdkVersion, serverCoreVersion);
  // 7. The client state.
  clientState_ = KRVBRAIDClientState::defaultState();
  brindleMonitor_ = State().brindleMonitor;
  // The graph, not the user's monitor, listens to the client state, so cookie changes also reach
  // the usage-log client in clientState().
  clientState_->setBrindleMonitor(weak_from_this());
  if (State().brindleCookie) clientState_->setBrindleCookie(State().brindleCookie);
  // 8. The user agent and the fetcher service.
  const std::string sdkIdentifier = "KRV-SDK/" + sdkVersion;
  // The override class is used when one was set; otherwise the default connection class is used.
  connectionClass_ = State().connectionClass.value_or(KRVBRAIDConnectionClass());
  auto fetcherService = connectionClass_.fetcherServiceWithUserAgent(
      connectionClass_.userAgentForBundle(platform::Bundle::mainBundle(), sdkIdentifier));
  fetcherService->setAuthorizer(State().authorizationProvider);
  // Plain HTTP reaches only a test server on loopback, and only when a test named it.
  if (State().testServerURL) fetcherService->setAllowLocalhostRequest(true);
  // 9. The connection, sending suspended until the parameters are applied.
  connection_ = connectionClass_.connectionWithServerURL(*defaultServerURL_, description,
                                                         clientState_, fetcherService, clock_);
  // Sending is held back so that no batch leaves before step 15 has applied any server URL
  // override.
  connection_->suspendSending();
  connection_->setVoiceSearchEnabled(false);
  // 10. The support directory.
  std::optional<platform::Error> directoryError;
  supportDirectory_ = KRVCreateDirectoryInDirectory(platform::Directories::Kind::ApplicationSupport,
                                                    kMapsBundleIdentifier, &directoryError);
  // A failed lookup is reported, and inSupport then gives empty paths, so the stores that use it
  // get no file location.
  if (!supportDirectory_) {
    KRV_REPORT_ERROR_INTERNAL("Error getting NSApplicationSupportDirectory: %s",
                              directoryError ? directoryError->description().c_str() : "(null)");
  }
  auto inSupport = [this](const char* name) {
    return supportDirectory_ ? *supportDirectory_ + "/" + name : std::string();
  };
  // 11-12. The client parameters, started while sending is suspended.
  KRVCoreClientParameters::ClientIdentity identity{
      description, [state = clientState_] { return state->legalCountry(); }};
  clientParameters_ = KRVAPIClientParameters::create(
      connection_, inSupport("ServerControlledParams"), clock_, identity);
  // The graph lives only while a map view or another user holds it: while it does, a server
  // that was away longer than the start's attempts is still tried again.
  clientParameters_->setKeepsTryingAfterAttempts(true);
  std::weak_ptr<KRVServices> weak = weak_from_this();
  // The completion holds the graph weakly, so a pending start does not keep it alive. The error is
  // ignored; readiness is checked either way.
  clientParameters_->startWithCompletionHandler([weak](std::optional<platform::Error>) {
    if (auto self = weak.lock()) self->checkReadyForOffline();
  });
  // 13. Every later update of the groups.
  parametersObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVClientParametersUpdated, nullptr, nullptr, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->clientParametersUpdated(n);
      });
  // 14. The location fix, which tells the connection whether batches may carry a recent fix.
  locationFix_ = KRVLocationFix::create(clock_, kKRVMyLocationProviderLocation);
  // Sets the current value now, and the observer below keeps it in step with later changes.
  connection_->setHasLocationFix(locationFix_->hasLocationFix());
  locationFixObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      kKRVLocationFixChanged, nullptr, nullptr, [weak](const platform::Notification&) {
        auto self = weak.lock();
        if (self && self->locationFix_) {
          self->connection_->setHasLocationFix(self->locationFix_->hasLocationFix());
        }
      });
  // 15. Apply every group as if all had just changed.
  clientParametersUpdated(clientParameters_->notificationForAllGroups());
  // 16. Sending resumed.
  connection_->resumeSending();
  // 17. The network monitor.
  networkMonitor_ = KRVNetworkMonitor::create(*defaultServerURL_);
  networkMonitor_->startReachabilityCheck();
  // 18. The user-event log, leftovers sent at once.
  eventLog_ = KRVBRAIDUserEventLog::create(connection_, clock_, inSupport("UserEvent"));
  // The log can be null, in which case nothing is sent.
  if (eventLog_) eventLog_->sendLog();
  // 19-21. The usage-log client, which hands its events to the process's usage-log uploader
  // (KRVx_YQPSkylogLogger::sharedInstance) and tags them with the client state's cookie.
  skylogClient_ = std::make_shared<KRVMapsSkylogClient>(sdkVersion);
  // This sets the initial cookie; later changes arrive through clientState().
  skylogClient_->setBrindleCookie(clientState_->brindleCookie());
  // 22. A provider set before the graph counts as used by it.
  if (State().authorizationProvider) {
    addAPIEvent(kAuthorizationEventCode);
    addAPIEventSkylog(kAuthorizationEventNumber);
  }
  // 23. The once-per-process update check.
  KRVAllSDKCheckForUpdates(State().testServerURL);
  // 24-29. The tile cipher's key, the cache stores, the style table service, the adapter of
  // the application's cache and the tile service registry.
  if (KRVGraphTileLayerMaker maker = TileLayerMaker()) tileLayer_ = maker(tileLayerContext());
  // 30. The tile request coordinator.
  tileRequestCoordinator_ = KRVTileRequestCoordinator::create(kTileRequestMax);
  // 31. The server resource manager, with its icons in the "Objects" store when there is one.
  resourceManager_ = KRVCoreServerResourceManager::create(
      connection_, tileLayer_ ? tileLayer_->offlineResourceLoader() : nullptr,
      tileLayer_ ? tileLayer_->objectCache(KRVServerResourceManager::kObjectType) : nullptr,
      clock_, kResourceMemoryCapacity, kResourceDiskCapacity, clientParameters_);
  resourceManager_->startWithCompletionHandler(nullptr);
  // 33. The panorama store of older releases.
  if (tileLayer_) tileLayer_->removeObsoleteStores();
}

KRVGraphTileLayerContext KRVServices::tileLayerContext() const {
  // The cellular flag is read at call time, so a tile layer made later sees the current setting.
  return {connection_, clientParameters_, clock_, priorCoreVersion_,
          State().allowsCellularTileDownloads};
}

std::shared_ptr<KRVGraphTileLayer> KRVServices::tileLayer() {
  // A graph built before the tile services registered (by a geocoder, say) gets its tile layer
  // now; its resource manager then keeps working from memory.
  if (!tileLayer_) {
    if (KRVGraphTileLayerMaker maker = TileLayerMaker()) tileLayer_ = maker(tileLayerContext());
  }
  return tileLayer_;
}

void KRVServices::clearOnDiskCache() {
  if (tileLayer_) tileLayer_->deleteTileCaches();
}

std::shared_ptr<KRVServicesBrindleMonitor> KRVServices::brindleMonitor() const {
  return brindleMonitor_.lock();
}

void KRVServices::setBrindleMonitorForGraph(std::weak_ptr<KRVServicesBrindleMonitor> monitor) {
  brindleMonitor_ = std::move(monitor);
}

void KRVServices::clientState(KRVBRAIDClientState&,
                              const std::optional<std::string>& brindleCookieChanged) {
  // Forwards cookie changes to the user's monitor, if it is still alive, and to the usage-log
  // client.
  if (auto monitor = brindleMonitor_.lock()) monitor->brindleCookieChanged(brindleCookieChanged);
  if (skylogClient_) skylogClient_->setBrindleCookie(brindleCookieChanged);
}

std::optional<std::string> KRVServices::brindleCookie() const {
  return clientState_->brindleCookie();
}

// ---- Client-parameter updates ----

void KRVServices::clientParametersUpdated(const platform::Notification& notification) {
  const platform::Value& info = notification.userInfo;
  // Only the groups marked in userInfo re-run their checks, while offline readiness is checked on
  // every update.
  if (info[std::to_string(kServerSettingGroup)].boolValue()) applyServerURLOverride();
  if (info[std::to_string(kAPIGroup)].boolValue()) checkVersion();
  checkReadyForOffline();
}

bool KRVServices::isAcceptableServerURL(const platform::URL& url) const {
  // Every later batch carries the cookie and tokens: only an encrypted endpoint may take over.
  if (url.scheme() == "https" && !url.host().empty()) return true;
  return State().allowsLoopbackOverride && url.scheme() == "http" && url.host() == "127.0.0.1";
}

void KRVServices::applyServerURLOverride() {
  auto settings = clientParameters_->serverSettingParams();
  const std::string override = settings ? settings->pxhServerUrl() : std::string();
  // An empty override means going back to the default URL, which skips the acceptability check
  // below.
  const std::optional<platform::URL> target =
      override.empty() ? defaultServerURL_ : platform::URL::fromString(override);
  if (!target) {
    KRVCLog("Got overriding server url that NSURL didn't accept: %s", override.c_str());
    return;
  }
  // If the connection already uses this URL, nothing changes. This comparison runs before the
  // https check, so an unacceptable override that matches the current URL is ignored silently,
  // without a log.
  if (target->absoluteString() == connection_->serverURL().absoluteString()) return;
  if (!override.empty() && !isAcceptableServerURL(*target)) {
    KRVCLog("Ignoring overriding server url that is not https: %s", override.c_str());
    return;
  }
  connection_->setServerURL(*target);
}

void KRVServices::checkVersion() {
  auto api = clientParameters_->apiParams();
  // The message is logged only when the API group exists, has the field, and has it set to true.
  if (!api || !api->hasNoLongerSupported() || !api->noLongerSupported()) return;
  // No dialog of our own: the developer reads it in the log.
  auto resources = KRVCoreResources();
  if (!resources) return;
  KRVLogDeveloperMessageImpl(resources->stringForID(7) + ": " + resources->stringForID(1));
}

void KRVServices::checkReadyForOffline() {
  // Only an application-supplied cache is told, and it belongs to the tile layer.
  if (tileLayer_) tileLayer_->checkReadyForOffline();
}

// Stores a server-setting group and posts the update as if only that group had changed. The
// graph's own observer then calls applyServerURLOverride.
void KRVServices::updateServerURLString(const std::string& URLString) {
  auto group = KRVx_PXHParameterGroupProto::message();
  group->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(kServerSettingGroup));
  auto settings = KRVx_PXHServerSettingParametersProto::message();
  settings->setPxhServerUrl(URLString);
  group->setServerSetting(settings);
  clientParameters_->updateParamGroup(group);
  platform::Value::Dictionary info{{std::to_string(kServerSettingGroup), true}};
  platform::NotificationCenter::defaultCenter()->post(kKRVClientParametersUpdated,
                                                      clientParameters_, platform::Value(info));
}

// ---- API events ----

// Counted at once on the main thread, where nearly every call comes from: a queued block would
// copy the code and the graph into a closure for each of thousands of overlay calls.
void KRVServices::addAPIEvent(const std::string& code) {
  // Calls on the main thread are counted directly; other threads hop to the main run loop, so
  // pendingEvents_ is only touched there.
  if (platform::RunLoop::isMainThread()) {
    countAPIEvent(code);
    return;
  }
  KRVx_qxb_performBlock(platform::RunLoop::main(),
                        [self = shared_from_this(), code] { self->countAPIEvent(code); });
}

void KRVServices::addAPIEventSkylog(int32_t number) {
  if (platform::RunLoop::isMainThread()) {
    countSkylogEvent(number);
    return;
  }
  KRVx_qxb_performBlock(platform::RunLoop::main(),
                        [self = shared_from_this(), number] { self->countSkylogEvent(number); });
}

void KRVServices::countAPIEvent(const std::string& code) {
  // The first event of a code schedules one flush after the delay, and later events only add to
  // the count. For example, three calls within the delay give a single "c=3" entry.
  auto [entry, first] = pendingEvents_.try_emplace(code, 0);
  ++entry->second;
  if (!first) return;
  platform::DispatchQueue::main()->after(
      kAPIEventFlushDelaySeconds, [self = shared_from_this(), code] { self->flushAPIEvent(code); });
}

void KRVServices::countSkylogEvent(int32_t number) {
  auto [entry, first] = pendingSkylogEvents_.try_emplace(number, 0);
  ++entry->second;
  if (!first) return;
  platform::DispatchQueue::main()->after(kAPIEventFlushDelaySeconds,
                                         [self = shared_from_this(), number] {
                                           self->flushSkylogEvent(number);
                                         });
}

void KRVServices::flushAPIEvent(const std::string& code) {
  // Extracting the entry ends the window, so the next event schedules a new flush. Without an
  // event log the count is dropped.
  auto entry = pendingEvents_.extract(code);
  if (!entry || !eventLog_) return;
  eventLog_->addEventTypeWithDataFormat(kAPIEventUserEventType, code, "c=%d", entry.mapped());
}

void KRVServices::flushSkylogEvent(int32_t number) {
  auto entry = pendingSkylogEvents_.extract(number);
  if (!entry) return;
  // buildGraph always creates the usage-log client, so it is set here.
  skylogClient_->addEventType(number, entry.mapped());
}

// ---- Raw requests ----

void KRVServices::sendRequestWithID(int32_t requestID, const platform::Data& data,
                                    std::shared_ptr<platform::DispatchQueue> handlerQueue,
                                    RawHandler handler) {
  // A zero ID is rejected before anything is sent, and the handler is never called.
  if (requestID == 0) {
    KRV_REPORT_ERROR_INTERNAL("Request ID must be non-zero");
    return;
  }
  auto request = KRVBRAIDBlocksRequest::requestWithID(
      requestID,
      [data](krvcore::utils::JavaDataOutput& writer) {
        // Writes the length as an int32 followed by the bytes, so empty data writes only a zero
        // length.
        writer.WriteInt(static_cast<int32_t>(data.size()));
        if (data.size()) writer.WriteData(data);
      },
      [handlerQueue, handler](krvcore::utils::JavaDataInput& reader) {
        std::optional<platform::Error> error;
        std::optional<platform::Data> payload;
        try {
          // Input that runs short is turned into a bad-response error. Either way the handler runs
          // on its queue, and the return value tells the request whether a payload was read.
          payload = krvcore::braid::JavaDataInputPBSupport(&reader).DataForSubdata(&error);
        } catch (const krvcore::utils::DataInputProvider::NotEnoughDataException&) {
          error = KRVMakeClassError(kKRVBRAIDConnectionClassName, kKRVBRAIDErrorBadResponse);
        }
        handlerQueue->async([handler, payload, error] { handler(payload, error); });
        return payload.has_value();
      });
  // A transport failure calls the handler with no payload and the error.
  request->setAsyncRequestFailedHandler([handlerQueue, handler](const platform::Error& error) {
    handlerQueue->async([handler, error] { handler(std::nullopt, error); });
  });
  connection_->sendRequest(request);
}

// ---- Start-up ----

std::shared_ptr<KRVAsyncInitServices> KRVAsyncInitServices::create() {
  auto startup = std::make_shared<KRVAsyncInitServices>(Passkey{});
  startup->sharedStartup(false);
  return startup;
}

std::shared_ptr<KRVAsyncInitServices> KRVAsyncInitServices::createSync() {
  auto startup = std::make_shared<KRVAsyncInitServices>(Passkey{});
  startup->sharedStartup(true);
  return startup;
}

std::shared_ptr<KRVAsyncInitServices> KRVAsyncInitServices::createWithServices(
    std::shared_ptr<KRVServices> services) {
  auto startup = std::make_shared<KRVAsyncInitServices>(Passkey{});
  // This start-up is already finished: it holds the live graph and never warms up.
  startup->services_ = std::move(services);
  return startup;
}

void KRVAsyncInitServices::sharedStartup(bool synchronous) {
  RequireMainThread();
  // A missing bundle raises here, on the caller's thread.
  KRVServices::mapsBundle();
  KRVCoreResources();
  if (synchronous) {
    warmUp(true);
  } else {
    platform::DispatchQueue::global()->async([self = shared_from_this()] { self->warmUp(false); });
  }
}

void KRVAsyncInitServices::warmUp(bool synchronous) {
  {
    std::lock_guard lock(mutex_);
    // The null check makes a second warm-up, such as a synchronous completion after an
    // asynchronous start, skip work that was already done.
    if (!displayLink_) {
      // Not in the background, where GL resources may not be made: the first map view makes
      // the cache then.
      if (!platform::Application::shared()->isInBackground()) resourceCache_ = MakeResourceCache();
      displayLink_ = KRVSharedDisplayLink();
    }
  }
  if (synchronous) {
    // The synchronous path runs on the main thread, so the graph is built directly.
    graphStep();
  } else {
    // Hop to the main thread through its run loop; never wait for it from here.
    KRVx_qxb_performBlock(platform::RunLoop::main(),
                          [self = shared_from_this()] { self->graphStep(); });
  }
}

void KRVAsyncInitServices::graphStep() {
  std::shared_ptr<KRVDisplayLink> link;
  std::shared_ptr<KRVRenderResourceCache> cache;
  {
    std::lock_guard lock(mutex_);
    // Another path may already have built the graph; then this step does nothing.
    if (services_) return;
    link = displayLink_;
    cache = resourceCache_;
  }
  // The graph is built outside the lock so the accessors are not blocked. If two builds race, only
  // the first one stored is kept.
  auto graph = KRVServices::build(link, cache);
  std::lock_guard lock(mutex_);
  if (!services_) services_ = std::move(graph);
}

void KRVAsyncInitServices::completeAsyncInit() {
  {
    std::lock_guard lock(mutex_);
    if (services_) return;
  }
  // Runs the whole start-up synchronously. If the asynchronous warm-up already set the display
  // link, that step is skipped, and the graph is built on this thread.
  sharedStartup(true);
}

std::shared_ptr<KRVServices> KRVAsyncInitServices::services() const {
  // The lock is needed because warmUp writes these fields from a global queue.
  std::lock_guard lock(mutex_);
  return services_;
}

std::shared_ptr<KRVDisplayLink> KRVAsyncInitServices::displayLink() const {
  std::lock_guard lock(mutex_);
  return displayLink_;
}

std::shared_ptr<KRVRenderResourceCache> KRVAsyncInitServices::resourceCache() const {
  std::lock_guard lock(mutex_);
  return resourceCache_;
}
