#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Numbers of the counters the SDK reports.
enum : int32_t {
  kKRVSkylogCounterFrameTime = 94,
  kKRVSkylogCounterKerblineFrameTime = 437,
  kKRVSkylogCounterKerblinePrepareFailureCount = 439,
  kKRVSkylogCounterKerblinePrepareTime = 440,
  kKRVSkylogCounterTilePrepTime = 481,
  kKRVSkylogCounterTileUnpackTime = 517,
  kKRVSkylogCounterCount = 560,
};

// The name of counter number 0 to 559; nullopt for other numbers.
std::optional<std::string> KRVSkylogCounterName(int32_t counter);
