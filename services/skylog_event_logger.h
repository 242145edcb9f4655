#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class KRVx_LogEvent;

// The one call the usage-log clients make of the usage-log uploader: file an event under a log
// source and an account (none: the uploader's default account). The uploader implements it.
class KRVSkylogEventLogger {
 public:
  virtual ~KRVSkylogEventLogger() = default;
  virtual void logEvent(const std::shared_ptr<KRVx_LogEvent>& event, int32_t logSource,
                        const std::optional<std::string>& account) = 0;
};
