/*
 * Recycles GL texture names by image signature under one mutex. A release puts the name on its
 * signature's stack of idle names and adds its bytes to the footprint. It also moves the signature
 * to the tail of the LRU list and then evicts from the head until the footprint fits.
 * _currentFootprint counts only idle textures, and orphans_ holds in-use names that clear() has
 * already forgotten. GL deletions are gathered under the lock and issued after it is dropped.
 */
#include "renderer/texture_pool.h"

#include <utility>

#include "renderer/gl_state.h"

using krvcore::renderer::GLState;
using krvcore::renderer::ImageDataSignature;

KRVTexturePool::KRVTexturePool(uint64_t capacity) : capacity_(capacity) {}

// Deletes idle textures through clear(), so the destroying thread needs a current GL context.
KRVTexturePool::~KRVTexturePool() { clear(); }

uint32_t KRVTexturePool::getTextureIDForSignature(const ImageDataSignature& signature,
                                                  bool* is_new) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Taking a name from the pool already subtracts its bytes from the footprint.
  if (uint32_t name = takeTextureIDFromPoolForSignature(signature); name != 0) {
    _texIDToStateMap[name].in_use = true;
    if (is_new != nullptr) *is_new = false;
    return name;
  }
  const uint32_t name = genTexture();
  // A zero name from GenTextures is not recorded, but it is still returned with is_new set.
  if (name != 0) _texIDToStateMap[name] = Record{signature, true};
  if (is_new != nullptr) *is_new = true;
  return name;
}

void KRVTexturePool::releaseTextureID(uint32_t name) {
  std::vector<uint32_t> doomed;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // An orphan is deleted right away rather than pooled, because its signature record is gone.
    if (orphans_.erase(name) != 0) {
      doomed.push_back(name);
    } else {
      auto found = _texIDToStateMap.find(name);
      if (found == _texIDToStateMap.end() || !found->second.in_use) return;
      found->second.in_use = false;
      const ImageDataSignature signature = found->second.signature;
      _sigToPooledIDsMap[signature].push_back(name);
      _currentFootprint += signature.byte_size;
      updateSignatureLRU(signature);
      // Eviction may delete the very name just released, because the stack's top goes first.
      doomed = cleanUp();
    }
  }
  deleteTextures(doomed);
}

void KRVTexturePool::clear() {
  std::vector<uint32_t> doomed;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [name, record] : _texIDToStateMap) {
      if (record.in_use) {
        orphans_[name] = true;
      } else {
        doomed.push_back(name);
      }
    }
    _texIDToStateMap.clear();
    _sigToPooledIDsMap.clear();
    _sigLRU.clear();
    _currentFootprint = 0;
  }
  deleteTextures(doomed);
}

uint64_t KRVTexturePool::currentFootprint() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return _currentFootprint;
}

size_t KRVTexturePool::idleCountForSignature(const ImageDataSignature& signature) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = _sigToPooledIDsMap.find(signature);
  return found == _sigToPooledIDsMap.end() ? 0 : found->second.size();
}

uint32_t KRVTexturePool::takeTextureIDFromPoolForSignature(const ImageDataSignature& signature) {
  auto found = _sigToPooledIDsMap.find(signature);
  if (found == _sigToPooledIDsMap.end()) return 0;
  // The back of the stack is the most recently released name.
  const uint32_t name = found->second.back();
  found->second.pop_back();
  if (found->second.empty()) _sigToPooledIDsMap.erase(found);
  _currentFootprint -= signature.byte_size;
  return name;
}

void KRVTexturePool::updateSignatureLRU(const ImageDataSignature& signature) {
  _sigLRU.remove(signature);
  _sigLRU.push_back(signature);
}

std::vector<uint32_t> KRVTexturePool::cleanUp() {
  std::vector<uint32_t> doomed;
  while (_currentFootprint > capacity_ && !_sigLRU.empty()) {
    const ImageDataSignature oldest = _sigLRU.front();
    if (uint32_t name = takeTextureIDFromPoolForSignature(oldest); name != 0) {
      _texIDToStateMap.erase(name);
      doomed.push_back(name);
    } else {
      // A signature with no idle names left is dropped from the LRU list only when it reaches the
      // front.
      _sigLRU.pop_front();
    }
  }
  return doomed;
}

uint32_t KRVTexturePool::genTexture() {
  uint32_t name = 0;
  GLState::GenTextures(1, &name);
  return name;
}

void KRVTexturePool::deleteTextures(const std::vector<uint32_t>& names) {
  if (!names.empty()) GLState::DeleteTextures(static_cast<int32_t>(names.size()), names.data());
}
