#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/notification_center.h"

class KRVStyleTableService;
class KRVUserEvent3Logger;

// The style table service's usage logging: automated interactions of visual-element types, and
// whether tile fetching is blocked (enabled with no active epoch), logged when that changes.
class KRVStyleTableUsageLogger {
 public:
  static constexpr int32_t kAutomatedInteraction = 8;
  static constexpr int32_t kFetchedFromServer = 9870;
  static constexpr int32_t kNoEpochResources = 9872;
  static constexpr int32_t kTileFetchingBlocked = 9874;
  static constexpr int32_t kTileFetchingUnblocked = 9875;
  static constexpr int32_t kServerReplyWithTable = 12319;
  static constexpr int32_t kLastTryWithoutTable = 12324;
  static constexpr int32_t kTryWithoutTableRetried = 12325;

  explicit KRVStyleTableUsageLogger(std::shared_ptr<KRVUserEvent3Logger> logger);
  ~KRVStyleTableUsageLogger();
  KRVStyleTableUsageLogger(const KRVStyleTableUsageLogger&) = delete;
  KRVStyleTableUsageLogger& operator=(const KRVStyleTableUsageLogger&) = delete;

  // Follows the owner's state and epoch notifications from now on, starting with its state now.
  void attach(const std::shared_ptr<KRVStyleTableService>& owner);
  void logAutomatedVEType(int32_t veType);
  void updateTileFetchingState();

 private:
  const std::shared_ptr<KRVUserEvent3Logger> logger_;
  std::weak_ptr<KRVStyleTableService> owner_;
  std::vector<platform::NotificationObserverToken> observers_;
  std::mutex mutex_;
  bool tileFetchingBlocked_ = false;
};
