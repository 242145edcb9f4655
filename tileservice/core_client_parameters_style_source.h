/*
 * Lets the style table service read the service graph's core client parameters through its own
 * client-parameters interface, by wrapping one shared parameters object.
 */
#pragma once

#include <memory>

#include "tileservice/style_table_client_parameters.h"

class KRVCoreClientParameters;

// The service graph's client parameters as the style table service reads them.
class KRVCoreClientParametersStyleSource : public KRVStyleTableClientParameters {
 public:
  explicit KRVCoreClientParametersStyleSource(std::shared_ptr<KRVCoreClientParameters> parameters);

  std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto> enableFeaturesParams() const override;
  std::shared_ptr<const KRVx_TVBPaintParameterResponse> paintParameters() const override;
  void refetchClientParametersExpectingPaintEpoch(int32_t epoch) override;
  const void* clientParametersNotificationObject() const override;

 private:
  // Never reseated; every method dereferences it without a check, so it must not be null.
  const std::shared_ptr<KRVCoreClientParameters> parameters_;
};
