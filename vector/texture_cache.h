#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/reffed_ptr.h"
#include "renderer/texture_state.h"

namespace krvcore::vector {

// Texture states keyed by text, shared by the tiles of a map; the least recently used entry
// goes once more than the capacity are held. Safe to use from several threads.
class TextureCache {
 public:
  TextureCache(size_t capacity, std::string name) : capacity_(capacity), name_(std::move(name)) {}
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The cached state, or null.
  base::reffed_ptr<renderer::TextureState> TextureForKey(const std::string& key);
  // Stores the state unless the key is present; the state held for the key afterwards.
  base::reffed_ptr<renderer::TextureState> AddTextureForKey(
      const base::reffed_ptr<renderer::TextureState>& texture, const std::string& key);

  const std::string& name() const { return name_; }
  size_t size() const;

 private:
  using Entry = std::pair<std::string, base::reffed_ptr<renderer::TextureState>>;

  const size_t capacity_;
  const std::string name_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace krvcore::vector
