#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/client_parameters.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_type_expirations.h"
#include "tiles/zoom_table_quad_tree.h"

class KRVBRAIDClientDescription;
class KRVx_TVBPaintParameterResponse;

// The client parameters with the groups the engine needs: navigation, zoom progression, vector
// maps, tile expirations, paint parameters, text to speech and promo. They tell the server who
// the client is through the native client properties of the request.
class KRVCoreClientParameters : public KRVClientParameters, public KRVZoomTableQuadTreeSource {
 public:
  // The client's identity and its legal country as the connection knows them; either may be
  // absent, in which case its fields are left out of the request.
  struct ClientIdentity {
    std::shared_ptr<const KRVBRAIDClientDescription> description;
    std::function<std::string()> legalCountry;
  };

  static std::shared_ptr<KRVCoreClientParameters> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
      std::shared_ptr<KRVTimingClock> timingClock, ClientIdentity identity = {});

  std::set<int32_t> groupTypes() const override;
  // Also when the paint parameters carry no epoch resources, or another paint epoch is expected.
  bool needsRefetch() const override;
  void updateClientProperties(KRVx_TVBNativeClientProperties& properties) const override;
  std::shared_ptr<KRVx_TVBNativeClientProperties> nativeClientProperties() const;
  // Only the first call in a process that asks for an epoch other than the current one fetches.
  void refetchClientParametersExpectingPaintEpoch(int32_t epoch);

  std::shared_ptr<const KRVx_PXHNavigationParametersProto> navigationParameters() const;
  std::shared_ptr<const KRVx_PXHPromoParametersProto> promoParameters() const;
  std::shared_ptr<const KRVx_PXHTextToSpeechParametersProto> textToSpeechParameters() const;
  std::shared_ptr<const KRVx_PXHVectorMapsParametersProto> vectorMapsParams() const;
  std::shared_ptr<const KRVx_TVBPaintParameterResponse> paintParameters() const;
  std::shared_ptr<const KRVTileTypeExpirations> tileTypeExpirations() const;
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree() const override;
  const void* clientParametersNotificationObject() const override { return this; }

 protected:
  KRVCoreClientParameters(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                          std::string storagePath, std::shared_ptr<KRVTimingClock> timingClock,
                          ClientIdentity identity);
  bool updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group) override;
  const char* className() const override { return "KRVCoreClientParameters"; }

 private:
  int32_t currentPaintEpochLocked() const;

  const ClientIdentity identity_;
  int32_t expectedPaintEpoch_ = 0;
  std::shared_ptr<KRVx_PXHNavigationParametersProto> navigationParameters_;
  std::shared_ptr<KRVx_PXHPromoParametersProto> promoParameters_;
  std::shared_ptr<KRVx_PXHTextToSpeechParametersProto> textToSpeechParameters_;
  std::shared_ptr<KRVx_PXHVectorMapsParametersProto> vectorMapsParams_;
  std::shared_ptr<KRVx_TVBPaintParameterResponse> paintParameters_;
  std::shared_ptr<const KRVTileTypeExpirations> tileTypeExpirations_;
  std::shared_ptr<KRVZoomTableQuadTree> zoomTableQuadTree_;
};

// The client parameters of the SDK: the core groups and the API group.
class KRVAPIClientParameters : public KRVCoreClientParameters {
 public:
  static std::shared_ptr<KRVAPIClientParameters> create(
      std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
      std::shared_ptr<KRVTimingClock> timingClock, ClientIdentity identity = {});

  std::set<int32_t> groupTypes() const override;
  std::shared_ptr<const KRVx_PXHApiParametersProto> apiParams() const;

 protected:
  using KRVCoreClientParameters::KRVCoreClientParameters;
  bool updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group) override;
  const char* className() const override { return "KRVAPIClientParameters"; }

 private:
  std::shared_ptr<KRVx_PXHApiParametersProto> apiParams_;
};
