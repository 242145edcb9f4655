#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "services/visual_element.h"

class KRVTimingClock;
class KRVx_PXHUserEvent3;

// One impression of a visual element: its type, code and visibility; when it was seen does not
// take part in equality.
class KRVImpression {
 public:
  KRVImpression(int32_t veType, std::optional<std::string> vzc, int64_t timestamp, bool isVisible)
      : veType_(veType), vzc_(std::move(vzc)), timestamp_(timestamp), visible_(isVisible) {}

  int32_t veType() const { return veType_; }
  const std::optional<std::string>& vzc() const { return vzc_; }
  int64_t timestamp() const { return timestamp_; }
  bool isVisible() const { return visible_; }

  bool operator==(const KRVImpression& other) const {
    return veType_ == other.veType_ && vzc_ == other.vzc_ && visible_ == other.visible_;
  }
  // (veType + m) × m + hash(vzc), m = 31 when visible and 29 when not.
  uint64_t hash() const;

 private:
  int32_t veType_;
  std::optional<std::string> vzc_;
  int64_t timestamp_;
  bool visible_;
};

struct KRVImpressionHash {
  size_t operator()(const KRVImpression& impression) const {
    return static_cast<size_t>(impression.hash());
  }
};

// Impressions gathered without duplicates per event id (none is a key of its own) until the
// logger turns them into one event. Belongs to the calling (main) thread; not locked.
class KRVUserEvent3ImpressionSet {
 public:
  static constexpr const char kImpressionCountChangedNotification[] =
      "com.orvane.Maps.ImpressionCountChangedNotification";
  using ImpressionSet = std::unordered_set<KRVImpression, KRVImpressionHash>;
  // Keyed by event id; nothing stands for "no event id".
  using Impressions = std::map<std::optional<std::string>, ImpressionSet>;

  explicit KRVUserEvent3ImpressionSet(std::shared_ptr<KRVTimingClock> timingClock);

  template <class T>
  bool add(const T* object) {
    return add(KRVVisualElementRoles::of(object));
  }
  template <class T>
  bool add(const T* object, int32_t veType) {
    return add(KRVVisualElementRoles::of(object), veType);
  }
  bool add(const KRVVisualElementRoles& object);
  bool add(const KRVVisualElementRoles& object, int32_t veType);
  bool addVeType(int32_t veType);
  bool addEi(const std::optional<std::string>& ei, const std::optional<std::string>& vzc,
             int32_t veType, bool isVisible);

  uint64_t count() const { return count_; }
  void removeAllObjects();
  // The impressions as one event (impressions and lite elements, index for index), or null.
  std::shared_ptr<KRVx_PXHUserEvent3> userEvent() const;
  // Moves every impression into target (a null target is reported and nothing changes).
  void transferAllObjectsToSet(KRVUserEvent3ImpressionSet* target);
  // Adds when no equal impression is there; answers whether it was added.
  bool addImpression(const KRVImpression& impression, ImpressionSet& set);
  void postCountChangedNotification();

  bool shouldPostImpressionCountChangedNotification() const { return shouldPost_; }
  void setShouldPostImpressionCountChangedNotification(bool post) { shouldPost_ = post; }
  const Impressions& pendingImpressions() const { return pendingImpressions_; }

 private:
  std::shared_ptr<KRVTimingClock> timingClock_;
  Impressions pendingImpressions_;
  uint64_t count_ = 0;
  bool shouldPost_ = false;
};
