#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "vector/global_style_gate.h"

class KRVStyleTable;

namespace platform {
class DispatchQueue;
}

// What the vector tile providers need of the style table service, which lives above the vector
// drawing: the gate of the global styles, and the decoded table of a map style and epoch.
class KRVGLStyleTableSource : public KRVGlobalStyleGate {
 public:
  using TableHandler = std::function<void(std::shared_ptr<KRVStyleTable> table)>;

  // Delivers the table, or null, on the queue.
  virtual void loadStyleTableForMapStyle(int32_t mapStyle, int32_t epoch,
                                         std::shared_ptr<platform::DispatchQueue> callbackQueue,
                                         TableHandler handler) = 0;
};
