/*
 * Builds a panorama from a service record by copying its id and coordinate and converting its
 * links to degree headings. Hashing uses the id alone, matching isEqual, which compares ids.
 */
#include "panoramas/panorama.h"

#include <functional>

#include "panoramas/kerbline_panorama_data.h"
#include "panoramas/panorama_camera.h"

// The record must not be null. It is moved last, and panoramaData_ is declared last too, so the
// earlier members read it before the move.
KRVPanorama::KRVPanorama(std::shared_ptr<const KRVKerblinePanoramaData> panoramaData)
    : panoramaID_(panoramaData->panoramaID()),
      coordinate_(panoramaData->coordinate()),
      links_(panoramaLinksFromKerblineLinks(panoramaData->links())),
      panoramaData_(std::move(panoramaData)) {}

std::vector<std::shared_ptr<KRVPanoramaLink>> KRVPanorama::panoramaLinksFromKerblineLinks(
    const std::vector<std::shared_ptr<const KRVKerblineLinkData>>& links) {
  std::vector<std::shared_ptr<KRVPanoramaLink>> result;
  result.reserve(links.size());
  for (const auto& link : links) {
    // A link's yaw is in radians and is scaled by degrees per radian, so π/2 becomes 90; the
    // result is not wrapped.
    result.push_back(std::make_shared<KRVPanoramaLink>(
        link->panoramaID(), static_cast<double>(link->yawPosition()) *
                                static_cast<double>(KRVPanoramaCamera::kDegreesPerRadian)));
  }
  return result;
}

size_t KRVPanorama::hash() const { return std::hash<std::string>()(panoramaID_); }
