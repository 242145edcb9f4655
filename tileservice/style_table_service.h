#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tileservice/style_table_service_protocol.h"
#include "base/krv_lru_cache.h"
#include "platform/foundation/data.h"
#include "platform/foundation/notification_center.h"
#include "tileservice/style_table_client_parameters.h"

class KRVBRAIDConnectionProtocol;
class KRVCacheStorageDescriptor;
class KRVObjectDataCache;
class KRVStyleTable;
class KRVStyleTableUsageLogger;
class KRVUserEvent3Logger;
class KRVx_TVBEpochResources;

namespace platform {
class DispatchQueue;
}

// Posted with the service as object when the enabled state changed.
inline constexpr const char kKRVStyleTableServiceStateChange[] =
    "com.orvane.maps.KRVStyleTableServiceStateChange";
// Posted with the service as object when the active epoch was set by arriving style tables, or
// the service was reset.
inline constexpr const char kKRVStyleTableServiceActiveEpochUpdate[] =
    "com.orvane.maps.KRVStyleTableServiceActiveEpochUpdate";

// Keeps the global style tables that vector tiles of globally styled tile types are drawn with.
// The servers publish them per paint epoch; the client parameters' paint group names the current
// epoch and each map style's table URL. The service fetches the current epoch's tables (request
// 39), keeps their raw-deflated bytes and the epoch resources in the object cache of its store,
// decodes tables lazily into a small LRU (one slot per map style), merges concurrent requests of
// one table or one URL, and tells the rest of the system which epoch is active; the active epoch
// survives restarts.
class KRVStyleTableService : public KRVStyleTableServiceProtocol,
                             public std::enable_shared_from_this<KRVStyleTableService> {
  struct Passkey {};

 public:
  using TableHandler = std::function<void(std::shared_ptr<KRVStyleTable> table)>;
  using DataHandler = std::function<void(std::optional<platform::Data> data)>;

  static constexpr int32_t kEpochResourcesObjectType = 7;
  static constexpr int32_t kTablesObjectType = 8;
  static constexpr const char kEpochResourcesCacheName[] = "KRVStyleTableServiceERCache";
  static constexpr const char kTablesCacheName[] = "KRVStyleTableServiceTableCache";
  static constexpr const char kLRUCacheName[] = "KRVStyleTableServiceLRU";
  static constexpr const char kActiveEpochKey[] = "ActiveEpochKey";
  static constexpr uint64_t kMaxEpochResources = 6;
  static constexpr uint64_t kMaxTablesPerMapStyle = 6;
  static constexpr int kMaxTries = 3;
  static constexpr double kRequestTimeoutSeconds = 90;
  // The largest decoded style table; anything that inflates beyond is treated as undecodable.
  static constexpr size_t kMaxInflatedTableBytes = size_t{64} << 20;

  // The map styles the service graph loads eagerly.
  static std::vector<int32_t> defaultMapStyles() { return {8, 11, 10, 5, 13, 7, 12}; }

  // Null without a connection or client parameters. Without a descriptor (no folder to keep a
  // store in) the tables come from the server each time and nothing is kept on disk. Usage is
  // logged only with a user-event logger.
  static std::shared_ptr<KRVStyleTableService> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
      std::shared_ptr<KRVStyleTableClientParameters> clientParameters,
      std::shared_ptr<KRVCacheStorageDescriptor> descriptor, std::vector<int32_t> mapStyles,
      std::shared_ptr<KRVUserEvent3Logger> userEvent3Logger = nullptr);
  KRVStyleTableService(Passkey, std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                       std::shared_ptr<KRVStyleTableClientParameters> clientParameters,
                       std::vector<int32_t> mapStyles);
  ~KRVStyleTableService();
  KRVStyleTableService(const KRVStyleTableService&) = delete;
  KRVStyleTableService& operator=(const KRVStyleTableService&) = delete;

  bool enabled() const override;
  // 0 when none.
  int32_t activeEpoch() const override;
  bool hasActiveEpoch() const { return activeEpoch() != 0; }
  // Installed right after creation.
  void setResourceLoader(std::shared_ptr<KRVStyleTableServiceResourceLoader> loader);

  // Delivers the decoded global style table of (map style, epoch), or null, on the queue.
  void loadStyleTableForMapStyle(int32_t mapStyle, int32_t epoch,
                                 std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                 TableHandler handler);
  // Forgets every cached table and epoch, answers waiting callers with null and starts loading
  // again (on the main queue).
  void clearAndReset();

  void overrideEnabled(bool enabled);
  bool hasOverride() const;
  void clearOverride();

  const std::vector<int32_t>& mapStyles() const { return mapStyles_; }
  // The two object caches' work, for tests and shutdown.
  bool waitForCachesWithTimeout(double seconds);

  // "%d/%d": epoch, then map style.
  static std::string TableKey(int32_t epoch, int32_t mapStyle);
  // The stored form of the active epoch: its decimal digits (a minus sign before negatives).
  static platform::Data EncodeActiveEpoch(int32_t epoch);
  // Nothing for anything but that exact form within the 32-bit range.
  static std::optional<int32_t> DecodeActiveEpoch(const platform::Data& data);

 private:
  struct TableRequest {
    std::shared_ptr<platform::DispatchQueue> queue;
    TableHandler handler;
  };
  struct DataRequest {
    bool wantsDecompressed = false;
    DataHandler handler;
  };

  void start(const std::shared_ptr<KRVCacheStorageDescriptor>& descriptor,
             std::shared_ptr<KRVUserEvent3Logger> userEvent3Logger);
  void logAutomatedVEType(int32_t veType);
  void didCompleteAnInitializationTask();
  void updateEnabledState();
  void clientParametersNotification(const platform::Notification& notification);
  void loadCurrentStyleTables();
  void loadedDataForURLString(const std::string& url);
  // Under the lock.
  void setActiveEpoch(int32_t epoch);
  void continueLoadingTable(const std::string& key, int32_t mapStyle, int32_t epoch,
                            const std::shared_ptr<KRVx_TVBEpochResources>& resources);
  std::shared_ptr<KRVStyleTable> decodeTable(const std::string& key, const std::string& url,
                                             int32_t mapStyle, const platform::Data& bytes);
  void completeKey(const std::string& key, std::shared_ptr<KRVStyleTable> table);
  void loadEpochResource(int32_t epoch,
                         std::function<void(std::shared_ptr<KRVx_TVBEpochResources>)> handler);
  std::shared_ptr<KRVx_TVBEpochResources> checkResourceLoaderForEpochResource(int32_t epoch);
  void storeEpochResources(int32_t epoch, const KRVx_TVBEpochResources& resources);
  void fetchStyleTableData(const std::string& url, bool decompressed, DataHandler handler);
  void fetchFromLoaderOrServer(const std::string& url);
  void requestStyleTable(const std::string& url, int triesRemaining);
  void handleServerReply(const std::string& url, std::optional<platform::Data> body);
  std::optional<platform::Data> compressedDataStoringTableURLString(const std::string& url,
                                                                    const platform::Data& data);
  void completeURL(const std::string& url, std::optional<platform::Data> compressed,
                   std::optional<platform::Data> plain);
  std::shared_ptr<KRVx_TVBEpochResources> currentEpochResources() const;
  std::shared_ptr<KRVStyleTableServiceResourceLoader> resourceLoader() const;
  void post(const char* name);

  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  const std::shared_ptr<KRVStyleTableClientParameters> clientParameters_;
  const std::vector<int32_t> mapStyles_;
  std::shared_ptr<KRVObjectDataCache> epochResourcesCache_;
  std::shared_ptr<KRVObjectDataCache> tablesCache_;
  std::vector<platform::NotificationObserverToken> observers_;
  std::shared_ptr<KRVStyleTableUsageLogger> logger_;

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<KRVStyleTableServiceResourceLoader> resourceLoader_;
  std::shared_ptr<KRVLRUCache<std::string, KRVStyleTable>> lruCache_;
  std::map<std::string, std::vector<TableRequest>> inflightTableRequests_;
  std::map<std::string, std::vector<DataRequest>> inflightDataRequests_;
  int initializationTasksPending_ = 3;
  int32_t loadingEpoch_ = 0;
  std::optional<std::set<std::string>> urlsPending_;
  int32_t activeEpoch_ = 0;
  bool enabled_ = false;
  bool haveOverride_ = false;
};
