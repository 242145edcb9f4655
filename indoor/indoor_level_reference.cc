/*
 * Converts level references between a full level, two kinds of protocol message, and an archived
 * dictionary value. Every factory ends in the constructor, which copies the id. Archiving writes
 * the id text and the relative elevation under two fixed keys, and initWithCoder reads them back,
 * falling back to an empty id text and 0 for anything missing or unusable.
 */
#include "indoor/indoor_level_reference.h"

#include "indoor/indoor_id_set.h"
#include "indoor/indoor_level.h"
#include "platform/foundation/text.h"
#include "proto/messages/common.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/level.pb.h"

namespace {

// Archives are read back by these exact keys: after a rename, older archives read as an empty id
// and elevation 0.
constexpr char kSavedIndoorIDKey[] = "SavedIndoorID";
constexpr char kSavedRelativeElevationKey[] = "SavedRelativeElevation";

}  // namespace

// levelID is dereferenced without a check and must be non-null.
KRVIndoorLevelReference::KRVIndoorLevelReference(const krvcore::model::IndoorID* levelID,
                                                 int32_t relativeElevation)
    : levelID_(*levelID), relativeElevation_(relativeElevation) {}

std::shared_ptr<KRVIndoorLevelReference> KRVIndoorLevelReference::referenceWithLevelIDString(
    const std::string& levelID, int32_t relativeElevation) {
  // An unparsable text still yields a reference, whose id is invalid.
  const krvcore::model::IndoorID id(levelID.c_str());
  return std::make_shared<KRVIndoorLevelReference>(&id, relativeElevation);
}

std::shared_ptr<KRVIndoorLevelReference> KRVIndoorLevelReference::referenceWithIndoorLevel(
    const KRVIndoorLevel& level) {
  // Copies the level's id and elevation; the reference holds no pointer to the level.
  return std::make_shared<KRVIndoorLevelReference>(level.indoorID(), level.relativeElevation());
}

std::shared_ptr<KRVIndoorLevelReference> KRVIndoorLevelReference::referenceWithProto(
    const KRVx_TVINDIndoorLevelReference& proto) {
  return referenceWithLevelIDString(proto.featureId(), proto.numberE3());
}

void KRVIndoorLevelReference::encodeWithCoder(platform::Value& coder) const {
  // Archived with StringValue, while both protos below carry ServerString.
  coder.set(kSavedIndoorIDKey, levelID_.StringValue());
  coder.set(kSavedRelativeElevationKey, relativeElevation_);
}

std::shared_ptr<KRVIndoorLevelReference> KRVIndoorLevelReference::initWithCoder(
    const platform::Value& coder) {
  const platform::Value* id = coder.find(kSavedIndoorIDKey);
  const platform::Value* elevation = coder.find(kSavedRelativeElevationKey);
  const std::string text = id && id->isString() ? id->stringValue() : std::string();
  // A missing key or a value of the wrong type gives an empty text or 0 rather than failing.
  const int64_t number = elevation && elevation->isInt() ? elevation->intValue() : 0;
  // An archive is outside input: an elevation beyond 32 bits reads as 0, as a missing one does.
  const bool fits = number >= INT32_MIN && number <= INT32_MAX;
  // An archived 5000000000 lies outside the int32 range and reads back as elevation 0.
  return referenceWithLevelIDString(text, fits ? static_cast<int32_t>(number) : 0);
}

std::shared_ptr<KRVx_PXHLevelProto> KRVIndoorLevelReference::toLevelProto() const {
  auto proto = KRVx_PXHLevelProto::message();
  proto->setId_p(levelID_.ServerString());
  proto->setNumberE3(relativeElevation_);
  return proto;
}

std::shared_ptr<KRVx_TVRRBuildingLevel> KRVIndoorLevelReference::toBuildingLevelProto() const {
  auto proto = KRVx_TVRRBuildingLevel::message();
  proto->setFeatureId(levelID_.ServerString());
  // The level number is the elevation divided by 1000, so -1500 is sent as -1.5.
  proto->setLevelNumber(levelNumber());
  return proto;
}

bool KRVIndoorLevelReference::isEqual(const KRVIndoorLevelReference* other) const {
  // Only the fingerprint counts, so two references to one level with different elevations are
  // equal.
  return other && KRVIndoorIDsMatch(levelID_, other->levelID_);
}

std::string KRVIndoorLevelReference::description() const {
  return platform::StringPrintf("KRVIndoorLevelReference %p: %s / %d",
                                static_cast<const void*>(this), levelID_.ServerString().c_str(),
                                relativeElevation_);
}
