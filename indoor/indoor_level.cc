/*
 * Builds one indoor level from its protocol message and guards the one field of a level that
 * changes later. levelFromProto reads and checks the level id, gathers the valid enclosing
 * building ids, falls back to the carrying building when none are valid, and reads the optional
 * preferred viewport. It then passes the address of each local to the constructor, which copies or
 * moves them into const members. The approximate bounds are the only field written after
 * construction, so their getter and setter share one mutex.
 */
#include "indoor/indoor_level.h"

#include <utility>

#include "platform/foundation/log_sink.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/point.pb.h"
#include "proto/messages/rect.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"
#include "tileservice/map_tile_service.h"

namespace {

using krvcore::model::IndoorID;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;

// The servers send E7 values as fixed32: they are signed.
Point2D PointFromProto(const KRVx_GSPointProto& point) {
  // The cast reads the 32 bits as signed, so a stored 4294967196 becomes -100, that is -0.00001
  // degrees, and points west or south of zero keep their sign.
  return Point2D::MakeWithLatLong(static_cast<int32_t>(point.latE7()) * 1e-7,
                                  static_cast<int32_t>(point.lngE7()) * 1e-7);
}

}  // namespace

std::shared_ptr<KRVIndoorLevel> KRVIndoorLevel::levelFromProto(
    const KRVx_TVINDIndoorLevelProto& proto, int32_t minRenderingZoom,
    const IndoorID* enclosingBuildingID) {
  const IndoorID levelID(proto.id_p().c_str());
  // An unparsable level id drops the whole level; the caller gets null rather than a level with an
  // invalid id.
  if (!levelID.valid()) return nullptr;
  KRVIndoorIDOrderedSet buildings;
  if (auto array = proto.enclosingBuildingArray()) {
    for (const auto& object : array->objects()) {
      auto text = std::dynamic_pointer_cast<const PBBoxedString>(object);
      // Array members that are not boxed strings are skipped without a log line, as are strings
      // that parse to invalid ids below.
      if (!text) continue;
      IndoorID id(text->value().c_str());
      // The set compares fingerprints only, so one building listed under several cell ids keeps a
      // single member.
      if (id.valid()) buildings.insert(id);
    }
  }
  if (buildings.empty()) {
    platform::LogSink::Log(platform::StringPrintf(
        "Encountered indoor level with missing enclosing_building field: %s",
        levelID.StringValue().c_str()));
    // With no carrying building given, the set stays empty and the level is still built.
    if (enclosingBuildingID) buildings.insert(*enclosingBuildingID);
  }
  Rectangle2D viewport = Rectangle2D::InvalidRectangle();
  // The viewport stays invalid unless the message has one and both of its corners are present.
  if (proto.hasPreferredViewport() && proto.preferredViewport()) {
    const auto& rect = *proto.preferredViewport();
    if (rect.lo() && rect.hi()) {
      viewport = Rectangle2D(PointFromProto(*rect.lo()), PointFromProto(*rect.hi()));
    }
  }
  // The constructor copies the id and viewport and moves the set, so these locals need not outlive
  // the call.
  return std::make_shared<KRVIndoorLevel>(&levelID, &buildings, proto.name(), proto.shortName(),
                                          proto.averageElevationMeters(), proto.numberE3(),
                                          minRenderingZoom, &viewport);
}

// indoorID and enclosingBuildingIDs are dereferenced without a check and must be non-null; a null
// preferredViewport gives an invalid rectangle.
KRVIndoorLevel::KRVIndoorLevel(const IndoorID* indoorID, KRVIndoorIDOrderedSet* enclosingBuildingIDs,
                               std::string name, std::string shortName, int32_t elevation,
                               int32_t relativeElevation, int32_t minRenderingZoom,
                               const Rectangle2D* preferredViewport)
    : indoorID_(*indoorID),
      enclosingBuildingIDs_(std::move(*enclosingBuildingIDs)),
      elevation_(elevation),
      relativeElevation_(relativeElevation),
      minRenderingZoom_(minRenderingZoom),
      name_(std::move(name)),
      shortName_(std::move(shortName)),
      requestParams_(std::make_shared<const platform::Value::Dictionary>(
          platform::Value::Dictionary{{kKRVMapTileServiceCoordsIndoorLevelID,
                                       platform::Value(indoorID->ServerString())}})),
      preferredViewport_(preferredViewport ? *preferredViewport : Rectangle2D::InvalidRectangle()) {}

Rectangle2D KRVIndoorLevel::approximateBounds() const {
  std::lock_guard<std::mutex> guard(boundsLock_);
  return approximateBounds_;
}

void KRVIndoorLevel::setApproximateBounds(const Rectangle2D& bounds) {
  std::lock_guard<std::mutex> guard(boundsLock_);
  approximateBounds_ = bounds;
}

// A null other is never equal; elevation, name and viewport play no part.
bool KRVIndoorLevel::isEqual(const KRVIndoorLevel* other) const {
  return other && KRVIndoorIDsMatch(indoorID_, other->indoorID_);
}

std::string KRVIndoorLevel::description() const {
  return platform::StringPrintf("KRVIndoorLevel %p: name=%s, id=%s",
                                static_cast<const void*>(this), name_.c_str(),
                                indoorID_.ServerString().c_str());
}
