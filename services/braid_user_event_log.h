#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

class KRVBRAIDConnectionProtocol;
class KRVx_PXHMapsSuggestLog;
class KRVx_PXHUserEventRequestProto_Event;
class TVCSClock;

// Small usage events, kept in a file so that they survive the process and sent to the map server
// as request 125 once their serialised list reaches 600 bytes. Events older than seven days are
// dropped. Events handed to the server stay in the file until its reply has been read; a failed
// request puts them back in front of the pending list. Any thread.
class KRVBRAIDUserEventLog : public std::enable_shared_from_this<KRVBRAIDUserEventLog> {
  struct Passkey {};

 public:
  using EventPtr = std::shared_ptr<KRVx_PXHUserEventRequestProto_Event>;

  static constexpr int64_t kMaxEventAgeMillis = 604'800'000;
  static constexpr uint64_t kSendThresholdBytes = 600;
  static constexpr uint64_t kMaxTimeDeltaMillis = 6'553'500;
  static constexpr int32_t kSuggestLogEventType = 73;

  // Null without a connection or a clock, or with an empty path. Loads the file and prunes it.
  static std::shared_ptr<KRVBRAIDUserEventLog> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::shared_ptr<TVCSClock> clock,
      std::string storagePath);
  KRVBRAIDUserEventLog(Passkey, std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                       std::shared_ptr<TVCSClock> clock, std::string storagePath);

  // Sends every pending event now, unless sending is suspended or another batch is still out.
  void sendLog();
  void suspendSending();
  void resumeSending();
  bool sendingSuspended() const;

  void addEventType(int32_t type, const std::string& status = {},
                    const std::string& dataString = {});
  void addEventTypeWithDataFormat(int32_t type, const std::string& status, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // Values and keys alternate, value first, up to the first absent entry. A value without a key
  // raises "NSInvalidArgumentException" "Got a nil key".
  void addEventTypeWithTupleValuesAndKeys(
      int32_t type, const std::string& status,
      std::initializer_list<std::optional<platform::Value>> valuesAndKeys);
  void addEventTypeWithTupleDictionary(int32_t type, const std::string& status,
                                       const platform::Value::Dictionary& tuples);
  void addSuggestLogEvent(std::shared_ptr<KRVx_PXHMapsSuggestLog> suggestLog);

  // A copy of the pending list; empty when there is none.
  std::vector<EventPtr> pendingEvent() const;

  const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection() const { return connection_; }
  const std::shared_ptr<TVCSClock>& timingClock() const { return clock_; }
  const std::string& storagePath() const { return storagePath_; }

  // Drops events from the front while they are older than the cutoff (clamped at 0); answers
  // whether any went.
  static bool PruneOldEventsFromEventArray(std::vector<EventPtr>& events, int64_t cutoff);

 private:
  void internalAddEventType(int32_t type, const std::string& status, const std::string& data,
                            std::shared_ptr<KRVx_PXHMapsSuggestLog> suggestLog);
  // Saves the list, or sends it once it is big enough; runs on the file-I/O queue.
  void saveStep();
  void writeFileLocked();
  void batchAnswered(uint64_t batch);
  void batchFailed(uint64_t batch);

  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
  const std::shared_ptr<TVCSClock> clock_;
  const std::string storagePath_;
  mutable std::recursive_mutex mutex_;
  std::vector<EventPtr> pendingEvents_;
  // Events handed to the server whose reply has not been read; kept in the file meanwhile.
  std::vector<EventPtr> inFlightEvents_;
  uint64_t inFlightBatch_ = 0;
  uint64_t nextBatch_ = 1;
  bool savePending_ = false;
  bool sendingSuspended_ = false;
};

// The tuple text of the data strings: "|" then "key=value|" or "key|" per item.
std::string KRVSanitizedKeyForUserEventTuple(const std::string& key);
std::string KRVSanitizedValueForUserEventTuple(const std::string& value);
// A string or a number gives the value text; anything else none.
void KRVAppendUserEventTupleToDataString(const std::string& key, const platform::Value& value,
                                         std::string& dataString);
