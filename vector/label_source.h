#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"

namespace krvcore {
namespace vector {

// Where labelable features come from: the tile service of one tile provider, or one indoor level.
// Sources are compared by value (name and flags), never by identity.
class LabelSource : public base::ReferenceCounted {
 public:
  explicit LabelSource(const std::string& name);
  LabelSource(const std::string& name, bool indoor, bool unfiltered);

  const std::string& name() const { return name_; }
  bool indoor() const { return indoor_; }
  // Features of an unfiltered source pass the tile label provider's allowed-source filter.
  bool unfiltered() const { return unfiltered_; }

  // Worked out on first use and kept; 0 stands for "not yet", so a hash of 0 is merely
  // recomputed.
  uint64_t HashCode() const;
  bool IsEqual(const LabelSource& other) const;
  std::string StringValue() const;

 protected:
  ~LabelSource() override = default;

 private:
  const std::string name_;
  const bool indoor_;
  const bool unfiltered_;
  mutable std::atomic<uint64_t> hash_{0};
};

// A set of label sources with hashed lookup: a source takes the slot key equal to its hash, or
// the next free key above it when an unequal source holds that key. Sources keep their order of
// insertion.
class LabelSourceSet {
 public:
  LabelSourceSet() = default;

  // True with the source's key in *slot when an equal source is present; otherwise false with
  // the first free key of its probe in *slot. A null source is never present.
  bool Find(const base::reffed_ptr<LabelSource>& source, uint64_t* slot) const;
  bool Contains(const base::reffed_ptr<LabelSource>& source) const;
  // Adds the source unless an equal one is present; null is ignored.
  void Add(const base::reffed_ptr<LabelSource>& source);
  void Clear();

  const std::vector<base::reffed_ptr<LabelSource>>& sources() const { return sources_; }
  size_t size() const { return sources_.size(); }
  bool empty() const { return sources_.empty(); }

 private:
  std::vector<base::reffed_ptr<LabelSource>> sources_;
  std::map<uint64_t, size_t> slots_;
};

}  // namespace vector
}  // namespace krvcore
