#pragma once

#include <cstdint>

// What the vector tile services read of the style table service each time they build a batch:
// whether global style tables are in use, and the epoch of the active tables (0: none yet).
class KRVStyleTableServiceProtocol {
 public:
  virtual ~KRVStyleTableServiceProtocol() = default;
  virtual bool enabled() const = 0;
  virtual int32_t activeEpoch() const = 0;
};
