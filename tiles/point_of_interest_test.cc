// Points of interest: names, attribute bits, clickability and identifiers from label ops.

#include "tiles/point_of_interest.h"

#include <doctest/doctest.h>

#include "proto/messages/ad_metadata.pb.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/entity_details_common.pb.h"
#include "proto/messages/entity_metadata.pb.h"
#include "proto/messages/incidentmetadata.pb.h"
#include "proto/messages/logging_metadata.pb.h"
#include "tiles/vector_tile_test_support.h"

namespace point_of_interest_cases {

using namespace vector_tile_test;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;

namespace {

// Builds a label group of one element holding the given text.
std::shared_ptr<KRVx_TVBCLabelGroup> Group(const char* text) {
  auto group = KRVx_TVBCLabelGroup::message();
  auto element = KRVx_TVBCLabelElement::message();
  element->setText(text);
  group->elementArray()->addObject(element);
  return group;
}

// Builds a label op at one encoded point. A null secondary leaves the op without a secondary
// group, while an empty string gives one with empty text.
std::shared_ptr<KRVx_TVBCLabelRenderOp> Op(const char* primary, const char* secondary) {
  auto op = KRVx_TVBCLabelRenderOp::message();
  op->pointPosition()->position()->setPointData(VarIntPoints({{1, 2}}));
  op->setPrimary(Group(primary));
  if (secondary) op->setSecondary(Group(secondary));
  return op;
}

// Unpacks the op against a context that has tile coordinates, so the result is not null for ops
// built by Op.
std::shared_ptr<KRVPointOfInterest> Make(const KRVx_TVBCLabelRenderOp& op) {
  return KRVPointOfInterest::unpackedWithProto(op, Context(Coords(16, 3, 4)));
}

}  // namespace

TEST_CASE("The name joins the label texts unless a display name is given") {
  CHECK(Make(*Op("Cafe", "Open"))->name() == "Cafe\nOpen");
  // An empty secondary text drops the newline.
  CHECK(Make(*Op("Cafe", ""))->name() == "Cafe");
  // Without a secondary, the group takes the default label alignment, 5, and the relative position
  // is 0.
  CHECK(Make(*Op("Cafe", nullptr))->secondaryLabelGroup().alignment() == 5);
  CHECK(Make(*Op("Cafe", nullptr))->relativePositions() == std::vector<uint8_t>{0});

  auto named = Op("Cafe", "Open");
  auto interactivity = KRVx_TVBCInteractivityMetadata::message();
  interactivity->setDisplayName("Cafe Central");
  named->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  auto poi = Make(*named);
  CHECK(poi->name() == "Cafe Central");
  CHECK((poi->attributes() & KRVPointOfInterest::kNameFromDisplayName) != 0);
  // A display name alone gives no valid identifier, so the point is not clickable.
  CHECK_FALSE(poi->isClickable());
  CHECK(poi->description().find(" Cafe Central>") != std::string::npos);
  // The description escapes the newline as a backslash followed by n.
  CHECK(Make(*Op("Cafe", "Open"))->description().find(" Cafe\\nOpen>") != std::string::npos);
}

TEST_CASE("Op attributes map to the point's attribute bits") {
  struct Case {
    int32_t op;
    int32_t expected;
  };
  // Op bit 2 only chooses the kind of requirement, so on its own it sets nothing.
  const Case cases[] = {
      {0, 0},
      {1, KRVPointOfInterest::kRequiredWithClobbering},
      {2, 0},
      {3, KRVPointOfInterest::kRequiredWithoutClobbering},
      {4, KRVPointOfInterest::kHideWhenTilted},
      {8, KRVPointOfInterest::kCannotFlip},
      {16, KRVPointOfInterest::kSecondaryLabelOptional},
  };
  for (const auto& c : cases) {
    CAPTURE(c.op);
    auto op = Op("A", nullptr);
    op->setAttributes(c.op);
    CHECK(Make(*op)->attributes() == c.expected);
  }
  auto anchored = Op("A", nullptr);
  anchored->pointPosition()->setAnchorPoint(KRVx_TVBCAbsoluteLabelPosition_AnchorPoint(5));
  auto poi = Make(*anchored);
  // An anchor point sets the alignment from the anchor and sets only the kHasAnchorPoint bit.
  CHECK(poi->primaryRelativePosition() == 10);
  CHECK(poi->attributes() == KRVPointOfInterest::kHasAnchorPoint);
  CHECK(Make(*Op("A", nullptr))->primaryRelativePosition() == 0x50);
}

TEST_CASE("Incidents and ads are clickable without an identifier") {
  auto incident = Op("Crash", nullptr);
  incident->setExtension(Ext::incidentMetadata(), KRVx_IncidentMetadata::message());
  auto poi = Make(*incident);
  CHECK(poi->isClickable());
  CHECK(poi->isIncident());
  // An incident is never a Deftmaps POI, and its clickability comes from the metadata, not from an
  // identifier.
  CHECK_FALSE(poi->isDeftmapsPOI());
  CHECK_FALSE(poi->serverID().valid());

  auto ad = Op("Shop", nullptr);
  ad->setExtension(Ext::adMetadata(), KRVLAdMetadata::message());
  auto logging = KRVLLoggingMetadata::message();
  ad->setExtension(Ext::loggingMetadataForLabel(), logging);
  auto adPoi = Make(*ad);
  CHECK(adPoi->isAd());
  CHECK(adPoi->isClickable());
  // An ad stays a Deftmaps POI, unlike an incident.
  CHECK(adPoi->isDeftmapsPOI());
  // The extensions keep the very logging message that was set on the op, compared by pointer.
  CHECK(adPoi->extensions()->loggingMetadata() == logging);
  // Without logging metadata, the extensions object still exists but holds null.
  CHECK_FALSE(Make(*Op("Park", nullptr))->extensions()->loggingMetadata());
}

TEST_CASE("The full feature identifier falls back to the entity's text") {
  auto op = Op("Museum", nullptr);
  auto entityMetadata = KRVLEntityMetadata::message();
  entityMetadata->entity()->setFeatureId("0x5:0x6");
  entityMetadata->entity()->setQuery("museum");
  op->setExtension(Ext::entityMetadataForLabel(), entityMetadata);
  auto poi = Make(*op);
  CHECK_FALSE(poi->serverID().valid());
  // The server identifier is invalid, so the entity's feature id text is parsed instead.
  CHECK(poi->fullFeatureID() == krvcore::model::FeatureID(5, 6));
  CHECK(poi->query() == "museum");
  // Without entity metadata there is no query.
  CHECK_FALSE(Make(*Op("Museum", nullptr))->query());
}

}  // namespace point_of_interest_cases
