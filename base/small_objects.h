#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// An array of n null placeholders, to be filled in place later.
std::vector<platform::Value> KRVMutableArrayOfNulls(size_t n);

// Base of objects whose properties may be set once; by default no property gets special
// behaviour.
class KRVWriteOncePropertiesObject {
 public:
  virtual ~KRVWriteOncePropertiesObject() = default;
  // Names of the properties with default behaviour: none.
  static std::set<std::string> defaultBehaviorProperties();
};
