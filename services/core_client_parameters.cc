/*
 * Extends the shared client-parameter machinery with the engine's typed groups. Each instance
 * comes from create, which constructs it and then calls finishCreation on the owned object.
 * Incoming groups reach updateTypedParamGroup, which stores each known type under groupsMutex_ and
 * hands unknown ones to the base class; the getters copy the stored pointer under the same lock.
 * needsRefetch stays true until paint parameters with epoch resources arrive and, once an epoch
 * has been asked for, until that epoch is current. KRVAPIClientParameters adds the API group on
 * top in the same way.
 */
#include "services/core_client_parameters.h"

#include "base/display_info.h"
#include "base/internal_report.h"
#include "proto/messages/paint_parameters.pb.h"
#include "services/braid_client_description.h"

namespace {

// Group type numbers as carried in a group's type field; only KRVAPIClientParameters lists
// kAPIType.
enum : int32_t {
  kNavigationType = 1,
  kTileZoomProgressionType = 5,
  kVectorMapsType = 8,
  kAPIType = 12,
  kTileTypeExpirationType = 28,
  kPaintParametersType = 37,
  kTextToSpeechType = 38,
  kPromoType = 42,
};

}  // namespace

std::shared_ptr<KRVCoreClientParameters> KRVCoreClientParameters::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
    std::shared_ptr<KRVTimingClock> timingClock, ClientIdentity identity) {
  // Built with new because the constructor is protected. finishCreation runs only once the object
  // is complete and owned by the shared pointer.
  std::shared_ptr<KRVCoreClientParameters> parameters(new KRVCoreClientParameters(
      std::move(connection), std::move(storagePath), std::move(timingClock), std::move(identity)));
  parameters->finishCreation();
  return parameters;
}

KRVCoreClientParameters::KRVCoreClientParameters(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
    std::shared_ptr<KRVTimingClock> timingClock, ClientIdentity identity)
    : KRVClientParameters(std::move(connection), std::move(storagePath), std::move(timingClock)),
      identity_(std::move(identity)) {}

std::set<int32_t> KRVCoreClientParameters::groupTypes() const {
  std::set<int32_t> types = KRVClientParameters::groupTypes();
  types.insert({kNavigationType, kTileZoomProgressionType, kVectorMapsType, kTileTypeExpirationType,
                kPaintParametersType, kTextToSpeechType, kPromoType});
  return types;
}

// The caller must hold groupsMutex_. Answers 0 when no paint parameters with epoch resources are
// stored.
int32_t KRVCoreClientParameters::currentPaintEpochLocked() const {
  if (!paintParameters_ || !paintParameters_->hasEpochResources()) return 0;
  return paintParameters_->epochResources()->currentPaintEpoch();
}

bool KRVCoreClientParameters::needsRefetch() const {
  std::lock_guard lock(groupsMutex_);
  if (!paintParameters_ || !paintParameters_->hasEpochResources()) return true;
  // Expecting epoch 7 while 6 is current forces a refetch. Once a group with epoch 7 is stored,
  // the decision falls back to the base class. The expectation stays set once made.
  if (expectedPaintEpoch_ != 0 && expectedPaintEpoch_ != currentPaintEpochLocked()) return true;
  return KRVClientParameters::needsRefetch();
}

void KRVCoreClientParameters::refetchClientParametersExpectingPaintEpoch(int32_t epoch) {
  {
    std::lock_guard lock(groupsMutex_);
    // An object records only its first expectation. With 6 current, asking for 6 does nothing,
    // asking for 7 records 7 and fetches, and a later request for 8 is dropped.
    if (expectedPaintEpoch_ != 0 || currentPaintEpochLocked() == epoch) return;
    expectedPaintEpoch_ = epoch;
  }
  // Called after the lock is released, so groupsMutex_ is not held during the fetch.
  refetchClientParameters();
}

void KRVCoreClientParameters::updateClientProperties(
    KRVx_TVBNativeClientProperties& properties) const {
  // Description fields are set only when a description was given. The application version also
  // needs SDKAppVersion to be present.
  if (const auto& description = identity_.description) {
    properties.setApplicationName(description->bundleID());
    if (description->SDKAppVersion())
      properties.setApplicationVersion(*description->SDKAppVersion());
    properties.setPlotApiVersion(description->softwareVersion());
    properties.setClientPlatform(description->platformID());
    properties.setDistributionChannel(description->distributionChannel());
    properties.setLanguageCode(description->firstLanguage());
    properties.setOsVersion(description->osVersion());
  }
  if (identity_.legalCountry) {
    const std::string country = identity_.legalCountry();
    // The country code is set only when the callback exists and answers a non-empty string.
    if (!country.empty()) properties.setCountryCode(country);
  }
  // The display scale is always sent, narrowed to float.
  properties.setDpiRatio(static_cast<float>(krvcore::system::DisplayInfo::DisplayScale()));
}

std::shared_ptr<KRVx_TVBNativeClientProperties> KRVCoreClientParameters::nativeClientProperties()
    const {
  auto properties = KRVx_TVBNativeClientProperties::message();
  updateClientProperties(*properties);
  return properties;
}

bool KRVCoreClientParameters::updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group) {
  switch (group.type()) {
    case kNavigationType: {
      std::lock_guard lock(groupsMutex_);
      navigationParameters_ = group.navigation();
      return true;
    }
    case kTileZoomProgressionType: {
      // The tree is built before the lock is taken. If it cannot be built, the previous tree stays
      // and the group reports failure.
      auto tree = KRVZoomTableQuadTree::quadTreeWithProto(group.tileZoomProgression().get());
      if (!tree) {
        KRV_REPORT_ERROR_INTERNAL("Failed to make a new KRVZoomTableQuadTree from proto: %s",
                                  group.tileZoomProgression()->description().c_str());
        return false;
      }
      std::lock_guard lock(groupsMutex_);
      zoomTableQuadTree_ = std::move(tree);
      return true;
    }
    case kVectorMapsType: {
      std::lock_guard lock(groupsMutex_);
      vectorMapsParams_ = group.vectorMaps();
      return true;
    }
    case kTileTypeExpirationType: {
      // Copied into a fresh object outside the lock, so the lock covers only the pointer swap.
      auto expirations = std::make_shared<KRVTileTypeExpirations>(*group.tileTypeExpiration());
      std::lock_guard lock(groupsMutex_);
      tileTypeExpirations_ = std::move(expirations);
      return true;
    }
    case kPaintParametersType: {
      std::lock_guard lock(groupsMutex_);
      auto paint = group.paintParameters();
      // Paint parameters without epoch resources are dropped and the last ones that had them are
      // kept, yet the group still counts as handled.
      if (paint->hasEpochResources()) paintParameters_ = paint;
      return true;
    }
    case kTextToSpeechType: {
      std::lock_guard lock(groupsMutex_);
      textToSpeechParameters_ = group.textToSpeech();
      return true;
    }
    case kPromoType: {
      std::lock_guard lock(groupsMutex_);
      promoParameters_ = group.promo();
      return true;
    }
    default:
      // Types this class does not know go to the base class, which decides what they mean.
      return KRVClientParameters::updateTypedParamGroup(group);
  }
}

// Each generated getter copies the shared pointer under groupsMutex_. The caller keeps that object
// even if a newer group replaces it afterwards.
#define KRV_LOCKED_GETTER(Class, Type, name)        \
  std::shared_ptr<const Type> Class::name() const { \
    std::lock_guard lock(groupsMutex_);             \
    return name##_;                                 \
  }
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVx_PXHNavigationParametersProto, navigationParameters)
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVx_PXHPromoParametersProto, promoParameters)
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVx_PXHTextToSpeechParametersProto,
                  textToSpeechParameters)
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVx_PXHVectorMapsParametersProto, vectorMapsParams)
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVx_TVBPaintParameterResponse, paintParameters)
KRV_LOCKED_GETTER(KRVCoreClientParameters, KRVTileTypeExpirations, tileTypeExpirations)
KRV_LOCKED_GETTER(KRVAPIClientParameters, KRVx_PXHApiParametersProto, apiParams)
#undef KRV_LOCKED_GETTER

std::shared_ptr<KRVZoomTableQuadTree> KRVCoreClientParameters::zoomTableQuadTree() const {
  std::lock_guard lock(groupsMutex_);
  return zoomTableQuadTree_;
}

std::shared_ptr<KRVAPIClientParameters> KRVAPIClientParameters::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::string storagePath,
    std::shared_ptr<KRVTimingClock> timingClock, ClientIdentity identity) {
  std::shared_ptr<KRVAPIClientParameters> parameters(new KRVAPIClientParameters(
      std::move(connection), std::move(storagePath), std::move(timingClock), std::move(identity)));
  parameters->finishCreation();
  return parameters;
}

std::set<int32_t> KRVAPIClientParameters::groupTypes() const {
  std::set<int32_t> types = KRVCoreClientParameters::groupTypes();
  types.insert(kAPIType);
  return types;
}

bool KRVAPIClientParameters::updateTypedParamGroup(const KRVx_PXHParameterGroupProto& group) {
  // Only the API group is handled here; every other type goes through the core class and then the
  // base class.
  if (static_cast<int32_t>(group.type()) != kAPIType)
    return KRVCoreClientParameters::updateTypedParamGroup(group);
  std::lock_guard lock(groupsMutex_);
  apiParams_ = group.api();
  return true;
}
