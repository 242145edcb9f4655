#include "tools/map_server/map_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "fetcher/data_zlib_additions.h"
#include "proto/messages/address.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/messages/search_params.pb.h"
#include "proto/messages/spotlight_description.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_object.h"
#include "proto/pb_mutable_array.h"
#include "services/sdk_identity.h"
#include "services/sdk_update_check.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tileservice/braid_tile_service.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tileservice/tile_crypt_cipher.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/tile_maker/demo_style_table.h"
#include "tools/tile_maker/indoor_buildings.h"

namespace map_server {
namespace {

constexpr int32_t kDataTypeImage = 0;
constexpr int32_t kDataTypeVector = 3;
constexpr int32_t kBaseMapTileType = 10;
constexpr int32_t kReverseGeocodeStatusSuccess = 0;
constexpr int32_t kReverseGeocodeStatusNoResult = 2;
constexpr int32_t kReverseGeocodeResultLocality = 4;
constexpr double kEarthRadiusMeters = 6371008.8;
constexpr size_t kBillingReportSize = 28;

// The protocol version of replies to other vector layers: below the cipher's minimum, so their
// tiles take the one-byte scramble.
constexpr int32_t kScrambledProtocolVersion = 0;

// Vector bytes as the tile maker makes them, raw-deflated; empty when they do not deflate.
std::string Deflate(const platform::Data& message) {
  auto deflated = KRVx_qxb_dataByRawDeflatingData(message);
  return deflated ? deflated->toString() : std::string();
}

// Deflated vector bytes as the client reads them from the wire: enciphered with the tile's own key
// when the reply's edition asks for it, else scrambled.
std::string Encipher(const std::string& deflated, const KRVTileCipherFields& fields) {
  if (KRVTileCryptCipher::usesPerTileKey(fields.protocolVersion)) {
    platform::MutableData bytes(platform::Data::fromString(deflated));
    KRVTileCryptCipher::cryptTile(fields, bytes, 0, bytes.size());
    return bytes.take().toString();
  }
  return krvcore::cachestorage::KRVTileCrypt::ObfuscationFast(platform::Data::fromString(deflated),
                                                              0)
      .toString();
}

// Image tiles travel with their zoom shifted by the tile edge (one finer per doubling over 128
// pixels, as the client's image services send them); x and y are the map zoom's.
int32_t MapZoomOfWireTile(int32_t tileType, int32_t wireZoom, uint32_t tileEdge) {
  auto type = KRVTileType::tileTypeByTileFlags(static_cast<uint32_t>(tileType));
  if (!type || type->dataType() != kDataTypeImage || tileEdge == 0) return wireZoom;
  return wireZoom - KRVBRAIDTileService::zoomShiftForTileEdgeLength(tileEdge);
}

// Whether a name in the cache directory is one the server gave an entry of it: a folder of an
// edition's tiles, or a tile (finished or partly written) of the cache as it was before it kept
// editions apart, named from its type and coordinates alone.
bool IsCacheEntryName(std::string_view name) {
  const auto isNumber = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
  };
  if (name.starts_with("edition-")) return isNumber(name.substr(8));
  if (name.ends_with(".partial")) name.remove_suffix(8);
  if (!name.ends_with(".tile") || !(name.starts_with('d') || name.starts_with('t'))) return false;
  // Type, zoom, x and y.
  name = name.substr(1, name.size() - 6);
  for (int number = 0; number < 4; ++number) {
    const size_t dash = name.find('-');
    if ((dash == std::string_view::npos) != (number == 3) || !isNumber(name.substr(0, dash))) {
      return false;
    }
    name = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
  }
  return true;
}

// The folder of the current edition's tiles in the cache directory (made when missing), after
// removing what earlier editions left there. Only entries the server names are removed, and no
// symbolic link is followed: a link is removed itself, and removing a folder never leaves it.
std::string EditionCacheFolder(const std::filesystem::path& cacheDirectory) {
  namespace fs = std::filesystem;
  const std::string current = MapServer::cacheEditionFolderName();
  const fs::path folder = cacheDirectory / current;
  std::error_code error;
  fs::create_directories(cacheDirectory, error);
  std::vector<fs::path> earlier;
  for (fs::directory_iterator it(cacheDirectory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != current && IsCacheEntryName(name)) earlier.push_back(it->path());
  }
  // The current edition's folder is a folder of the cache, not a link out of it.
  const fs::file_status status = fs::symlink_status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) earlier.push_back(folder);
  for (const fs::path& path : earlier) fs::remove_all(path, error);
  fs::create_directory(folder, error);
  return folder.string();
}

double DistanceMeters(double lat1, double lng1, double lat2, double lng2) {
  const double r = M_PI / 180;
  const double dlat = (lat2 - lat1) * r, dlng = (lng2 - lng1) * r;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * kEarthRadiusMeters * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace

MapServer::MapServer(std::shared_ptr<const tile_maker::Geodata> geodata, std::string cacheDirectory)
    : geodata_(std::move(geodata)),
      vectorMaker_(geodata_),
      rasterPainter_(geodata_),
      cacheDirectory_(cacheDirectory.empty() ? std::string() : EditionCacheFolder(cacheDirectory)) {
  braid_server::EpochResourcesSettings epoch;
  // The paint epoch is the tile maker's edition, which its tiles carry as their major epoch.
  epoch.epoch = tile_maker::kTileMakerEdition;
  // Every map style gets the table of the look it draws in: the same base tiles make a normal
  // map with one and the roads over a hybrid map's imagery with the other.
  for (int32_t mapStyle : tile_maker::kDemoMapStyles) {
    epoch.styleTables.push_back(
        {mapStyle, tile_maker::DemoStyleTableURL(tile_maker::DemoLookForMapStyle(mapStyle))});
  }
  epoch.configVersion = "demo";
  clientParameters_.setEpochResources(epoch);
  clientParameters_.setUnifiedWireFormatTiles(true);
  // Without zoom tables a map knows no tiles to ask for: every type served has one tile zoom
  // per camera zoom, up to the deepest zoom the makers serve it at. The indoor tiles go on
  // beyond the base map's: deeper than that, a map takes even a building's default level from
  // them.
  braid_server::ZoomTableSettings baseMap{{}, tile_maker::kMaxZoom};
  for (const auto& type : {KRVTileTypeBase(), KRVTileTypeBaseRoadwise(), KRVTileTypeLabelsOnly(),
                           KRVTileTypeSatellite(), KRVTileTypeTerrain(), KRVTileTypeTraffic()}) {
    baseMap.tileFlags.push_back(static_cast<int32_t>(type->tileFlags()));
  }
  const braid_server::ZoomTableSettings indoor{
      {static_cast<int32_t>(KRVTileTypeIndoor()->tileFlags())}, tile_maker::kMaxIndoorZoom};
  clientParameters_.setZoomTables({baseMap, indoor});
  for (auto look : {tile_maker::DemoLook::kMap, tile_maker::DemoLook::kOverImagery}) {
    resources_.setResource(tile_maker::DemoStyleTableURL(look),
                           {tile_maker::DemoStyleTable(look)->data().toString()});
  }
}

void MapServer::install(braid_server::BraidTestServer& server) {
  clientParameters_.install(server);
  resources_.install(server);
  server.setMessageHandler(108, [this](const std::string& m) { return answerTiles(m); });
  server.setMessageHandler(50, [this](const std::string& m) { return reverseGeocode(m); });
  // A user event batch is a frame; a billing report is 28 bytes as they stand. Reading the
  // report as a frame would leave the batch's next request misaligned.
  server.setHandler(125, [this](braid_server::WireReader& request, braid_server::WireWriter&) {
    const std::string frame = request.frame();
    record("request 125: " + std::to_string(frame.size()) + " bytes");
  });
  server.setHandler(7, [this](braid_server::WireReader& request, braid_server::WireWriter&) {
    const std::string report = request.bytes(kBillingReportSize);
    record("request 7: " + std::to_string(report.size()) + " bytes");
  });
  tileLayer_.install(server);
  panoramaStreets_.install(server);
  server.setTextAnswer(KRVSDKUpdateCheck::kUpdatePath, [this] {
    record("update check");
    return KRVSDKVersion();
  });
}

void MapServer::setFlipTileBytes(bool flip, size_t spared) {
  std::lock_guard lock(mutex_);
  flipTileBytes_ = flip;
  flipSpared_ = spared;
}

MapServerStats MapServer::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

std::vector<std::string> MapServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void MapServer::setEcho(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void MapServer::record(const std::string& line) {
  std::lock_guard lock(mutex_);
  log_.push_back(line);
  if (echo_) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

std::string MapServer::cacheEditionFolderName() {
  return "edition-" + std::to_string(tile_maker::kTileMakerEdition);
}

int32_t MapServer::editionForTileType(int32_t tileType) {
  // The base map goes out enciphered tile by tile (its edition names the cipher's protocol
  // version); the other layers are scrambled. The tile version of every reply is the tile
  // maker's edition, which clients keep as the tiles' data version.
  const int32_t protocolVersion = tileType == kBaseMapTileType
                                      ? krvcore::cachestorage::keys::kMinimumProtocolVersion
                                      : kScrambledProtocolVersion;
  return KRVVectorTile::editionWithProtocolVersion(protocolVersion, tile_maker::kTileMakerEdition);
}

std::string MapServer::tilePayload(int32_t tileType, int32_t zoom, int32_t x, int32_t y) {
  return tilePayload(tileType, zoom, x, y, editionForTileType(tileType));
}

std::string MapServer::tilePayload(int32_t tileType, int32_t zoom, int32_t x, int32_t y,
                                   int32_t edition) {
  auto type = KRVTileType::tileTypeByTileFlags(static_cast<uint32_t>(tileType));
  if (!type || !tile_maker::IsServedTile(zoom, x, y)) return {};
  const int32_t dataType = type->dataType();
  if (dataType != kDataTypeImage && dataType != kDataTypeVector) return {};

  // Vector tiles are kept deflated but not yet enciphered, since their key depends on the
  // reply's edition. The name is made of the validated numbers only.
  std::filesystem::path file;
  std::string payload;
  if (!cacheDirectory_.empty()) {
    file = std::filesystem::path(cacheDirectory_) /
           ((dataType == kDataTypeImage ? "t" : "d") + std::to_string(tileType) + "-" +
            std::to_string(zoom) + "-" + std::to_string(x) + "-" + std::to_string(y) + ".tile");
    std::ifstream in(file, std::ios::binary);
    if (in) {
      payload.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::lock_guard lock(mutex_);
      ++stats_.tilesFromCache;
    }
  }
  if (payload.empty()) {
    if (dataType == kDataTypeImage) {
      payload = rasterPainter_.PaintPNG(zoom, x, y);
    } else if (tileType == kBaseMapTileType) {
      payload = Deflate(vectorMaker_.MakeBytes(zoom, x, y));
    } else if (tileType == static_cast<int32_t>(KRVTileTypeTraffic()->tileFlags())) {
      auto traffic = vectorMaker_.MakeTraffic(zoom, x, y);
      payload = traffic ? Deflate(traffic->data()) : std::string();
    } else {
      // The other vector layers (overlays of the base map) have nothing in the demo's world.
      payload = Deflate(tile_maker::VectorTileMaker::EmptyTileBytes(zoom, x, y));
    }
    {
      std::lock_guard lock(mutex_);
      ++stats_.tilesMade;
    }
    if (!file.empty() && !payload.empty()) {
      const std::filesystem::path partial = file.string() + ".partial";
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
      out.close();
      std::error_code ignored;
      if (out) std::filesystem::rename(partial, file, ignored);
      else std::filesystem::remove(partial, ignored);
    }
  }
  if (dataType == kDataTypeImage || payload.empty()) return payload;
  return Encipher(payload, {x, y, zoom, KRVVectorTile::protocolVersionOfEdition(edition),
                            KRVVectorTile::tileVersionOfEdition(edition), tileType});
}

std::string MapServer::indoorTilePayload(int32_t zoom, int32_t x, int32_t y,
                                         const std::string& levelID, int32_t edition) {
  if (!tile_maker::IsServedIndoorTile(zoom, x, y)) return {};
  auto tile = tile_maker::MakeIndoorTile(geodata_->indoor_buildings, zoom, x, y, levelID);
  if (!tile) tile = tile_maker::VectorTileMaker::EmptyTileMessage(zoom, x, y);
  const platform::Data bytes = tile->data();
  {
    std::lock_guard lock(mutex_);
    ++stats_.tilesMade;
  }
  const std::string deflated = Deflate(bytes);
  if (deflated.empty()) return {};
  return Encipher(deflated, {x, y, zoom, KRVVectorTile::protocolVersionOfEdition(edition),
                             KRVVectorTile::tileVersionOfEdition(edition),
                             static_cast<int32_t>(KRVTileTypeIndoor()->mapTileType())});
}

std::string MapServer::searchResultsPayload(int32_t zoom, int32_t x, int32_t y,
                                            const std::string& query, int32_t edition) {
  auto tile = vectorMaker_.MakeSearchResults(zoom, x, y, query);
  if (!tile) return {};
  {
    std::lock_guard lock(mutex_);
    ++stats_.tilesMade;
  }
  const std::string deflated = Deflate(tile->data());
  if (deflated.empty()) return {};
  return Encipher(deflated, {x, y, zoom, KRVVectorTile::protocolVersionOfEdition(edition),
                             KRVVectorTile::tileVersionOfEdition(edition),
                             static_cast<int32_t>(KRVTileTypeSpotlight()->mapTileType())});
}

std::string MapServer::answerTiles(const std::string& requestMessage) {
  auto reply = KRVx_PXHMapTileResponseProto::message();
  reply->header()->setResponseCode(static_cast<KRVx_PXHMapTileResponseHeader_ResponseCode>(0));
  reply->header()->setTileEdition(static_cast<uint32_t>(editionForTileType(0)));
  std::optional<platform::Error> error;
  auto request = KRVx_PXHMapTileRequestProto::parseFromData(
      platform::Data::fromString(requestMessage), &error);
  if (!request || request->mapTileArray_Count() == 0) {
    record("request 108: unreadable or empty");
    return reply->data().toString();
  }
  const size_t tiles = request->mapTileArray_Count();
  {
    std::lock_guard lock(mutex_);
    inFlight_ += tiles;
    stats_.tileRequests += tiles;
    stats_.maxTilesInFlight = std::max(stats_.maxTilesInFlight, inFlight_);
  }
  const uint32_t tileEdge = request->hasHeader() ? request->header()->tileSize() : 0;
  bool flip;
  {
    std::lock_guard lock(mutex_);
    flip = flipTileBytes_ && flipSpared_ == 0;
    if (flipTileBytes_ && flipSpared_ > 0) --flipSpared_;
  }
  // One edition for the whole reply: the first tile's layer decides (a batch holds one layer).
  const auto& first =
      static_cast<const KRVx_PXHMapTileProto&>(*request->mapTileArray()->objects()[0]);
  const int32_t edition = editionForTileType(static_cast<int32_t>(first.tileType()) +
                                             static_cast<int32_t>(first.tileVariant()));
  reply->header()->setTileEdition(static_cast<uint32_t>(edition));
  for (const auto& object : request->mapTileArray()->objects()) {
    const auto& tile = static_cast<const KRVx_PXHMapTileProto&>(*object);
    const int32_t flags = static_cast<int32_t>(tile.tileType()) + static_cast<int32_t>(tile.tileVariant());
    const int32_t zoom = MapZoomOfWireTile(flags, tile.zoomLevel(), tileEdge);
    std::string query;
    if (tile.hasSpotlightDescription() && tile.spotlightDescription()->hasSearchParams()) {
      query = tile.spotlightDescription()->searchParams()->query();
    }
    std::string payload;
    if (flags == KRVTileTypeIndoor()->mapTileType()) {
      payload = indoorTilePayload(zoom, tile.tileIndexX(), tile.tileIndexY(), tile.indoorLevelId(),
                                  edition);
    } else if (flags == KRVTileTypeSpotlight()->mapTileType()) {
      payload = searchResultsPayload(zoom, tile.tileIndexX(), tile.tileIndexY(), query, edition);
    } else {
      payload = tilePayload(flags, zoom, tile.tileIndexX(), tile.tileIndexY(), edition);
    }
    // Every byte flipped: neither the header nor the enciphered body survives.
    if (flip && !payload.empty()) {
      for (char& byte : payload) byte = static_cast<char>(~byte);
      std::lock_guard lock(mutex_);
      ++stats_.tilesFlipped;
    }
    record("request 108: type " + std::to_string(flags) + " tile " +
           std::to_string(tile.zoomLevel()) + "/" + std::to_string(tile.tileIndexX()) + "/" +
           std::to_string(tile.tileIndexY()) +
           (tile.hasIndoorLevelId() ? " level " + tile.indoorLevelId() : "") +
           (tile.hasSpotlightDescription() ? " query \"" + query + "\"" : "") +
           (payload.empty() ? " (none)" : ""));
    auto entry = KRVx_PXHMapTileDataProto::message();
    entry->setMapTile(std::static_pointer_cast<KRVx_PXHMapTileProto>(tile.copy()));
    if (!payload.empty()) entry->setTileData(platform::Data::fromString(payload));
    reply->mapTileArray()->addObject(entry);
  }
  {
    std::lock_guard lock(mutex_);
    inFlight_ -= tiles;
  }
  return reply->data().toString();
}

const tile_maker::City* MapServer::nearestCity(double lat, double lng) const {
  const tile_maker::City* best = nullptr;
  double bestDistance = 0;
  for (const tile_maker::City& city : geodata_->cities) {
    const double d = DistanceMeters(lat, lng, city.lat, city.lng);
    if (!best || d < bestDistance) {
      best = &city;
      bestDistance = d;
    }
  }
  return best;
}

std::string MapServer::reverseGeocode(const std::string& requestMessage) {
  auto reply = KRVx_PXHReverseGeocodeResponseProto::message();
  std::optional<platform::Error> error;
  auto request = KRVx_PXHReverseGeocodeRequestProto::parseFromData(
      platform::Data::fromString(requestMessage), &error);
  const tile_maker::City* city = nullptr;
  double lat = 0, lng = 0;
  if (request && request->hasPoint() && request->point()->hasEfficientMapPoint()) {
    lat = request->point()->efficientMapPoint()->latitude() / 1e6;
    lng = request->point()->efficientMapPoint()->longitude() / 1e6;
    if (std::abs(lat) <= 90 && std::abs(lng) <= 180) city = nearestCity(lat, lng);
  }
  record("request 50: " + std::to_string(lat) + "," + std::to_string(lng) +
         (city ? " -> " + city->name : " -> none"));
  if (!city) {
    reply->setStatus(static_cast<KRVx_PXHReverseGeocodeResponseProto_ResponseStatusEnum>(
        kReverseGeocodeStatusNoResult));
    return reply->data().toString();
  }
  reply->setStatus(static_cast<KRVx_PXHReverseGeocodeResponseProto_ResponseStatusEnum>(
      kReverseGeocodeStatusSuccess));
  auto result = KRVx_PXHReverseGeocodeResultProto::message();
  result->type()->setType(static_cast<KRVx_PXHReverseGeocodeResultTypeEnum_ReverseGeocodeResultType>(
      kReverseGeocodeResultLocality));
  result->addressLineArray()->addObject(PBBoxedString::make(city->name + ", " + city->country));
  auto address = KRVx_PXHStructuredAddressProto::message();
  address->setLocality(city->name);
  address->setCountryCode(city->country);
  result->setStructuredAddress(address);
  reply->reverseGeocodeResultArray()->addObject(result);
  return reply->data().toString();
}

}  // namespace map_server
