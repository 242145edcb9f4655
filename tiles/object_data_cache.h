#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/date.h"

namespace platform {
class DispatchQueue;
}

// A persistent cache of named byte objects of one object type, each with the version its
// producer gave it and the date of its last store, bounded by a count. The server resources and
// the style table service keep their objects in one; the tile services implement it on the
// cache store. Every operation returns at once and delivers asynchronously on the cache's
// callback queue.
class KRVObjectDataCache {
 public:
  using NamesCompletion = std::function<void(const std::optional<std::vector<std::string>>&)>;
  // (bytes, version, updatedDate); (nullopt, 0, nullopt) for a missing object.
  using LoadCompletion =
      std::function<void(const std::optional<platform::Data>& data, int32_t version,
                         const std::optional<platform::Date>& updatedDate)>;
  using BoolCompletion = std::function<void(bool)>;
  // (name, updatedDate, version, position in the walk from the most recent, count) → keep.
  using FindTest = std::function<bool(const std::string& name, platform::Date updatedDate,
                                      uint32_t version, size_t index, size_t count)>;

  virtual ~KRVObjectDataCache() = default;

  // Opens the store and indexes the objects; delivers their names, nullopt without a store.
  virtual void startWithCompletionHandler(NamesCompletion completion) = 0;
  virtual void loadObjectDataWithName(const std::string& name, LoadCompletion completion) = 0;
  // Stores every object of the map with one version; false when any of them failed.
  virtual void storeObjectNamesAndData(const std::map<std::string, platform::Data>& objects,
                                       int32_t version, BoolCompletion completion) = 0;
  void storeObjectDataWithName(const std::string& name, int32_t version, platform::Data data,
                               BoolCompletion completion) {
    storeObjectNamesAndData({{name, std::move(data)}}, version, std::move(completion));
  }
  virtual void deleteObjectDataWithNames(const std::vector<std::string>& names,
                                         BoolCompletion completion) = 0;
  void deleteObjectDataWithName(const std::string& name, BoolCompletion completion) {
    deleteObjectDataWithNames({name}, std::move(completion));
  }
  // The names the test accepts, most recently used first; only the index is consulted.
  virtual void findObjectDataPassingTest(
      FindTest test, std::function<void(const std::vector<std::string>&)> completion) = 0;
  virtual void deleteObjectDataCacheWithCompletionHandler(std::function<void()> completion) = 0;

  // The bound (0: none), effective from the next store.
  virtual void setMaxCount(uint64_t maxCount) = 0;
  virtual uint64_t maxCount() const = 0;
  virtual bool waitForQueueWithTimeout(double seconds) = 0;
  virtual std::shared_ptr<platform::DispatchQueue> callbackQueue() const = 0;
};
