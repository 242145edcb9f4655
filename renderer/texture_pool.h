#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "renderer/image_data.h"

// Textures released by tiles, kept by shape so that the next tile of the same shape takes the
// name and replaces its pixels with a sub-image upload. Idle textures are bounded by a byte
// capacity; the shape released least recently loses its idle textures first. Safe to use from
// any thread; the GL calls run on the caller's current context.
class KRVTexturePool {
 public:
  explicit KRVTexturePool(uint64_t capacity);
  ~KRVTexturePool();
  KRVTexturePool(const KRVTexturePool&) = delete;
  KRVTexturePool& operator=(const KRVTexturePool&) = delete;

  // An idle name of the shape (the most recently released one), else a new name; is_new tells
  // which, since a new name has no storage yet.
  uint32_t getTextureIDForSignature(const krvcore::renderer::ImageDataSignature& signature,
                                    bool* is_new);
  // Gives a handed-out name back. Names the pool does not know, and names already idle, are
  // ignored: two idle entries of one name would later hand it to two owners.
  void releaseTextureID(uint32_t name);
  // Deletes the idle textures and forgets every name. Names still handed out are deleted when
  // their owners release them, so no owner ever draws a name given to another.
  void clear();

  uint64_t currentFootprint() const;
  uint64_t capacity() const { return capacity_; }
  // Idle names of a shape; for tests and diagnostics.
  size_t idleCountForSignature(const krvcore::renderer::ImageDataSignature& signature) const;

 private:
  struct Record {
    krvcore::renderer::ImageDataSignature signature;
    bool in_use = false;
  };

  // All below run with the lock held.
  uint32_t takeTextureIDFromPoolForSignature(const krvcore::renderer::ImageDataSignature& sig);
  void updateSignatureLRU(const krvcore::renderer::ImageDataSignature& signature);
  // Evicts until the footprint fits and answers the names to delete once the lock is dropped.
  std::vector<uint32_t> cleanUp();

  static uint32_t genTexture();
  static void deleteTextures(const std::vector<uint32_t>& names);

  mutable std::mutex mutex_;
  std::map<uint32_t, Record> _texIDToStateMap;
  std::map<krvcore::renderer::ImageDataSignature, std::vector<uint32_t>> _sigToPooledIDsMap;
  std::list<krvcore::renderer::ImageDataSignature> _sigLRU;
  // Names handed out before clear, deleted at their release.
  std::map<uint32_t, bool> orphans_;
  uint64_t _currentFootprint = 0;
  const uint64_t capacity_;
};
