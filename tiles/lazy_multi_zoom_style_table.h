#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/data.h"

class KRVx_TVBCMultiZoomStyle;

// A serialised style table kept as bytes, indexed by style id in one shallow pass; one style is
// decoded when asked. Immutable after creation, so every query may run on any thread.
class KRVLazyMultiZoomStyleTable {
 public:
  // The answer of indexForStyleID when the id is absent.
  static constexpr int64_t kNotFound = INT64_MAX;

  // Copies the bytes and indexes them. Malformed bytes raise the coded stream's parse exception.
  explicit KRVLazyMultiZoomStyleTable(const platform::Data& data);
  static std::shared_ptr<KRVLazyMultiZoomStyleTable> parseFromData(const platform::Data& data);

  uint64_t numberOfStyles() const { return styles_.size(); }
  // 0 beyond the end.
  uint64_t styleIDAtIndex(uint64_t index) const;
  int64_t indexForStyleID(uint64_t styleID) const;
  // Null beyond the end or when the style's bytes do not parse (reported).
  std::shared_ptr<KRVx_TVBCMultiZoomStyle> parseMultiZoomStyleAtIndex(uint64_t index) const;

  std::string description() const;

 private:
  struct Entry {
    uint64_t offset;
    uint64_t length;
    uint64_t styleID;
  };
  void shallowParseData();

  platform::Data data_;
  std::vector<Entry> styles_;
  std::map<uint64_t, uint64_t> idToStyleIndexMap_;
};
