#pragma once

#include <memory>
#include <optional>
#include <string>

// The tile services of a service graph as the map view hands them on; the tile-service
// subsystem defines the class. The map view only holds and passes registries.
class KRVTileServiceRegistry;

// Makes the registry over a graph's registry that styles the normal map's vector tiles with a
// map style's paint string; a missing paint string still gives the styled services (with the
// default look).
class KRVStyledVectorTileServicesMaker {
 public:
  virtual ~KRVStyledVectorTileServicesMaker() = default;
  virtual std::shared_ptr<KRVTileServiceRegistry> initWithRegistry(
      const std::shared_ptr<KRVTileServiceRegistry>& registry,
      const std::optional<std::string>& mapStyle) const = 0;
};
