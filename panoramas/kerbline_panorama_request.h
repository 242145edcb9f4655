#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/coordinate.h"

class KRVAnalyticsCounter;
class KRVAnalyticsTimer;

// A panorama wanted by identifier, or near a coordinate within a radius (metres, 0 for the
// server's default). Immutable; its key, fixed at creation, is its identity: the identifier,
// else "(<lat>,<lng>,<radius>)" with six decimals for a valid coordinate, else the empty text.
// A thumbnail request adds its size to the key, so that it never merges with a search.
class KRVKerblinePanoramaRequest {
 public:
  KRVKerblinePanoramaRequest(std::optional<std::string> panoramaID, KRVCoordinate coordinate,
                             uint64_t radius,
                             std::shared_ptr<KRVAnalyticsTimer> completionTimer = nullptr,
                             std::shared_ptr<KRVAnalyticsCounter> failureCounter = nullptr);
  // A radius-0 search near the coordinate that also asks for a thumbnail of that size.
  static std::shared_ptr<KRVKerblinePanoramaRequest> thumbnailRequest(KRVCoordinate coordinate,
                                                                      int32_t width,
                                                                      int32_t height);
  virtual ~KRVKerblinePanoramaRequest() = default;

  const std::optional<std::string>& panoramaID() const { return panoramaID_; }
  KRVCoordinate coordinate() const { return coordinate_; }
  uint64_t radius() const { return radius_; }
  const std::shared_ptr<KRVAnalyticsTimer>& completionTimer() const { return completionTimer_; }
  const std::shared_ptr<KRVAnalyticsCounter>& failureCounter() const { return failureCounter_; }
  const std::string& stringValue() const { return stringValue_; }
  bool hasValidCoordinate() const;
  // {width, height} of a thumbnail request.
  const std::optional<std::pair<int32_t, int32_t>>& thumbnailSize() const { return thumbnailSize_; }

  // Whether the object is a panorama request (subclasses included).
  virtual bool isKerblinePanoramaRequest() const { return true; }
  bool operator==(const KRVKerblinePanoramaRequest& other) const {
    return other.isKerblinePanoramaRequest() && stringValue_ == other.stringValue_;
  }
  size_t hash() const { return std::hash<std::string>()(stringValue_); }

 private:
  std::optional<std::string> panoramaID_;
  KRVCoordinate coordinate_;
  uint64_t radius_;
  std::shared_ptr<KRVAnalyticsTimer> completionTimer_;
  std::shared_ptr<KRVAnalyticsCounter> failureCounter_;
  std::optional<std::pair<int32_t, int32_t>> thumbnailSize_;
  std::string stringValue_;
};

// "%f" of a number in the C locale, whatever the user's locale is.
std::string KRVKerblineFixedText(double value);
