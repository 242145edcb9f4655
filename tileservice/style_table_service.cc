/*
 * Supplies decoded style tables for the configured map styles, drawing on three tiers. The first
 * is an in-memory LRU of decoded tables. The second is two persistent caches: one holds epoch
 * resources by name plus the active epoch, the other holds deflated table bytes by URL. The third
 * is the resource loader, or a server resource request with retries. Loading waits until the
 * initialisation tasks started in start have all reported, after which client-parameter
 * notifications drive enabling and reloading. Concurrent requests for the same table key or URL
 * are coalesced in in-flight maps guarded by mutex_. The active epoch advances as the tables of
 * the loading epoch arrive.
 */
#include "tileservice/style_table_service.h"

#include <charconv>
#include <exception>
#include <utility>

#include "base/internal_report.h"
#include "base/logging.h"
#include "base/string_printf.h"
#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/paint_parameters.pb.h"
#include "proto/messages/resourcerequest.pb.h"
#include "proto/messages/style_table_mapping.pb.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "tiles/lazy_multi_zoom_style_table.h"
#include "tiles/style_table.h"
#include "tiles/tile_coordinate_generator.h"
#include "tileservice/persistent_object_data_cache.h"
#include "tileservice/style_table_usage_logger.h"

namespace {

constexpr const char kStyleTableReferer[] = "serverResManRefresh";
// These are client-parameter group numbers. clientParametersNotification looks them up as decimal
// string keys, for example "37".
constexpr int32_t kEnableFeaturesGroup = 2;
constexpr int32_t kPaintGroup = 37;

// Names the persistent entry for an epoch's resources, for example 12 becomes "Epoch 12";
// storeEpochResources and loadEpochResource both use this name.
std::string EpochResourcesName(int32_t epoch) {
  return krvcore::utils::krvutils::KRVx_StringPrintf("Epoch %d", epoch);
}

// Treats both nullopt and zero-length data as absent; every cache and loader result in this file
// is tested this way.
bool NonEmpty(const std::optional<platform::Data>& data) { return data && !data->empty(); }

// The mappings of epoch resources, in order.
std::vector<std::shared_ptr<KRVx_TVBStyleTableMapping>> Mappings(
    const KRVx_TVBEpochResources& resources) {
  // Returns an empty vector when the resources carry no mapping array.
  std::vector<std::shared_ptr<KRVx_TVBStyleTableMapping>> mappings;
  auto array = resources.styleTableMappingArray();
  if (!array) return mappings;
  for (uint64_t i = 0; i < array->count(); ++i) {
    mappings.push_back(
        std::static_pointer_cast<KRVx_TVBStyleTableMapping>(array->objectAtIndex(i)));
  }
  return mappings;
}

}  // namespace

// Keys the LRU and the table waiters by epoch and style, for example epoch 12 with style 3 becomes
// "12/3", so tables of different epochs never share an entry.
std::string KRVStyleTableService::TableKey(int32_t epoch, int32_t mapStyle) {
  return krvcore::utils::krvutils::KRVx_StringPrintf("%d/%d", epoch, mapStyle);
}

// Writes plain decimal text, for example -7 becomes "-7", which DecodeActiveEpoch reads back
// unchanged.
platform::Data KRVStyleTableService::EncodeActiveEpoch(int32_t epoch) {
  return platform::Data::fromString(std::to_string(epoch));
}

std::optional<int32_t> KRVStyleTableService::DecodeActiveEpoch(const platform::Data& data) {
  std::string_view text = data.stringView();
  // Exactly the form EncodeActiveEpoch writes: no sign but '-', no spaces, no leading zeros.
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t digits = text[0] == '-' ? 1 : 0;
  if (text.size() == digits) return std::nullopt;
  // A leading zero is allowed only as the whole number: "0" passes, while "007" and "-05" fail.
  if (text[digits] == '0' && text.size() > digits + 1) return std::nullopt;
  int32_t value = 0;
  // from_chars must consume all of the text and fit int32, so "2147483648" fails as out of range.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // "-0" gets this far because its only digit is a single '0'.
  if (value == 0 && digits == 1) return std::nullopt;  // "-0"
  return value;
}

// Returns null when the connection or the client parameters are missing. start runs here rather
// than in the constructor because it needs shared_from_this, which only works once a shared_ptr
// owns the object.
std::shared_ptr<KRVStyleTableService> KRVStyleTableService::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
    std::shared_ptr<KRVStyleTableClientParameters> clientParameters,
    std::shared_ptr<KRVCacheStorageDescriptor> descriptor, std::vector<int32_t> mapStyles,
    std::shared_ptr<KRVUserEvent3Logger> userEvent3Logger) {
  if (!connection || !clientParameters) return nullptr;
  auto service = std::make_shared<KRVStyleTableService>(
      Passkey{}, std::move(connection), std::move(clientParameters), std::move(mapStyles));
  service->start(descriptor, std::move(userEvent3Logger));
  return service;
}

KRVStyleTableService::KRVStyleTableService(
    Passkey, std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
    std::shared_ptr<KRVStyleTableClientParameters> clientParameters, std::vector<int32_t> mapStyles)
    : connection_(std::move(connection)),
      clientParameters_(std::move(clientParameters)),
      mapStyles_(std::move(mapStyles)) {}

// Removes every observer token registered in start.
KRVStyleTableService::~KRVStyleTableService() {
  auto center = platform::NotificationCenter::defaultCenter();
  for (auto token : observers_) center->removeObserver(token);
}

void KRVStyleTableService::start(const std::shared_ptr<KRVCacheStorageDescriptor>& descriptor,
                                 std::shared_ptr<KRVUserEvent3Logger> userEvent3Logger) {
  // Every callback captures this weak pointer, so pending cache answers and notifications neither
  // keep the service alive nor act after it is gone.
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  if (userEvent3Logger) {
    // A logger exists only when a user-event logger is given; logAutomatedVEType ignores calls
    // otherwise.
    logger_ = std::make_shared<KRVStyleTableUsageLogger>(std::move(userEvent3Logger));
    logger_->attach(shared_from_this());
  }
  // Loading waits for the initialisation tasks, so a YES here only announces the state.
  updateEnabledState();

  // The LRU needs a slot; a service without map styles still decodes one table at a time.
  uint64_t styles = std::max<uint64_t>(mapStyles_.size(), 1);
  // The LRU holds as many decoded tables as there are map styles. For example, 3 styles keep 3
  // tables, so tables for other epochs evict the current ones.
  lruCache_ = KRVLRUCache<std::string, KRVStyleTable>::create(styles, kLRUCacheName);
  auto queue = platform::DispatchQueue::global();
  epochResourcesCache_ = KRVPersistentObjectDataCache::create(descriptor, kEpochResourcesObjectType,
                                                              queue, kEpochResourcesCacheName);
  tablesCache_ =
      KRVPersistentObjectDataCache::create(descriptor, kTablesObjectType, queue, kTablesCacheName);
  epochResourcesCache_->setMaxCount(kMaxEpochResources);
  // The table cache limit scales with the style count; for example, 2 styles allow 2 ×
  // kMaxTablesPerMapStyle stored tables.
  tablesCache_->setMaxCount(kMaxTablesPerMapStyle * styles);

  // The two cache starts and the active-epoch load below each report one initialisation task; the
  // call that brings the count to zero triggers loadCurrentStyleTables.
  auto taskDone = [weak](const auto&...) {
    if (auto self = weak.lock()) self->didCompleteAnInitializationTask();
  };
  epochResourcesCache_->startWithCompletionHandler(taskDone);
  epochResourcesCache_->loadObjectDataWithName(
      kActiveEpochKey, [weak](const std::optional<platform::Data>& data, int32_t,
                              const std::optional<platform::Date>&) {
        auto self = weak.lock();
        if (!self) return;
        // A missing or empty stored epoch leaves activeEpoch_ as it was, and a malformed one is
        // reported and ignored. In every case the task still counts as done.
        if (NonEmpty(data)) {
          if (auto epoch = DecodeActiveEpoch(*data)) {
            // Straight into the field: nothing is written back and nothing posted.
            std::lock_guard lock(self->mutex_);
            self->activeEpoch_ = *epoch;
          } else {
            KRV_REPORT_ERROR_INTERNAL("Ignoring a malformed stored active epoch");
          }
        }
        self->didCompleteAnInitializationTask();
      });
  tablesCache_->startWithCompletionHandler(taskDone);

  auto center = platform::NotificationCenter::defaultCenter();
  // This observer is filtered to the client parameters' own notification object, while the
  // delete-caches observer below accepts any sender.
  observers_.push_back(center->addObserver(
      kKRVClientParametersUpdated, clientParameters_->clientParametersNotificationObject(), nullptr,
      [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->clientParametersNotification(notification);
      }));
  observers_.push_back(center->addObserver(kKRVObjectDataCacheDeleteCaches, nullptr, nullptr,
                                           [weak](const platform::Notification&) {
                                             if (auto self = weak.lock()) self->clearAndReset();
                                           }));
}

void KRVStyleTableService::logAutomatedVEType(int32_t veType) {
  if (logger_) logger_->logAutomatedVEType(veType);
}

// Decrements under the lock, and only the call that reaches zero starts loading; for example, with
// three pending, the third completion loads. loadCurrentStyleTables itself returns early while the
// count is above zero.
void KRVStyleTableService::didCompleteAnInitializationTask() {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = --initializationTasksPending_ == 0;
  }
  if (last) loadCurrentStyleTables();
}

bool KRVStyleTableService::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

int32_t KRVStyleTableService::activeEpoch() const {
  std::lock_guard lock(mutex_);
  return activeEpoch_;
}

void KRVStyleTableService::setResourceLoader(
    std::shared_ptr<KRVStyleTableServiceResourceLoader> loader) {
  std::lock_guard lock(mutex_);
  resourceLoader_ = std::move(loader);
}

std::shared_ptr<KRVStyleTableServiceResourceLoader> KRVStyleTableService::resourceLoader() const {
  std::lock_guard lock(mutex_);
  return resourceLoader_;
}

// Posts with the service as the notification object; shared_from_this relies on the shared_ptr
// ownership that create sets up.
void KRVStyleTableService::post(const char* name) {
  platform::NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

// A missing enable-features group counts as enabled; otherwise unifiedWireFormatTiles decides.
// Nothing happens while an override is set or when the state is unchanged. A switch to enabled
// starts loading, and every change is posted outside the lock.
void KRVStyleTableService::updateEnabledState() {
  bool nowEnabled = false;
  {
    std::lock_guard lock(mutex_);
    if (haveOverride_) return;
    auto features = clientParameters_->enableFeaturesParams();
    nowEnabled = !features || features->unifiedWireFormatTiles();
    if (nowEnabled == enabled_) return;
    enabled_ = nowEnabled;
  }
  if (nowEnabled) loadCurrentStyleTables();
  post(kKRVStyleTableServiceStateChange);
}

void KRVStyleTableService::overrideEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    // The flag is set even when the value is unchanged, so later client-parameter updates stop
    // changing the state until clearOverride.
    haveOverride_ = true;
    if (enabled_ == enabled) return;
    enabled_ = enabled;
  }
  if (enabled) loadCurrentStyleTables();
  post(kKRVStyleTableServiceStateChange);
}

bool KRVStyleTableService::hasOverride() const {
  std::lock_guard lock(mutex_);
  return haveOverride_;
}

void KRVStyleTableService::clearOverride() {
  {
    std::lock_guard lock(mutex_);
    haveOverride_ = false;
  }
  // Recomputes from the client parameters, which may flip the state and post a change.
  updateEnabledState();
}

void KRVStyleTableService::clientParametersNotification(
    const platform::Notification& notification) {
  // A group counts as changed only if userInfo holds its number as a key with a true value. For
  // example, {"37": true} reloads tables without touching the enabled state.
  auto changed = [&](int32_t group) {
    const platform::Value* value = notification.userInfo.find(std::to_string(group));
    return value != nullptr && value->boolValue();
  };
  if (changed(kEnableFeaturesGroup)) updateEnabledState();
  if (changed(kPaintGroup)) loadCurrentStyleTables();
}

// Null when there is no paint group or it carries no epoch resources.
std::shared_ptr<KRVx_TVBEpochResources> KRVStyleTableService::currentEpochResources() const {
  auto paint = clientParameters_->paintParameters();
  if (!paint || !paint->hasEpochResources()) return nullptr;
  return paint->epochResources();
}

// Stores the raw resources under "Epoch N" without waiting. A failure is only reported, so a later
// loadEpochResource for that epoch falls through to the loader.
void KRVStyleTableService::storeEpochResources(int32_t epoch,
                                               const KRVx_TVBEpochResources& resources) {
  epochResourcesCache_->storeObjectDataWithName(
      EpochResourcesName(epoch), 0, resources.data(), [epoch](bool stored) {
        if (!stored) {
          KRV_REPORT_ERROR_INTERNAL("Failed to store EpochResources %d", epoch);
        }
      });
}

// The order of steps matters. Nothing happens before initialisation ends. Missing resources are
// logged even while disabled. A disabled service stops before storing anything. Otherwise it
// records the loading epoch, collects the non-empty URLs of mappings whose style is configured,
// and fetches each in compressed form. Progress reaches loadedDataForURLString through
// completeURL, while the handler here only logs failures.
void KRVStyleTableService::loadCurrentStyleTables() {
  {
    std::lock_guard lock(mutex_);
    if (initializationTasksPending_ > 0) return;
  }
  auto resources = currentEpochResources();
  if (!resources) {
    logAutomatedVEType(KRVStyleTableUsageLogger::kNoEpochResources);
    return;
  }
  if (!enabled()) return;
  int32_t epoch = resources->currentPaintEpoch();
  storeEpochResources(epoch, *resources);

  std::lock_guard lock(mutex_);
  loadingEpoch_ = epoch;
  // emplace replaces any earlier pending set, so the URLs of a previous unfinished load are
  // forgotten.
  urlsPending_.emplace();
  for (const auto& mapping : Mappings(*resources)) {
    int32_t style = static_cast<int32_t>(mapping->mapStyle());
    if (mapping->url().empty()) continue;
    if (std::find(mapStyles_.begin(), mapStyles_.end(), style) == mapStyles_.end()) continue;
    urlsPending_->insert(mapping->url());
  }
  // The caches answer asynchronously, so the fetches may start under the (recursive) lock.
  std::set<std::string> urls = *urlsPending_;
  for (const std::string& url : urls) {
    fetchStyleTableData(url, false, [epoch, url](std::optional<platform::Data> data) {
      if (!NonEmpty(data)) {
        KRVx_LOG(ERROR) << "A StyleTable fetch/validation failed for epoch " << epoch << ", "
                        << url;
      }
    });
  }
}

// When no epoch is active yet, the first table to arrive makes the loading epoch active at once;
// otherwise the switch waits for the last pending URL. For example, with active 0 and pending
// {a,b}, the arrival of a activates it. With active 5, loading 6 and pending {a,b}, a does
// nothing, then b sets 6 and clears the set. An update is posted whenever the early returns are
// passed.
void KRVStyleTableService::loadedDataForURLString(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    // Bytes that arrive while no epoch is loading (a table asked for before loading started,
    // or after a reset) belong to no load: they must not replace the active epoch with none.
    if (loadingEpoch_ == 0) return;
    if (urlsPending_) urlsPending_->erase(url);
    bool remaining = urlsPending_ && !urlsPending_->empty();
    if (remaining && activeEpoch_ != 0) return;
    setActiveEpoch(loadingEpoch_);
    if (!remaining) urlsPending_.reset();
  }
  post(kKRVStyleTableServiceActiveEpochUpdate);
}

// The caller holds mutex_. An unchanged epoch writes nothing; a new one is persisted under
// kActiveEpochKey, where start restores it.
void KRVStyleTableService::setActiveEpoch(int32_t epoch) {
  if (activeEpoch_ == epoch) return;
  activeEpoch_ = epoch;
  epochResourcesCache_->storeObjectDataWithName(kActiveEpochKey, 0, EncodeActiveEpoch(epoch),
                                                nullptr);
}

// A cached table is still answered asynchronously on the caller's queue. Otherwise the handler
// joins the waiters for the key, and only the first waiter starts a load. That load uses the
// current paint epoch's resources directly, or for any other epoch the persisted or
// loader-provided resources.
void KRVStyleTableService::loadStyleTableForMapStyle(
    int32_t mapStyle, int32_t epoch, std::shared_ptr<platform::DispatchQueue> callbackQueue,
    TableHandler handler) {
  std::string key = TableKey(epoch, mapStyle);
  {
    std::lock_guard lock(mutex_);
    if (auto table = lruCache_->objectForKey(key)) {
      callbackQueue->async([handler = std::move(handler), table] { handler(table); });
      return;
    }
    auto& waiting = inflightTableRequests_[key];
    waiting.push_back({std::move(callbackQueue), std::move(handler)});
    if (waiting.size() > 1) return;
  }
  auto current = currentEpochResources();
  if (current && current->currentPaintEpoch() == epoch) {
    continueLoadingTable(key, mapStyle, epoch, current);
    return;
  }
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  loadEpochResource(
      epoch, [weak, key, mapStyle, epoch](std::shared_ptr<KRVx_TVBEpochResources> resources) {
        if (auto self = weak.lock()) self->continueLoadingTable(key, mapStyle, epoch, resources);
      });
}

// Takes the URL of the first mapping with the style. Without one, all waiters get null. When no
// epoch is active, or the requested epoch is newer, the client parameters are asked on the main
// queue to refetch expecting it. For example, with active 10, a request for 11 refetches and a
// request for 9 does not.
void KRVStyleTableService::continueLoadingTable(
    const std::string& key, int32_t mapStyle, int32_t epoch,
    const std::shared_ptr<KRVx_TVBEpochResources>& resources) {
  std::string url;
  if (resources) {
    for (const auto& mapping : Mappings(*resources)) {
      if (static_cast<int32_t>(mapping->mapStyle()) == mapStyle) {
        url = mapping->url();
        break;
      }
    }
  }
  if (url.empty()) {
    completeKey(key, nullptr);
    int32_t active = activeEpoch();
    if (active == 0 || epoch > active) {
      std::weak_ptr<KRVStyleTableClientParameters> parameters = clientParameters_;
      platform::DispatchQueue::main()->async([parameters, epoch] {
        if (auto p = parameters.lock()) p->refetchClientParametersExpectingPaintEpoch(epoch);
      });
    }
    return;
  }
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  fetchStyleTableData(url, true, [weak, key, url, mapStyle](std::optional<platform::Data> data) {
    auto self = weak.lock();
    if (!self) return;
    // If neither the cache nor the server produced bytes, the loader's uncompressed bytes are
    // tried once more before decoding.
    if (!NonEmpty(data)) {
      if (auto loader = self->resourceLoader()) data = loader->styleTableForURLString(url);
    }
    std::shared_ptr<KRVStyleTable> table;
    if (NonEmpty(data)) table = self->decodeTable(key, url, mapStyle, *data);
    self->completeKey(key, std::move(table));
  });
}

// A thrown parse error counts as failure. A failed decode deletes the stored bytes for the URL so
// the next fetch goes to the loader or server again. The key appears only in the report.
std::shared_ptr<KRVStyleTable> KRVStyleTableService::decodeTable(const std::string& key,
                                                                 const std::string& url,
                                                                 int32_t mapStyle,
                                                                 const platform::Data& bytes) {
  std::shared_ptr<KRVLazyMultiZoomStyleTable> lazy;
  try {
    lazy = KRVLazyMultiZoomStyleTable::parseFromData(bytes);
  } catch (const std::exception&) {
    lazy = nullptr;
  }
  if (!lazy) {
    KRV_REPORT_ERROR_INTERNAL("Failed to decode styletable data for %s.", key.c_str());
    tablesCache_->deleteObjectDataWithName(url, nullptr);
    return nullptr;
  }
  return std::make_shared<KRVStyleTable>(std::move(lazy), true, mapStyle);
}

// Caches only non-null tables and removes the waiters under the lock. It then posts each handler
// to its own queue after unlocking, so handlers may call back into the service.
void KRVStyleTableService::completeKey(const std::string& key,
                                       std::shared_ptr<KRVStyleTable> table) {
  std::vector<TableRequest> waiting;
  {
    std::lock_guard lock(mutex_);
    if (table) lruCache_->setObject(table, key);
    auto found = inflightTableRequests_.find(key);
    if (found != inflightTableRequests_.end()) {
      waiting = std::move(found->second);
      inflightTableRequests_.erase(found);
    }
  }
  for (TableRequest& request : waiting) {
    if (!request.handler) continue;
    request.queue->async([handler = std::move(request.handler), table] { handler(table); });
  }
}

void KRVStyleTableService::loadEpochResource(
    int32_t epoch, std::function<void(std::shared_ptr<KRVx_TVBEpochResources>)> handler) {
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  std::string name = EpochResourcesName(epoch);
  epochResourcesCache_->loadObjectDataWithName(
      name, [weak, epoch, name, handler = std::move(handler)](
                const std::optional<platform::Data>& data, int32_t,
                const std::optional<platform::Date>&) {
        auto self = weak.lock();
        if (!self) return;
        // A corrupt stored entry is reported and deleted, so it is not parsed again on the next
        // request.
        if (NonEmpty(data)) {
          std::optional<platform::Error> error;
          auto parsed = KRVx_TVBEpochResources::parseFromData(*data, &error);
          if (parsed) {
            handler(parsed);
            return;
          }
          KRV_REPORT_ERROR_INTERNAL("Failed to decode cached EpochResources under %s",
                                    name.c_str());
          self->epochResourcesCache_->deleteObjectDataWithName(name, nullptr);
        }
        // Reached on a cache miss or after a corrupt entry; the loader result may also be null.
        handler(self->checkResourceLoaderForEpochResource(epoch));
      });
}

// Returns null when there is no loader, no resources, or empty encoded data. Resources that are
// found get persisted, so the next lookup of that epoch is served from the cache.
std::shared_ptr<KRVx_TVBEpochResources> KRVStyleTableService::checkResourceLoaderForEpochResource(
    int32_t epoch) {
  auto loader = resourceLoader();
  if (!loader) return nullptr;
  auto resources = loader->epochResourcesForEpoch(epoch);
  if (!resources || resources->data().empty()) return nullptr;
  storeEpochResources(epoch, *resources);
  return resources;
}

// Coalesces by URL: each waiter records whether it wants inflated bytes, and only the first starts
// the lookup. The table cache holds deflated bytes, so a hit completes with compressed data only
// and completeURL inflates for the waiters that need it. A miss goes to the loader or the server.
void KRVStyleTableService::fetchStyleTableData(const std::string& url, bool decompressed,
                                               DataHandler handler) {
  {
    std::lock_guard lock(mutex_);
    auto& waiting = inflightDataRequests_[url];
    waiting.push_back({decompressed, std::move(handler)});
    if (waiting.size() > 1) return;
  }
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  tablesCache_->loadObjectDataWithName(
      url, [weak, url](const std::optional<platform::Data>& data, int32_t,
                       const std::optional<platform::Date>&) {
        auto self = weak.lock();
        if (!self) return;
        if (NonEmpty(data)) {
          self->completeURL(url, data, std::nullopt);
        } else {
          self->fetchFromLoaderOrServer(url);
        }
      });
}

// The loader yields uncompressed bytes, which are deflated, stored and delivered in both forms.
// Missing or empty loader bytes fall through to the server.
void KRVStyleTableService::fetchFromLoaderOrServer(const std::string& url) {
  if (auto loader = resourceLoader()) {
    std::optional<platform::Data> bytes = loader->styleTableForURLString(url);
    if (NonEmpty(bytes)) {
      completeURL(url, compressedDataStoringTableURLString(url, *bytes), bytes);
      return;
    }
  }
  logAutomatedVEType(KRVStyleTableUsageLogger::kFetchedFromServer);
  requestStyleTable(url, kMaxTries);
}

// Sends one server resource request and on failure retries immediately while triesRemaining is
// above 1. For example, starting at 3 the requests run with 3, 2 and 1, and the third failure
// completes with no body. Only the first response entry is read, and any code other than 200
// counts as no table. The reply arrives on the table cache's callback queue.
void KRVStyleTableService::requestStyleTable(const std::string& url, int triesRemaining) {
  auto message = KRVx_PXHResourceRequestProto::message();
  message->setReferer(kStyleTableReferer);
  message->setUrl(url);
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  auto request = KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDServerResource, message, KRVx_PXHResourceResponseProto::descriptor(),
      tablesCache_->callbackQueue(),
      [weak, url, triesRemaining](KRVx_PBMessagePtr response,
                                  std::optional<platform::Error> error) {
        std::optional<platform::Data> body;
        if (error) {
          KRVx_LOG(ERROR) << "Error requesting StyleTable (" << url
                          << "): " << error->description();
        } else if (response) {
          auto array = static_cast<const KRVx_PXHResourceResponseProto&>(*response).responseArray();
          if (array && array->count() > 0) {
            auto first = std::static_pointer_cast<KRVx_PXHResourceResponseProto_Response>(
                array->objectAtIndex(0));
            if (first->responseCode() != 200) {
              KRVx_LOG(ERROR) << "StyleTable request failed (" << url
                              << "): " << first->responseCode();
            } else {
              body = first->body();
            }
          }
        }
        auto self = weak.lock();
        if (!self) return;
        if (body || triesRemaining - 1 < 1) {
          self->logAutomatedVEType(body ? KRVStyleTableUsageLogger::kServerReplyWithTable
                                        : KRVStyleTableUsageLogger::kLastTryWithoutTable);
          self->handleServerReply(url, std::move(body));
        } else {
          self->logAutomatedVEType(KRVStyleTableUsageLogger::kTryWithoutTableRetried);
          // Retries follow one another without delay.
          self->requestStyleTable(url, triesRemaining - 1);
        }
      });
  request->setHttpTimeout(kRequestTimeoutSeconds);
  connection_->sendRequest(request);
}

// Deflates and stores a received body. If deflation fails, waiters for compressed bytes get
// nothing, while waiters for inflated bytes still receive the body.
void KRVStyleTableService::handleServerReply(const std::string& url,
                                             std::optional<platform::Data> body) {
  std::optional<platform::Data> compressed;
  if (body) compressed = compressedDataStoringTableURLString(url, *body);
  completeURL(url, std::move(compressed), std::move(body));
}

// Empty input returns nullopt without storing anything. Deflated bytes are stored under the URL
// only when non-empty, and are returned either way.
std::optional<platform::Data> KRVStyleTableService::compressedDataStoringTableURLString(
    const std::string& url, const platform::Data& data) {
  if (data.empty()) return std::nullopt;
  std::optional<platform::Data> compressed = KRVx_qxb_dataByRawDeflatingData(data);
  if (NonEmpty(compressed)) {
    tablesCache_->storeObjectDataWithName(url, 0, *compressed, nullptr);
  } else {
    KRV_REPORT_ERROR_INTERNAL("Failed to deflate StyleTable");
  }
  return compressed;
}

// Removes the URL's waiters before notifying, so a handler that fetches the same URL starts a
// fresh lookup. Only non-empty compressed bytes count toward the loading epoch. Unlike
// completeKey, the handlers run synchronously on the calling thread.
void KRVStyleTableService::completeURL(const std::string& url,
                                       std::optional<platform::Data> compressed,
                                       std::optional<platform::Data> plain) {
  std::vector<DataRequest> waiting;
  {
    std::lock_guard lock(mutex_);
    auto found = inflightDataRequests_.find(url);
    if (found != inflightDataRequests_.end()) {
      waiting = std::move(found->second);
      inflightDataRequests_.erase(found);
    }
  }
  if (NonEmpty(compressed)) loadedDataForURLString(url);
  for (DataRequest& request : waiting) {
    if (!request.handler) continue;
    if (!request.wantsDecompressed) {
      request.handler(compressed);
      continue;
    }
    // Inflation happens at most once, and later waiters reuse plain. A failure deletes the stored
    // entry and clears both forms, so every later waiter in the list gets nullopt.
    if (!plain && NonEmpty(compressed)) {
      // Capped: stored or served bytes that inflate beyond any real table are undecodable.
      plain = KRVx_qxb_dataByRawInflatingData(*compressed, nullptr, kMaxInflatedTableBytes);
      if (!NonEmpty(plain)) {
        KRV_REPORT_ERROR_INTERNAL("Failed to inflate data for %s", url.c_str());
        tablesCache_->deleteObjectDataWithName(url, nullptr);
        plain.reset();
        compressed.reset();
      }
    }
    request.handler(plain);
  }
}

// Empties both persistent caches and the LRU, zeroes the active and loading epochs, and fails
// every waiter: table waiters on their own queues, data waiters synchronously. A reload is then
// scheduled on the main queue, and an active-epoch update is posted.
void KRVStyleTableService::clearAndReset() {
  epochResourcesCache_->deleteObjectDataCacheWithCompletionHandler([] {});
  tablesCache_->deleteObjectDataCacheWithCompletionHandler([] {});
  std::map<std::string, std::vector<TableRequest>> tables;
  std::map<std::string, std::vector<DataRequest>> datas;
  {
    std::lock_guard lock(mutex_);
    lruCache_->removeAllObjects();
    setActiveEpoch(0);
    // With loadingEpoch_ at 0, loadedDataForURLString ignores bytes from fetches that were started
    // before the reset.
    loadingEpoch_ = 0;
    urlsPending_.reset();
    tables.swap(inflightTableRequests_);
    datas.swap(inflightDataRequests_);
  }
  for (auto& [key, requests] : tables) {
    for (TableRequest& request : requests) {
      if (request.handler)
        request.queue->async([handler = std::move(request.handler)] { handler(nullptr); });
    }
  }
  for (auto& [url, requests] : datas) {
    for (DataRequest& request : requests) {
      if (request.handler) request.handler(std::nullopt);
    }
  }
  std::weak_ptr<KRVStyleTableService> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    if (auto self = weak.lock()) self->loadCurrentStyleTables();
  });
  post(kKRVStyleTableServiceActiveEpochUpdate);
}

// Waits on the epoch cache first and on the table cache only if that succeeded. Each gets the full
// timeout, so the total wait can reach twice the given seconds.
bool KRVStyleTableService::waitForCachesWithTimeout(double seconds) {
  return epochResourcesCache_->waitForQueueWithTimeout(seconds) &&
         tablesCache_->waitForQueueWithTimeout(seconds);
}
