#pragma once

#include <cstdint>
#include <memory>

class KRVx_TVBRoadwiseFeatureMetadata;

// What every tile feature remembers of the render op it came from: the server's index of the op
// (0 when the caller gives none), the metadata gathered from the op's extensions (null when
// none was mapped) and the op's drawing-order class and order within it. Immutable.
class KRVRenderOpInfo {
 public:
  KRVRenderOpInfo(uint64_t serverRenderOpIndex,
                  std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata> featureMetadata,
                  int32_t zGrade, uint32_t zWithinGrade)
      : serverRenderOpIndex_(serverRenderOpIndex),
        featureMetadata_(std::move(featureMetadata)),
        zGrade_(zGrade),
        zWithinGrade_(zWithinGrade) {}

  uint64_t serverRenderOpIndex() const { return serverRenderOpIndex_; }
  const std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata>& featureMetadata() const {
    return featureMetadata_;
  }
  int32_t zGrade() const { return zGrade_; }
  uint32_t zWithinGrade() const { return zWithinGrade_; }

 private:
  uint64_t serverRenderOpIndex_;
  std::shared_ptr<const KRVx_TVBRoadwiseFeatureMetadata> featureMetadata_;
  int32_t zGrade_;
  uint32_t zWithinGrade_;
};
