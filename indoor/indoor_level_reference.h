#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/indoor_id.h"
#include "platform/foundation/value.h"

class KRVIndoorLevel;
class KRVx_PXHLevelProto;
class KRVx_TVINDIndoorLevelReference;
class KRVx_TVRRBuildingLevel;

// A level named by its id and relative elevation, small enough to archive and to send.
class KRVIndoorLevelReference {
 public:
  KRVIndoorLevelReference(const krvcore::model::IndoorID* levelID, int32_t relativeElevation);

  // An unparsable text gives an invalid id, not a missing reference.
  static std::shared_ptr<KRVIndoorLevelReference> referenceWithLevelIDString(
      const std::string& levelID, int32_t relativeElevation);
  static std::shared_ptr<KRVIndoorLevelReference> referenceWithIndoorLevel(
      const KRVIndoorLevel& level);
  static std::shared_ptr<KRVIndoorLevelReference> referenceWithProto(
      const KRVx_TVINDIndoorLevelReference& proto);

  // Archiving into a dictionary value under "SavedIndoorID" and "SavedRelativeElevation".
  void encodeWithCoder(platform::Value& coder) const;
  static std::shared_ptr<KRVIndoorLevelReference> initWithCoder(const platform::Value& coder);
  static bool supportsSecureCoding() { return true; }

  const krvcore::model::IndoorID* levelID() const { return &levelID_; }
  int32_t relativeElevation() const { return relativeElevation_; }
  float levelNumber() const { return static_cast<float>(relativeElevation_ / 1000.0); }

  std::shared_ptr<KRVx_PXHLevelProto> toLevelProto() const;
  std::shared_ptr<KRVx_TVRRBuildingLevel> toBuildingLevelProto() const;

  bool isEqual(const KRVIndoorLevelReference* other) const;
  uint64_t hash() const { return levelID_.hash(); }
  std::string description() const;

 private:
  krvcore::model::IndoorID levelID_;
  int32_t relativeElevation_;
};
