#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/feature_id.h"
#include "model/style_id.h"
#include "tiles/render_op_info.h"

// Kind codes of tile features.
enum KRVFeatureType : int32_t {
  KRVFeatureTypeArea = 3,
  KRVFeatureTypeBuilding = 4,
  KRVFeatureTypeRaster = 6,
  KRVFeatureTypePointOfInterest = 7,
  KRVFeatureTypeLine = 8,
  KRVFeatureTypeLineLabel = 11,
  KRVFeatureTypeShader = 13,
};

// The protocol of every feature of a decoded tile. Features are immutable and shared between
// the tile, the GL tile building on its queue and the labelling worker.
class KRVFeature {
 public:
  virtual ~KRVFeature() = default;
  virtual int32_t type() const = 0;
  virtual const KRVRenderOpInfo& renderOpInfo() const = 0;
  virtual int16_t rank() const = 0;
  virtual krvcore::model::StyleID stylingID() const = 0;
  virtual bool isClickable() const = 0;
  virtual std::string description() const = 0;
};

// Features that the servers name.
class KRVFeatureWithServerID : public KRVFeature {
 public:
  virtual krvcore::model::FeatureID serverID() const = 0;
};

using KRVFeaturePtr = std::shared_ptr<const KRVFeature>;
