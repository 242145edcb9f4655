#include "tiles/tile_coords.h"

#include <functional>

#include "base/string_printf.h"
#include "platform/foundation/exception.h"

namespace {

constexpr int32_t kMaxZoom = 30;
constexpr int32_t kHalfWorld = 1 << 29;

uint64_t Extend(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

// Each pair adds (key hash + value hash) x 47; the arithmetic wraps in 64 bits by design.
uint64_t ParamsSum(const KRVTileCoords::RequestParams& params) {
  uint64_t sum = 0;
  if (!params) return sum;
  for (const auto& [key, value] : *params) {
    sum += (static_cast<uint64_t>(std::hash<std::string>()(key)) +
            static_cast<uint64_t>(value.hash())) *
           47u;
  }
  return sum;
}

int32_t ValidatedZoom(int32_t zoom) {
  if (zoom < 0 || zoom > kMaxZoom) {
    throw platform::Exception(
        platform::kInvalidArgumentException,
        krvcore::utils::krvutils::KRVx_StringPrintf("tile zoom %d outside 0..%d", zoom, kMaxZoom));
  }
  return zoom;
}

// The sign of the difference of two 32-bit values taken as the wrapped 32-bit difference,
// computed unsigned so that the wrap is defined.
int SignOfDifference(int32_t a, int32_t b) {
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  return (d > 0) - (d < 0);
}

}  // namespace

KRVTileCoords::KRVTileCoords(int32_t zoom, int32_t x, int32_t y, RequestParams requestParams)
    : requestParams_(requestParams
                         ? std::make_shared<const platform::Value::Dictionary>(*requestParams)
                         : nullptr),
      zoom_(ValidatedZoom(zoom)),
      x_(x),
      y_(y),
      scaleShift_(18 - zoom) {
  hash_ = ((ParamsSum(requestParams_) * 31 + Extend(zoom_)) * 31 + Extend(x_)) * 31 + Extend(y_);
  const uint32_t w = static_cast<uint32_t>(1u << 30) >> zoom_;
  southwestX_ = static_cast<int32_t>(static_cast<uint32_t>(x_) * w - kHalfWorld);
  southwestY_ =
      static_cast<int32_t>(static_cast<uint32_t>(kHalfWorld) - (static_cast<uint32_t>(y_) + 1) * w);
}

KRVTileCoords::KRVTileCoords(const krvcore::model::TileCoords& coords)
    : KRVTileCoords(coords.zoom(), coords.x(), coords.y(), coords.params()) {}

std::shared_ptr<KRVTileCoords> KRVTileCoords::tileCoordsWithCoords(
    const krvcore::model::TileCoords& coords) {
  return std::make_shared<KRVTileCoords>(coords);
}

krvcore::model::TileCoords KRVTileCoords::cppCoords() const {
  return krvcore::model::TileCoords(zoom_, x_, y_, requestParams_);
}

uint64_t KRVTileCoords::hashWithoutParams() const {
  return (Extend(zoom_) * 31 + Extend(x_)) * 31 + Extend(y_);
}

krvcore::model::Point2D KRVTileCoords::southwestCorner() const {
  return {southwestX_, southwestY_};
}

krvcore::model::Point2D KRVTileCoords::northeastCorner() const {
  const uint32_t w = static_cast<uint32_t>(1u << 30) >> zoom_;
  return {static_cast<int32_t>(static_cast<uint32_t>(southwestX_) + w),
          static_cast<int32_t>(static_cast<uint32_t>(southwestY_) + w)};
}

bool KRVTileCoords::isEqual(const KRVTileCoords* other) const {
  if (other == this) return true;
  if (!other) return false;
  // The cached hash is the cheap first test.
  if (hash_ != other->hash_ || zoom_ != other->zoom_ || x_ != other->x_ || y_ != other->y_) {
    return false;
  }
  const auto& a = requestParams_;
  const auto& b = other->requestParams_;
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool KRVTileCoords::isEqualWithoutParams(const KRVTileCoords* other) const {
  return other && x_ == other->x_ && y_ == other->y_ && zoom_ == other->zoom_;
}

int KRVTileCoords::compare(const KRVTileCoords& other) const {
  if (int c = SignOfDifference(zoom_, other.zoom_)) return c;
  if (int c = SignOfDifference(x_, other.x_)) return c;
  return SignOfDifference(y_, other.y_);
}

std::shared_ptr<const KRVTileCoords> KRVTileCoords::coordsForParentZoom(int32_t zoom) const {
  if (zoom_ <= zoom) return shared_from_this();
  const int32_t shift = zoom_ - zoom;  // 1..30, since zoom_ <= 30 and zoom < zoom_
  if (zoom < 0) ValidatedZoom(zoom);
  return std::make_shared<KRVTileCoords>(zoom, x_ >> shift, y_ >> shift, requestParams_);
}

std::shared_ptr<KRVTileCoords> KRVTileCoords::coordsWithRequestParams(RequestParams params) const {
  return std::make_shared<KRVTileCoords>(zoom_, x_, y_, std::move(params));
}

std::string KRVTileCoords::stringValue() const {
  if (!requestParams_)
    return krvcore::utils::krvutils::KRVx_StringPrintf("[%d,%d,%d]", zoom_, x_, y_);
  return krvcore::utils::krvutils::KRVx_StringPrintf("[%d,%d,%d (%zu params)]", zoom_, x_, y_,
                                                     requestParams_->size());
}

std::string KRVTileCoords::description() const {
  const void* self = this;
  if (!requestParams_) {
    return krvcore::utils::krvutils::KRVx_StringPrintf("KRVTileCoords %p: %s", self,
                                                       stringValue().c_str());
  }
  std::string keys;
  for (const auto& entry : *requestParams_) {
    if (!keys.empty()) keys += "|";
    keys += entry.first;
  }
  return krvcore::utils::krvutils::KRVx_StringPrintf("KRVTileCoords %p: [%d,%d,%d params:%s]", self,
                                                     zoom_, x_, y_, keys.c_str());
}
