#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location_coordinate.h"

class KRVx_PXHReverseGeocodeResultProto;

// One postal address near a queried coordinate (immutable). The coordinate is the query's, not
// the server's.
class KRVAddress {
 public:
  // No coordinate and no fields.
  KRVAddress() = default;
  KRVAddress(const KRVx_PXHReverseGeocodeResultProto& result,
             platform::LocationCoordinate2D coordinate);

  platform::LocationCoordinate2D coordinate() const { return coordinate_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::optional<std::string> addressLine1() const;
  // The second line when there are at least two.
  std::optional<std::string> addressLine2() const;
  const std::optional<std::string>& thoroughfare() const { return thoroughfare_; }
  const std::optional<std::string>& subLocality() const { return subLocality_; }
  const std::optional<std::string>& locality() const { return locality_; }
  const std::optional<std::string>& administrativeArea() const { return administrativeArea_; }
  const std::optional<std::string>& postalCode() const { return postalCode_; }
  const std::optional<std::string>& country() const { return country_; }

  std::string description() const;

 private:
  platform::LocationCoordinate2D coordinate_ = platform::kLocationCoordinate2DInvalid;
  std::vector<std::string> lines_;
  std::optional<std::string> thoroughfare_;
  std::optional<std::string> subLocality_;
  std::optional<std::string> locality_;
  std::optional<std::string> administrativeArea_;
  std::optional<std::string> postalCode_;
  std::optional<std::string> country_;
};

// The addresses of one reverse-geocoding answer, in the server's order (immutable).
class KRVReverseGeocodeResponse {
 public:
  explicit KRVReverseGeocodeResponse(std::vector<std::shared_ptr<const KRVAddress>> results)
      : results_(std::move(results)) {}
  const std::vector<std::shared_ptr<const KRVAddress>>& results() const { return results_; }
  std::shared_ptr<const KRVAddress> firstResult() const {
    return results_.empty() ? nullptr : results_.front();
  }

 private:
  const std::vector<std::shared_ptr<const KRVAddress>> results_;
};
