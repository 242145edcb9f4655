/*
 * Builds points of interest from label render ops and answers the questions that read the op's
 * feature metadata. unpackedWithProto reads the position, label groups, styling, rank and zoom
 * range through the wire context. It folds the op's attribute bits and the interactivity metadata
 * into the class's own attribute flags, picks a name and passes it all to the constructor.
 * Incident, ad, query and full-identifier lookups later read the feature metadata kept in the
 * render op info, which the extension mappings filled. description gives a one-line debug text.
 */
#include "tiles/point_of_interest.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/entity_details_common.pb.h"
#include "proto/messages/entity_metadata.pb.h"
#include "proto/messages/logging_metadata.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/label_conversions.h"
#include "tiles/line_label.h"
#include "tiles/model_style.h"
#include "tiles/wire_context.h"

using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
using krvcore::model::Alignment;
using krvcore::model::LabelGroup;

// Stores every argument as given except the maximum zoom, where -1 is resolved here; the minimum
// zoom is kept unchanged.
KRVPointOfInterest::KRVPointOfInterest(
    KRVRenderOpInfo renderOpInfo, std::shared_ptr<const KRVPointOfInterestExtensions> extensions,
    int32_t sourceTileZoom, krvcore::model::Point2D location, krvcore::model::FeatureID serverID,
    std::vector<krvcore::model::AbsolutePosition> absolutePositions, LabelGroup primaryLabelGroup,
    LabelGroup secondaryLabelGroup, std::vector<Alignment> relativePositions,
    krvcore::model::StyleID stylingID, int16_t rank, int32_t minTileZoom, int32_t maxTileZoom,
    int32_t attributes, std::string name, Alignment primaryRelativePosition)
    : renderOpInfo_(std::move(renderOpInfo)),
      extensions_(std::move(extensions)),
      sourceTileZoom_(sourceTileZoom),
      location_(location),
      serverID_(serverID),
      absolutePositions_(std::move(absolutePositions)),
      primaryLabelGroup_(std::move(primaryLabelGroup)),
      secondaryLabelGroup_(std::move(secondaryLabelGroup)),
      relativePositions_(std::move(relativePositions)),
      stylingID_(stylingID),
      rank_(rank),
      minZoomLevel_(minTileZoom),
      maxZoomLevel_(maxTileZoom == -1 ? KRVx_kModel_MaxZoom : maxTileZoom),
      attributes_(attributes),
      name_(std::move(name)),
      primaryRelativePosition_(primaryRelativePosition) {}

std::shared_ptr<KRVPointOfInterest> KRVPointOfInterest::unpackedWithProto(
    const KRVx_TVBCLabelRenderOp& op, const KRVWireContext& context) {
  // Also returns null when the context has no tile coordinates, since the source zoom comes from
  // them.
  if (!op.hasPointPosition() || !context.tileCoords()) return nullptr;
  const auto& position = *op.pointPosition();
  const int32_t zoom = context.tileCoords()->zoom();

  // Built once: the extensions are the process-wide registry's. Never destroyed: tile decoding
  // on a worker thread may still read it while the process exits.
  static const KRVRenderOpExtensionMappings& mappings = *new KRVRenderOpExtensionMappings{
      {KRVFeatureMetadataKey::adMetadata, Ext::adMetadata()},
      {KRVFeatureMetadataKey::incidentMetadata, Ext::incidentMetadata()},
      {KRVFeatureMetadataKey::indoorRelationMetadata, Ext::indoorRelationLabelMetadata()},
      {KRVFeatureMetadataKey::entityMetadata, Ext::entityMetadataForLabel()},
  };
  // The feature metadata that the accessors below test (incident, ad, entity) is gathered here
  // from the four extensions named in the mappings.
  KRVRenderOpInfo info = context.renderOpInfoFromProtoRenderOp(op, mappings, op.baseTileOpId());
  // The extensions object is always created; the logging metadata inside it is null when the op
  // has no such extension.
  auto extensions =
      std::make_shared<KRVPointOfInterestExtensions>(std::dynamic_pointer_cast<KRVLLoggingMetadata>(
          op.getExistingExtension(Ext::loggingMetadataForLabel())));

  const auto absolute = krvcore::model::MakeAbsolutePositionWithLabelPosition(position, context);
  const krvcore::model::StyleID stylingID =
      context.unpackStylingIDWithProtoRenderOp(op, KRVStyleTypeLabel);
  LabelGroup primary =
      krvcore::model::MakeLabelGroupWithLabelGroup(*op.primary(), context, stylingID);
  // Without a secondary group, the point keeps an empty group at the default alignment and a
  // relative position of 0.
  LabelGroup secondary({}, krvcore::model::kDefaultLabelAlignment);
  Alignment relativePosition = 0;
  if (op.hasSecondary()) {
    secondary = krvcore::model::MakeLabelGroupWithLabelGroup(*op.secondary(), context, stylingID);
    relativePosition =
        krvcore::model::MakeAlignmentWithLabelTiePointPosition(op.secondaryRelativePosition());
  }

  int32_t attributes = 0;
  // The zoom range depends on the tile's zoom as well as on the op.
  const auto zooms = krvcore::model::MakeLabelZoomRange(op, zoom);
  if (zooms.showAfterHalfZoom) attributes |= kShowAfterHalfZoom;
  const int32_t a = op.attributes();
  // Op bit 1 marks the label as required and bit 2 picks the kind. Op attributes 3 give
  // kRequiredWithoutClobbering, 1 gives kRequiredWithClobbering, and 2 alone sets nothing.
  if (a & 1) attributes |= (a & 2) ? kRequiredWithoutClobbering : kRequiredWithClobbering;
  if (a & 4) attributes |= kHideWhenTilted;
  if (a & 8) attributes |= kCannotFlip;
  if (a & 16) attributes |= kSecondaryLabelOptional;

  // The value 0x50 is kept unless the position carries an anchor point, which then sets both the
  // alignment and kHasAnchorPoint.
  Alignment primaryRelativePosition = 0x50;
  if (position.hasAnchorPoint()) {
    primaryRelativePosition =
        krvcore::model::MakeAlignmentWithAbsoluteLabelPositionAnchorPoint(position.anchorPoint());
    attributes |= kHasAnchorPoint;
  }

  auto interactivity = std::dynamic_pointer_cast<KRVx_TVBCInteractivityMetadata>(
      op.getExistingExtension(Ext::interactivityMetadataForLabel()));
  // A display name wins outright. Otherwise the texts are joined, with a newline only when both
  // are non-empty: Cafe and Open give Cafe, a newline, Open, while Cafe and an empty text give
  // Cafe.
  std::string name;
  if (interactivity && interactivity->hasDisplayName()) {
    name = interactivity->displayName();
    attributes |= kNameFromDisplayName;
  } else {
    name = primary.text();
    if (!primary.text().empty() && !secondary.text().empty()) name += "\n";
    name += secondary.text();
  }
  // A missing interactivity extension passes null here. The point is clickable when it has a valid
  // identifier or, without one, when it has incident or ad metadata.
  const krvcore::model::FeatureID serverID =
      krvcore::model::MakeFeatureIDFromInteractivityMetadata(interactivity.get());
  const auto& metadata = info.featureMetadata();
  const bool incidentOrAd =
      metadata && (metadata->hasIncidentMetadata() || metadata->hasAdMetadata());
  if (serverID.valid() || incidentOrAd) attributes |= kClickable;
  if (interactivity && interactivity->isSearchResult()) attributes |= kSearchResult;

  // Points built from a proto carry exactly one absolute position and one relative position, and
  // the location is that position's point.
  return std::make_shared<KRVPointOfInterest>(
      std::move(info), std::move(extensions), zoom, absolute.position, serverID,
      std::vector<krvcore::model::AbsolutePosition>{absolute}, std::move(primary),
      std::move(secondary), std::vector<Alignment>{relativePosition}, stylingID,
      krvcore::model::ValidatedModelRank(op, context), zooms.minZoom, zooms.maxZoom, attributes,
      std::move(name), primaryRelativePosition);
}

bool KRVPointOfInterest::isIncident() const {
  const auto& metadata = renderOpInfo_.featureMetadata();
  return metadata && metadata->hasIncidentMetadata();
}

bool KRVPointOfInterest::isAd() const {
  const auto& metadata = renderOpInfo_.featureMetadata();
  return metadata && metadata->hasAdMetadata();
}

std::optional<std::string> KRVPointOfInterest::query() const {
  const auto& metadata = renderOpInfo_.featureMetadata();
  // A missing level (metadata, entity metadata or entity) gives nullopt.
  if (!metadata || !metadata->hasEntityMetadata()) return std::nullopt;
  const auto entityMetadata = metadata->entityMetadata();
  if (!entityMetadata->hasEntity()) return std::nullopt;
  return entityMetadata->entity()->query();
}

krvcore::model::FeatureID KRVPointOfInterest::fullFeatureID() const {
  if (serverID_.valid()) return serverID_;
  const auto& metadata = renderOpInfo_.featureMetadata();
  if (metadata && metadata->hasEntityMetadata() && metadata->entityMetadata()->hasEntity()) {
    const std::string& text = metadata->entityMetadata()->entity()->featureId();
    // An empty feature id text is not parsed; the invalid server identifier is returned below
    // instead.
    if (!text.empty()) return krvcore::model::FeatureID(text.c_str());
  }
  return serverID_;
}

std::string KRVPointOfInterest::description() const {
  // Newlines in the text become a backslash followed by n, so the description stays on one line.
  // An empty text adds nothing, giving <KRVPointOfInterest[address]:> plus any [ID:...] part.
  std::string text = name_.empty() ? primaryLabelGroup_.text() : name_;
  std::string escaped;
  for (char c : text) {
    if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  std::string result =
      krvcore::utils::krvutils::KRVx_StringPrintf("<KRVPointOfInterest[%p]:", this);
  if (!escaped.empty()) result += " " + escaped;
  if (serverID_.valid()) result += " [ID:" + serverID_.StringValue() + "]";
  return result + ">";
}
