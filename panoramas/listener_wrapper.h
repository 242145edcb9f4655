#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "panoramas/kerbline_service_listener.h"
#include "platform/foundation/error.h"

class KRVPanorama;

// Turns a panorama callback into a data-service listener: a panorama or a non-null error,
// never both.
class KRVListenerWrapper : public KRVKerblineServiceListener {
 public:
  using Callback =
      std::function<void(std::shared_ptr<KRVPanorama>, std::optional<platform::Error>)>;
  static constexpr const char kErrorDomain[] = "com.orvane.maps.KRVPanoramaService";

  static std::shared_ptr<KRVListenerWrapper> wrapCallback(Callback callback);
  static std::shared_ptr<KRVListenerWrapper> wrapBlock(Callback block);

  void panoramaRequestSucceeded(const KRVKerblinePanoramaRequestPtr& request,
                                const std::shared_ptr<const KRVKerblinePanoramaData>& data) override;
  // An empty or throttled reply comes without an error: the service's own, code 0, stands in.
  void panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr& request,
                             const std::optional<platform::Error>& error) override;
  void tileRequestSucceeded(const KRVKerblineTileRequestPtr& request,
                            const std::shared_ptr<const KRVKerblineTileData>& tile) override;
  void tileRequestFailed(const KRVKerblineTileRequestPtr& request,
                         const std::optional<platform::Error>& error) override;

 private:
  void call(std::shared_ptr<KRVPanorama> panorama, std::optional<platform::Error> error) const;

  Callback callback_;
  Callback block_;
};
