/*
 * Defines the array of null placeholders and the empty default property set.
 */
#include "base/small_objects.h"

std::vector<platform::Value> KRVMutableArrayOfNulls(size_t n) {
  return std::vector<platform::Value>(n, platform::Value(nullptr));
}

std::set<std::string> KRVWriteOncePropertiesObject::defaultBehaviorProperties() { return {}; }
