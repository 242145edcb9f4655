/*
 * Answers the style table service's questions about client parameters by passing each call
 * unchanged to the held core client parameters; it adds no state or logic of its own.
 */
#include "tileservice/core_client_parameters_style_source.h"

#include "services/core_client_parameters.h"

KRVCoreClientParametersStyleSource::KRVCoreClientParametersStyleSource(
    std::shared_ptr<KRVCoreClientParameters> parameters)
    : parameters_(std::move(parameters)) {}

std::shared_ptr<const KRVx_PXHEnableFeatureParametersProto>
KRVCoreClientParametersStyleSource::enableFeaturesParams() const {
  return parameters_->enableFeaturesParams();
}

std::shared_ptr<const KRVx_TVBPaintParameterResponse>
KRVCoreClientParametersStyleSource::paintParameters() const {
  return parameters_->paintParameters();
}

// The expected paint epoch goes through as given; any refetch is up to the core parameters.
void KRVCoreClientParametersStyleSource::refetchClientParametersExpectingPaintEpoch(int32_t epoch) {
  parameters_->refetchClientParametersExpectingPaintEpoch(epoch);
}

const void* KRVCoreClientParametersStyleSource::clientParametersNotificationObject() const {
  return parameters_->clientParametersNotificationObject();
}
