#include "tiles/vector_tile.h"

#include <set>

#include "base/string_printf.h"
#include "proto/messages/client_parameters.pb.h"
#include "tiles/tile_expiration_state.h"

KRVVectorTile::KRVVectorTile(std::shared_ptr<const KRVStyleTable> styleTable,
                             std::shared_ptr<const KRVTileCoords> coords, int32_t dataVersion,
                             uint8_t attributes, int32_t perTileEpoch, int32_t serverPerTileEpoch,
                             Copyrights mapDataCopyrights,
                             std::vector<std::string> featureProviders, int32_t copyrightYear,
                             KRVFeatureList features, std::shared_ptr<KRVTileType> tileType,
                             std::optional<KRVVectorModifierList> vectorModifiers,
                             int64_t validationTime, int32_t majorEpoch)
    : embeddedStyleTable_(std::move(styleTable)),
      coords_(std::move(coords)),
      dataVersion_(dataVersion),
      attributes_(attributes),
      perTileEpoch_(perTileEpoch),
      mapDataCopyrights_(std::move(mapDataCopyrights)),
      featureProviders_(std::move(featureProviders)),
      copyrightYear_(copyrightYear),
      features_(std::move(features)),
      tileType_(std::move(tileType)),
      vectorModifiers_(std::move(vectorModifiers)),
      majorEpoch_(majorEpoch) {
  // Personalised modifier tiles expire by their own epoch, every other type by the server's.
  if (tileType_ && tileType_ == KRVTileTypeSpotlightPersonalizedDeftmapsModifier()) {
    // A null tile type never matches here and takes the server-epoch branch.
    expirationState_ = KRVVectorTileExpirationState::stateWithValidationTimePerTileEpoch(
        validationTime, tileType_, perTileEpoch);
  } else {
    expirationState_ = KRVVectorTileExpirationState::stateWithValidationTimeServerPerTileEpoch(
        validationTime, tileType_, serverPerTileEpoch);
  }
}

void KRVVectorTile::populateHeaderForEdition(int32_t edition, int32_t perTileEpoch,
                                             platform::MutableData* output) {
  // Writes eight bytes, the header size, with each value's most significant byte first. Edition
  // 0x00010002 becomes 00 01 00 02, and -1 becomes FF FF FF FF.
  for (int32_t value : {edition, perTileEpoch}) {
    const auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    output->append(bytes, sizeof(bytes));
  }
}

bool KRVVectorTile::checkTileMagicInData(const platform::Data& data, int64_t offset) {
  // The size is made signed before subtracting, so data shorter than four bytes gives a negative
  // limit and fails every offset. With 10 bytes, offset 6 passes and offset 7 fails.
  if (offset < 0 || offset > static_cast<int64_t>(data.size()) - 4) return false;
  const uint8_t* p = data.bytes() + offset;
  const uint32_t magic =
      (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  return static_cast<int32_t>(magic) == KRVx_kModel_TileMagic;
}

std::shared_ptr<KRVTileExpirationState> KRVVectorTile::expirationState() const {
  return expirationState_;
}

// Relies on the constructor having always set the expiration state.
int32_t KRVVectorTile::serverPerTileEpoch() const { return expirationState_->serverPerTileEpoch(); }

void KRVVectorTile::refreshServerPerTileEpoch(int32_t serverPerTileEpoch, int64_t validationTime) {
  // The epoch is stored before the validation time.
  expirationState_->setServerPerTileEpoch(serverPerTileEpoch);
  expirationState_->setValidationTime(validationTime);
}

void KRVVectorTile::refreshValidationTime(int64_t validationTime) {
  expirationState_->setValidationTime(validationTime);
}

KRVTile::Copyrights KRVVectorTile::copyrights() const {
  std::set<std::string> unique(featureProviders_.begin(), featureProviders_.end());
  if (mapDataCopyrights_) unique.insert(mapDataCopyrights_->begin(), mapDataCopyrights_->end());
  if (unique.empty()) return std::nullopt;
  return std::vector<std::string>(unique.begin(), unique.end());
}

bool KRVVectorTile::usesGlobalStyles() const { return tileType_ && tileType_->useGlobalStyles(); }

bool KRVVectorTile::canOfflineWithVectorMapsParams(
    const KRVx_PXHVectorMapsParametersProto* params) const {
  // With no parameters, or when border tiles are offlined, the tile needs the offlineable bit.
  // Otherwise it is refused only when it has the not-offlineable bit. So attributes 0 fail the
  // first rule but pass the second.
  if (params == nullptr || params->offlineBorderTiles()) return hasOfflineableRegion();
  return !hasNotOfflineableRegion();
}

std::string KRVVectorTile::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVVectorTile %p: coords:%s featureCount:%d", this,
      coords_ ? coords_->stringValue().c_str() : "(null)", static_cast<int>(features_.size()));
}

std::shared_ptr<KRVVectorTile> KRVVectorTile::tileWithFeatures(
    KRVFeatureList features, std::optional<KRVVectorModifierList> modifiers) const {
  // The copy takes the current server epoch and validation time from this tile's state, and its
  // constructor then builds its own state from them.
  return std::make_shared<KRVVectorTile>(
      embeddedStyleTable_, coords_, dataVersion_, attributes_, perTileEpoch_, serverPerTileEpoch(),
      mapDataCopyrights_, featureProviders_, copyrightYear_, std::move(features), tileType_,
      std::move(modifiers), expirationState_->validationTime(), majorEpoch_);
}
