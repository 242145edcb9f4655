/*
 * Declares a tile request: a tile index plus an optional analytics timer and failure counter, held
 * by shared pointer. Equality and hashing look only at the index. Two requests for one tile that
 * carry different analytics objects are therefore equal and collapse to one entry in a hashed set.
 * The cache key is the index's text.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "panoramas/kerbline_tile_index.h"

class KRVAnalyticsCounter;
class KRVAnalyticsTimer;

// One tile wanted. Immutable; identified by its index, whose text is also its tile-cache key.
class KRVKerblineTileRequest {
 public:
  // The timer and counter default to null for requests that report no analytics.
  KRVKerblineTileRequest(KRVKerblineTileIndex index,
                         std::shared_ptr<KRVAnalyticsTimer> completionTimer = nullptr,
                         std::shared_ptr<KRVAnalyticsCounter> failureCounter = nullptr)
      : index_(std::move(index)),
        completionTimer_(std::move(completionTimer)),
        failureCounter_(std::move(failureCounter)) {}
  virtual ~KRVKerblineTileRequest() = default;

  // Returns a reference into the index, valid only while that index lives.
  static const std::string& cacheKeyForIndex(const KRVKerblineTileIndex& index) {
    return index.stringValue();
  }

  const KRVKerblineTileIndex& index() const { return index_; }
  const std::string& cacheKey() const { return cacheKeyForIndex(index_); }
  const std::string& panoramaID() const { return index_.panoramaID(); }
  const std::string& stringValue() const { return index_.stringValue(); }
  const std::shared_ptr<KRVAnalyticsTimer>& completionTimer() const { return completionTimer_; }
  const std::shared_ptr<KRVAnalyticsCounter>& failureCounter() const { return failureCounter_; }

  // Whether the object is a tile request (subclasses included).
  virtual bool isKerblineTileRequest() const { return true; }
  // Asks the other side whether it is a request, then compares index text; the timer and counter
  // play no part.
  bool operator==(const KRVKerblineTileRequest& other) const {
    return other.isKerblineTileRequest() && index_ == other.index_;
  }
  size_t hash() const { return index_.hash(); }

 private:
  KRVKerblineTileIndex index_;
  std::shared_ptr<KRVAnalyticsTimer> completionTimer_;
  std::shared_ptr<KRVAnalyticsCounter> failureCounter_;
};
