#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model_constants.h"
#include "platform/foundation/data.h"
#include "tiles/feature.h"
#include "tiles/tile.h"
#include "tiles/tile_cipher.h"
#include "tiles/vector_modifier.h"

class KRVStyleTable;
class KRVVectorTileExpirationState;
class KRVx_PXHVectorMapsParametersProto;
class KRVx_PXHMapTileProto;
class KRVx_PXHVectorMapsParametersProto;
class KRVx_TVBCClientVectorTile;

using KRVFeatureList = std::vector<KRVFeaturePtr>;

// How the reader treats a record beyond its layout: the tile services' cipher (none: the payload
// is taken as it stands) and the most bytes one tile may inflate to. A payload that would inflate
// past the cap is refused like one that does not inflate.
struct KRVVectorTileReaderOptions {
  static constexpr size_t kDefaultMaxInflatedLength = size_t{4} << 20;
  std::shared_ptr<const KRVTileCipher> cipher;
  size_t maxInflatedLength = kDefaultMaxInflatedLength;
};

// A decoded vector tile: its features in group order, the styles it carries and its edits of a
// base tile. Immutable apart from its expiration state; shared by the memory cache, callbacks and
// GL tiles.
class KRVVectorTile : public KRVTile, public std::enable_shared_from_this<KRVVectorTile> {
 public:
  enum Attribute : uint8_t { kAttributeOfflineable = 1, kAttributeNotOfflineable = 2 };

  KRVVectorTile(std::shared_ptr<const KRVStyleTable> styleTable,
                std::shared_ptr<const KRVTileCoords> coords, int32_t dataVersion,
                uint8_t attributes, int32_t perTileEpoch, int32_t serverPerTileEpoch,
                Copyrights mapDataCopyrights, std::vector<std::string> featureProviders,
                int32_t copyrightYear, KRVFeatureList features,
                std::shared_ptr<KRVTileType> tileType,
                std::optional<KRVVectorModifierList> vectorModifiers, int64_t validationTime,
                int32_t majorEpoch);

  // The reader: checks the record at the offset, descrambles, inflates and parses the payload
  // and decodes it. Null for anything that is not a sound vector tile record.
  static std::shared_ptr<KRVVectorTile> unpackedWithTileCoords(
      std::shared_ptr<const KRVTileCoords> coords,
      std::shared_ptr<const KRVx_PXHMapTileProto> tileProto, const platform::Data& data,
      bool isTileStoreData, int32_t offset, std::shared_ptr<KRVTileType> tileType,
      int64_t validationTime, const KRVVectorTileReaderOptions& options = {});
  // The group decoder over a parsed message.
  static std::shared_ptr<KRVVectorTile> unpackedWithTileCoords(
      std::shared_ptr<const KRVTileCoords> coords, const KRVx_TVBCClientVectorTile& tileProto,
      std::shared_ptr<const KRVx_PXHMapTileProto> mapTileProto, int32_t combinedTileEdition,
      int32_t perTileEpoch, std::shared_ptr<KRVTileType> tileType, int64_t validationTime);

  static constexpr int32_t tileEncodedHeaderSize() { return 8; }
  // Appends the edition and the per-tile epoch, both big-endian.
  static void populateHeaderForEdition(int32_t edition, int32_t perTileEpoch,
                                       platform::MutableData* output);
  // True when at least four bytes lie at the offset and they read the image tile magic.
  static bool checkTileMagicInData(const platform::Data& data, int64_t offset);
  // Reads one int32 from a big-endian stream reader (anything with readInt(), such as the
  // server connection's data input) and compares it with the image tile magic.
  template <typename BigEndianInput>
  static bool checkTileMagicForInput(BigEndianInput& input) {
    return static_cast<int32_t>(input.readInt()) == KRVx_kModel_TileMagic;
  }

  // A record's edition carries the tile protocol version in its high 16 bits and the tile's
  // version in its low 16 bits; the edition -1 (none) has protocol version 0.
  static int32_t protocolVersionOfEdition(int32_t edition);
  static int32_t tileVersionOfEdition(int32_t edition);
  static int32_t editionWithProtocolVersion(int32_t protocolVersion, int32_t tileVersion);

  // Deciphers [offset, offset + length) of a record's bytes in place with the tile's own key:
  // its x, y and zoom, the record's protocol version and tile version, and the tile hash key.
  // False (the bytes untouched) when there is no cipher, it cannot run or the range lies
  // outside the data.
  static bool decryptTileWithTileCoords(const KRVTileCoords& coords, int32_t protocolVersion,
                                        int32_t tileVersion, int64_t tileHashKey,
                                        platform::MutableData& data, size_t offset, size_t length,
                                        const KRVTileCipher& cipher);

  // How long the server lets a vector tile live: the vector-maps parameters' duration in
  // minutes, in milliseconds; -1 when the client parameters carry no vector-maps group (null).
  static int64_t perTileDurationMS(const KRVx_PXHVectorMapsParametersProto* vectorMapsParams);
  // The same in whole hours, truncated toward zero; -1 stays -1.
  static int32_t perTileDurationHours(const KRVx_PXHVectorMapsParametersProto* vectorMapsParams);

  // Diff tiles: the search-result and ad points of interest and the added features of a
  // spotlight tile; and a tile's features turned into addition modifiers.
  static std::shared_ptr<KRVVectorTile> tileFromDiffTileAdds(const KRVVectorTile& tile);
  static std::shared_ptr<const KRVVectorTile> tileFromUWFDiffTile(
      const std::shared_ptr<const KRVVectorTile>& tile);

  // KRVTile.
  std::shared_ptr<const KRVTileCoords> coords() const override { return coords_; }
  std::shared_ptr<KRVTileType> tileType() const override { return tileType_; }
  int32_t dataVersion() const override { return dataVersion_; }
  std::shared_ptr<KRVTileExpirationState> expirationState() const override;
  Copyrights mapDataCopyrights() const override { return mapDataCopyrights_; }
  Copyrights imageryCopyrights() const override { return std::nullopt; }
  int32_t copyrightYear() const override { return copyrightYear_; }
  int32_t perTileEpoch() const override { return perTileEpoch_; }
  int32_t serverPerTileEpoch() const override;
  void refreshServerPerTileEpoch(int32_t serverPerTileEpoch, int64_t validationTime) override;
  void refreshValidationTime(int64_t validationTime) override;
  bool isTileStoreTile() const override { return isTileStoreTile_; }
  bool isVectorTile() const override { return true; }

  const std::shared_ptr<const KRVStyleTable>& embeddedStyleTable() const {
    return embeddedStyleTable_;
  }
  uint8_t attributes() const { return attributes_; }
  const std::vector<std::string>& featureProviders() const { return featureProviders_; }
  const KRVFeatureList& features() const { return features_; }
  const std::optional<KRVVectorModifierList>& vectorModifiers() const { return vectorModifiers_; }
  int32_t majorEpoch() const { return majorEpoch_; }
  const std::shared_ptr<KRVVectorTileExpirationState>& tileExpirationState() const {
    return expirationState_;
  }

  // The providers and map data copyrights without duplicates; nothing when both are empty.
  Copyrights copyrights() const;
  bool usesGlobalStyles() const;
  bool hasOfflineableRegion() const { return (attributes_ & kAttributeOfflineable) != 0; }
  bool hasNotOfflineableRegion() const { return (attributes_ & kAttributeNotOfflineable) != 0; }
  bool canOfflineWithVectorMapsParams(const KRVx_PXHVectorMapsParametersProto* params) const;
  std::string description() const;

 private:
  // A copy of every value of the tile with other features and modifiers.
  std::shared_ptr<KRVVectorTile> tileWithFeatures(
      KRVFeatureList features, std::optional<KRVVectorModifierList> modifiers) const;

  std::shared_ptr<const KRVStyleTable> embeddedStyleTable_;
  std::shared_ptr<const KRVTileCoords> coords_;
  int32_t dataVersion_;
  uint8_t attributes_;
  int32_t perTileEpoch_;
  Copyrights mapDataCopyrights_;
  std::vector<std::string> featureProviders_;
  int32_t copyrightYear_;
  KRVFeatureList features_;
  std::shared_ptr<KRVTileType> tileType_;
  std::optional<KRVVectorModifierList> vectorModifiers_;
  int32_t majorEpoch_;
  std::shared_ptr<KRVVectorTileExpirationState> expirationState_;
  bool isTileStoreTile_ = false;
};
