#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/coordinate.h"

class KRVKerblineLinkData;
class KRVKerblinePanoramaData;

// A neighbouring panorama and the heading towards it, in degrees.
class KRVPanoramaLink {
 public:
  KRVPanoramaLink(std::string panoramaID, double heading)
      : panoramaID_(std::move(panoramaID)), heading_(heading) {}

  const std::string& panoramaID() const { return panoramaID_; }
  void setPanoramaID(std::string panoramaID) { panoramaID_ = std::move(panoramaID); }
  double heading() const { return heading_; }
  void setHeading(double heading) { heading_ = heading; }

 private:
  std::string panoramaID_;
  double heading_;
};

// A panorama the panorama service found. Two panoramas with one identifier are equal.
class KRVPanorama {
 public:
  explicit KRVPanorama(std::shared_ptr<const KRVKerblinePanoramaData> panoramaData);
  virtual ~KRVPanorama() = default;

  // One link per record link, in order; headings in degrees, not wrapped.
  static std::vector<std::shared_ptr<KRVPanoramaLink>> panoramaLinksFromKerblineLinks(
      const std::vector<std::shared_ptr<const KRVKerblineLinkData>>& links);

  const std::string& panoramaID() const { return panoramaID_; }
  KRVCoordinate coordinate() const { return coordinate_; }
  const std::vector<std::shared_ptr<KRVPanoramaLink>>& links() const { return links_; }
  // Internal: the record the panorama was made from.
  const std::shared_ptr<const KRVKerblinePanoramaData>& panoramaData() const {
    return panoramaData_;
  }

  // Whether the object is a panorama (subclasses included); equality asks the other side.
  virtual bool isPanorama() const { return true; }
  bool isEqual(const KRVPanorama& other) const {
    return this == &other || (other.isPanorama() && panoramaID_ == other.panoramaID_);
  }
  bool operator==(const KRVPanorama& other) const { return isEqual(other); }
  size_t hash() const;

 private:
  std::string panoramaID_;
  KRVCoordinate coordinate_;
  std::vector<std::shared_ptr<KRVPanoramaLink>> links_;
  std::shared_ptr<const KRVKerblinePanoramaData> panoramaData_;
};
