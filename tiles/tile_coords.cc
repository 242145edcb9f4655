#include "tiles/tile_coords.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <functional>
#include <new>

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

// A private copy: the caller's dictionary may be changed through another pointer later.
KRVTileCoords::RequestParams OwnCopy(const KRVTileCoords::RequestParams& params) {
  return params ? std::make_shared<const platform::Value::Dictionary>(*params) : nullptr;
}

// Freed tile blocks wait here for the next tiles made on the same thread. A cover makes and
// drops a hundred tiles or more each frame, far more than the general allocator's per-thread
// cache of small blocks holds, and past it every block costs a trip through its shared bins. A
// thread keeps at most kKeptBlocks (a few tens of kilobytes); blocks go back to the general
// allocator beyond that and when the thread ends.
// A block holds a tile with its shared-pointer counts (80 bytes with the standard library here).
constexpr size_t kBlockBytes = 96;
constexpr uint32_t kKeptBlocks = 512;

struct FreeBlock {
  FreeBlock* next;
};

enum class StoreState : uint8_t { kUnused, kOpen, kClosed };

// Trivially destructible, so it stays usable while the thread's other objects are destroyed.
struct BlockStore {
  FreeBlock* head;
  uint32_t count;
  StoreState state;
};
thread_local BlockStore tStore{nullptr, 0, StoreState::kUnused};

// Empties the store when its thread ends; tiles freed after that go straight back.
struct BlockStoreDrain {
  BlockStoreDrain() = default;
  BlockStoreDrain(const BlockStoreDrain&) = delete;
  BlockStoreDrain& operator=(const BlockStoreDrain&) = delete;
  ~BlockStoreDrain() {
    tStore.state = StoreState::kClosed;
    while (FreeBlock* b = tStore.head) {
      ASAN_UNPOISON_MEMORY_REGION(b, kBlockBytes);
      tStore.head = b->next;
      ::operator delete(b);
    }
    tStore.count = 0;
  }
};

void* TakeBlock() {
  BlockStore& s = tStore;
  FreeBlock* b = s.head;
  if (b == nullptr) return ::operator new(kBlockBytes);
  ASAN_UNPOISON_MEMORY_REGION(b, kBlockBytes);
  s.head = b->next;
  --s.count;
  return b;
}

void GiveBlock(void* p) {
  BlockStore& s = tStore;
  if (s.state == StoreState::kUnused) {
    static thread_local BlockStoreDrain drain;
    s.state = StoreState::kOpen;
  }
  if (s.state != StoreState::kOpen || s.count >= kKeptBlocks) {
    ::operator delete(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = s.head;
  s.head = b;
  ++s.count;
  // All of a stored block but its link is poisoned, so a tile used after its release still shows
  // under AddressSanitizer. The link stays readable: LeakSanitizer skips poisoned words, and it
  // must follow the chain of a thread still running at exit.
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(b) + sizeof(FreeBlock),
                            kBlockBytes - sizeof(FreeBlock));
}

// Hands out the store's blocks for single objects that fit one; anything else takes the
// general allocator.
template <class T>
struct TileBlockAllocator {
  using value_type = T;
  static constexpr bool kFits =
      sizeof(T) <= kBlockBytes && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  TileBlockAllocator() = default;
  template <class U>
  explicit TileBlockAllocator(const TileBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    if (kFits && n == 1) return static_cast<T*>(TakeBlock());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (kFits && n == 1) {
      GiveBlock(p);
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const TileBlockAllocator<U>&) const {
    return true;
  }
};

// The sign of the difference of two 32-bit values taken as the wrapped 32-bit difference,
// computed unsigned so that the wrap is defined.
int SignOfDifference(int32_t a, int32_t b) {
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  return (d > 0) - (d < 0);
}

}  // namespace

KRVTileCoords::KRVTileCoords(int32_t zoom, int32_t x, int32_t y, RequestParams requestParams)
    : KRVTileCoords(MakerKey(), KRVTileCoordsMaker(zoom, requestParams), x, y) {}

KRVTileCoords::KRVTileCoords(MakerKey, const KRVTileCoordsMaker& maker, int32_t x, int32_t y)
    : requestParams_(maker.requestParams_),
      hash_(((maker.paramsSum_ * 31 + Extend(maker.zoom_)) * 31 + Extend(x)) * 31 + Extend(y)),
      zoom_(maker.zoom_),
      x_(x),
      y_(y),
      scaleShift_(18 - maker.zoom_) {
  const uint32_t w = static_cast<uint32_t>(1u << 30) >> zoom_;
  southwestX_ = static_cast<int32_t>(static_cast<uint32_t>(x_) * w - kHalfWorld);
  southwestY_ =
      static_cast<int32_t>(static_cast<uint32_t>(kHalfWorld) - (static_cast<uint32_t>(y_) + 1) * w);
}

KRVTileCoordsMaker::KRVTileCoordsMaker(int32_t zoom,
                                       const KRVTileCoords::RequestParams& requestParams)
    : zoom_(ValidatedZoom(zoom)),
      requestParams_(OwnCopy(requestParams)),
      paramsSum_(ParamsSum(requestParams_)) {}

std::shared_ptr<const KRVTileCoords> KRVTileCoordsMaker::make(int32_t x, int32_t y) const {
  return std::allocate_shared<KRVTileCoords>(TileBlockAllocator<KRVTileCoords>(),
                                             KRVTileCoords::MakerKey(), *this, x, y);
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
