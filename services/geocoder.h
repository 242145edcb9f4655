#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/error.h"
#include "platform/location/location_coordinate.h"
#include "services/address.h"

class KRVBRAIDConnectionProtocol;

// The public reverse geocoder: one request 50 per query through the shared connection; the
// completion handler always runs on the main queue, with a response or with an error. Any thread.
class KRVGeocoder {
 public:
  using CompletionHandler = std::function<void(std::shared_ptr<const KRVReverseGeocodeResponse>,
                                               std::optional<platform::Error>)>;

  // Errors of the geocoder's domain ("com.orvane.Maps.KRVGeocoder").
  enum ErrorCode : int64_t {
    kInvalidCoordinateError = 1,
    kServerError = 2,
    // The server answered with a status the geocoder does not know.
    kUnknownStatusError = 3,
  };
  static constexpr int32_t kDefaultMaxResults = 7;

  // The process-wide geocoder, held weakly: the live one, else a new one on the service graph.
  // Main thread.
  static std::shared_ptr<KRVGeocoder> geocoder();
  // A geocoder on the service graph's connection, keeping the graph alive. Main thread.
  static std::shared_ptr<KRVGeocoder> create();

  // Holds the owner (the service graph) as long as the geocoder lives, when one is given.
  explicit KRVGeocoder(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                       std::shared_ptr<void> owner = nullptr);

  void reverseGeocodeCoordinate(platform::LocationCoordinate2D coordinate,
                                CompletionHandler completionHandler,
                                int32_t maxResults = kDefaultMaxResults);

  const std::shared_ptr<KRVBRAIDConnectionProtocol>& connection() const { return connection_; }

  // Degrees in millionths, rounded half away from zero.
  static int32_t DegreesToE6(double degrees);

 private:
  const std::shared_ptr<void> owner_;
  const std::shared_ptr<KRVBRAIDConnectionProtocol> connection_;
};
