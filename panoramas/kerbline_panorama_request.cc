/*
 * Builds panorama requests and their keys. The constructor fixes the key once: the identifier if
 * one is given, else the coordinate with six decimals plus the radius, else the key stays empty.
 * thumbnailRequest builds a radius-0 coordinate search and appends the size to that key.
 */
#include "panoramas/kerbline_panorama_request.h"

#include <charconv>

std::string KRVKerblineFixedText(double value) {
  // The largest double in fixed notation with six decimals needs about 317 characters, which fits
  // in 400.
  char buffer[400];
  // to_chars does not consult the locale, so -33.8675 gives -33.867500 whatever the user's
  // settings are.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

KRVKerblinePanoramaRequest::KRVKerblinePanoramaRequest(
    std::optional<std::string> panoramaID, KRVCoordinate coordinate, uint64_t radius,
    std::shared_ptr<KRVAnalyticsTimer> completionTimer,
    std::shared_ptr<KRVAnalyticsCounter> failureCounter)
    : panoramaID_(std::move(panoramaID)),
      coordinate_(coordinate),
      radius_(radius),
      completionTimer_(std::move(completionTimer)),
      failureCounter_(std::move(failureCounter)) {
  if (panoramaID_) {
    stringValue_ = *panoramaID_;
  } else if (hasValidCoordinate()) {
    stringValue_ = "(" + KRVKerblineFixedText(coordinate_.latitude) + "," +
                   KRVKerblineFixedText(coordinate_.longitude) + "," + std::to_string(radius_) +
                   ")";
  }
}

std::shared_ptr<KRVKerblinePanoramaRequest> KRVKerblinePanoramaRequest::thumbnailRequest(
    KRVCoordinate coordinate, int32_t width, int32_t height) {
  auto request = std::make_shared<KRVKerblinePanoramaRequest>(std::nullopt, coordinate, 0);
  request->thumbnailSize_ = std::make_pair(width, height);
  // For example "(-33.867500,151.209900,0) thumbnail 40x30". With an invalid coordinate the key is
  // just " thumbnail 40x30".
  request->stringValue_ += " thumbnail " + std::to_string(width) + "x" + std::to_string(height);
  return request;
}

bool KRVKerblinePanoramaRequest::hasValidCoordinate() const {
  // A coordinate counts as valid only if neither of its parts equals the matching part of the
  // invalid sentinel.
  return coordinate_.latitude != kKRVCoordinateInvalid.latitude &&
         coordinate_.longitude != kKRVCoordinateInvalid.longitude;
}
