/*
 * Keeps decoded tiles in memory through a KRVLRUCache keyed by coordinates that are compared by
 * value, alongside a set of coordinates marked not found that is created when first needed. Each
 * public method takes the mutex first, so LRU calls and the update predicate run inside the lock.
 * Lookups check the not-found set before the LRU, and only removeAllObjects empties that set. An
 * optional observer of memory-warning notifications drops unreserved tiles, and the destructor
 * removes it.
 */
#include "tileservice/tile_mem_cache.h"

#include <cstdio>

#include "platform/foundation/application.h"

// lru_ comes from LRU::create, and every method below checks it for null before using it.
KRVTileMemCache::KRVTileMemCache(uint64_t maxCount, bool removeUnreservedOnMemoryWarnings,
                                 std::shared_ptr<KRVTile> notFoundMarker,
                                 UpdatePredicate updatePredicate)
    : lru_(LRU::create(maxCount, "TileMemCache")),
      notFoundMarker_(std::move(notFoundMarker)),
      updatePredicate_(std::move(updatePredicate)) {
  if (removeUnreservedOnMemoryWarnings) {
    // The observation ends in the destructor, before the cache goes.
    memoryWarningObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
        std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
        [this](const platform::Notification&) { removeAllUnreservedObjects(); });
  }
}

KRVTileMemCache::~KRVTileMemCache() {
  // A token of 0 means no observer was added, because memory warnings were not requested.
  if (memoryWarningObserver_ != 0) {
    platform::NotificationCenter::defaultCenter()->removeObserver(memoryWarningObserver_);
  }
}

void KRVTileMemCache::setObject(std::shared_ptr<KRVTile> object, const KRVTileCoordsPtr& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Null tiles and null keys are ignored, and so is every store when there is no LRU.
  if (!lru_ || !object || !key) return;
  if (updatePredicate_) {
    // Looking up the existing tile through the LRU also makes it the most recent, so a refused
    // update still protects that tile from eviction.
    std::shared_ptr<KRVTile> existing = lru_->objectForKey(Key{key});
    if (existing && !updatePredicate_(existing, object)) return;
  }
  lru_->setObject(std::move(object), Key{key});
}

std::shared_ptr<KRVTile> KRVTileMemCache::objectForKey(const KRVTileCoordsPtr& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Marks win over stored tiles, so a tile stored after markKeyAsNotFound stays hidden until
  // removeAllObjects.
  if (notFound_ && notFound_->count(key) > 0) return notFoundMarker_;
  return lru_ ? lru_->objectForKey(Key{key}) : nullptr;
}

std::shared_ptr<KRVTile> KRVTileMemCache::removeObjectForKey(const KRVTileCoordsPtr& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return lru_ ? lru_->removeObjectForKey(Key{key}) : nullptr;
}

void KRVTileMemCache::markKeyAsNotFound(const KRVTileCoordsPtr& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The set is created on first use and dropped by removeAllObjects.
  if (!notFound_) notFound_.emplace();
  notFound_->insert(key);
}

void KRVTileMemCache::removeAllObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lru_) lru_->removeAllObjects();
  // Resetting the optional clears every not-found mark along with the tiles.
  notFound_.reset();
}

void KRVTileMemCache::removeAllUnreservedObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lru_) lru_->removeAllUnreservedObjects();
}

void KRVTileMemCache::reserveSet(const KRVTileCoordsSet& keys, const void* client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lru_) return;
  // Wraps each coordinate in the LRU's value-compared key before passing the set to the LRU.
  LRU::KeySet reserved;
  for (const KRVTileCoordsPtr& coords : keys) reserved.insert(Key{coords});
  lru_->reserveSet(reserved, client);
}

void KRVTileMemCache::cancelReservationForClient(const void* client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lru_) lru_->cancelReservationForClient(client);
}

size_t KRVTileMemCache::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lru_ ? lru_->count() : 0;
}

std::string KRVTileMemCache::description() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // 128 bytes hold the fixed text, one pointer and two counts; snprintf cuts off anything longer.
  char text[128];
  std::snprintf(text, sizeof text, "KRVTileMemCache %p: lru: %zu, notFound: %zu",
                static_cast<const void*>(this), lru_ ? lru_->count() : size_t{0},
                notFound_ ? notFound_->size() : size_t{0});
  return text;
}
