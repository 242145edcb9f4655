/*
 * Implements value-compared label sources and a set that keeps one source per value. A source's
 * hash combines the standard string hash of its name with its two flags, and it is cached after
 * first use. The set stores sources in a vector and maps slot keys to their indices. A lookup
 * starts at the hash and walks up one key at a time past unequal sources, and Add uses the free
 * key that Find reports.
 */
#include "vector/label_source.h"

#include <functional>

#include "base/string_printf.h"

namespace krvcore {
namespace vector {

LabelSource::LabelSource(const std::string& name) : LabelSource(name, false, false) {}

LabelSource::LabelSource(const std::string& name, bool indoor, bool unfiltered)
    : name_(name), indoor_(indoor), unfiltered_(unfiltered) {}

uint64_t LabelSource::HashCode() const {
  uint64_t hash = hash_.load(std::memory_order_relaxed);
  if (hash == 0) {
    // indoor goes in bit 0 and unfiltered in bit 1, so flags range from 0 to 3. Sources that
    // differ only in flags therefore get different hashes.
    const uint64_t flags = static_cast<uint64_t>(indoor_) | (static_cast<uint64_t>(unfiltered_) << 1);
    hash = (static_cast<uint64_t>(std::hash<std::string>()(name_)) * 31) ^ flags;
    // Relaxed ordering is enough: every thread computes the same value, so a race only repeats the
    // work.
    hash_.store(hash, std::memory_order_relaxed);
  }
  return hash;
}

bool LabelSource::IsEqual(const LabelSource& other) const {
  return name_ == other.name_ && indoor_ == other.indoor_ && unfiltered_ == other.unfiltered_;
}

std::string LabelSource::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<LabelSource %s indoor:%d unfiltered:%d>",
                                            name_.c_str(), indoor_ ? 1 : 0, unfiltered_ ? 1 : 0);
}

bool LabelSourceSet::Find(const base::reffed_ptr<LabelSource>& source, uint64_t* slot) const {
  if (!source) {
    if (slot != nullptr) *slot = 0;
    return false;
  }
  uint64_t key = source->HashCode();
  // Linear probe over key, key + 1 and so on until a key is absent. Example: if H and H + 1 are
  // held by unequal sources, the probe stops at H + 2.
  for (auto it = slots_.find(key); it != slots_.end(); it = slots_.find(++key)) {
    if (sources_[it->second]->IsEqual(*source)) {
      if (slot != nullptr) *slot = key;
      return true;
    }
  }
  // On a miss, key is the first absent key of the probe, and Add stores the new source under it.
  if (slot != nullptr) *slot = key;
  return false;
}

bool LabelSourceSet::Contains(const base::reffed_ptr<LabelSource>& source) const {
  return Find(source, nullptr);
}

void LabelSourceSet::Add(const base::reffed_ptr<LabelSource>& source) {
  uint64_t slot = 0;
  if (!source || Find(source, &slot)) return;
  // The slot maps to the index the source is about to take in sources_, so the emplace must
  // precede the push_back.
  slots_.emplace(slot, sources_.size());
  sources_.push_back(source);
}

void LabelSourceSet::Clear() {
  // Both containers are emptied together, so no slot is left holding an index into the cleared
  // vector.
  sources_.clear();
  slots_.clear();
}

}  // namespace vector
}  // namespace krvcore
