/*
 * Tests the custom tile service against a layer that records every ask and answers on command,
 * with targets that record every callback. Each test issues requests, then waits on the service's
 * dispatch group so queued starts and completions have finished before checking. Covered are one
 * ask for repeated requests, caching of tiles and of no-tile answers, cache-only requests, cache
 * invalidation through the layer, cancellation, the map-layer factory, and that a receiver kept by
 * the layer does not keep its service alive.
 */
#include "overlays/custom_tile_service.h"

#include <doctest/doctest.h>

#include <condition_variable>
#include <mutex>

#include "base/system_clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image_codec.h"
#include "tiles/image_tile.h"
#include "tiles/tile_type.h"
#include "tileservice/tile_service_registry.h"

namespace {

// Records the tile callbacks it gets.
class RecordingTarget : public KRVTileServiceTarget {
 public:
  // Called from the service's completions on queue threads, hence the lock.
  void tileService(KRVTileService&, const std::shared_ptr<const KRVTileCoords>& coords,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>& tile,
                   const KRVTileList&) override {
    std::lock_guard lock(mutex);
    answers.push_back({coords, status, tile});
  }
  struct Answer {
    std::shared_ptr<const KRVTileCoords> coords;
    KRVTileRequestStatus status;
    std::shared_ptr<KRVTile> tile;
  };
  // Returns the answers so far and empties the list, so each check sees only callbacks made since
  // the previous Take.
  std::vector<Answer> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(answers, {});
  }
  std::mutex mutex;
  std::vector<Answer> answers;
};

// A layer that keeps every ask and answers when the test says so.
class HeldLayer : public KRVTileLayer {
 public:
  // Keeps only the latest receiver. With answerAtOnce it answers from inside the call, while the
  // service still holds its lock.
  void requestTileForX(uint32_t x, uint32_t y, uint32_t zoom,
                       const std::shared_ptr<KRVTileReceiver>& receiver) override {
    std::lock_guard lock(mutex);
    asks.push_back({x, y, zoom});
    this->receiver = receiver;
    if (answerAtOnce) receiver->receiveTileWithX(x, y, zoom, answer);
  }
  size_t AskCount() {
    std::lock_guard lock(mutex);
    return asks.size();
  }
  std::mutex mutex;
  std::vector<std::array<uint32_t, 3>> asks;
  std::shared_ptr<KRVTileReceiver> receiver;
  bool answerAtOnce = false;
  std::shared_ptr<platform::Image> answer;
};

// A square Gray8 image of size by size pixels, all of one grey level.
std::shared_ptr<platform::Image> Pixel(uint8_t grey, int size = 1) {
  return platform::Image::withPixels(size, size, platform::PixelFormat::Gray8,
                                     std::vector<uint8_t>(static_cast<size_t>(size * size), grey));
}

struct ServiceFixture {
  std::shared_ptr<HeldLayer> layer = std::make_shared<HeldLayer>();
  std::shared_ptr<KRVCustomTileService> service =
      KRVCustomTileService::create(layer, nullptr, 96, "test");
  // Built as zoom 5, x 3, y 7, as the layer's recorded ask {3, 7, 5} in x, y, zoom order shows.
  std::shared_ptr<const KRVTileCoords> coords = std::make_shared<KRVTileCoords>(5, 3, 7);

  // Waits for every queued start and completion, failing the test after 10 seconds.
  void Settle() { REQUIRE(service->waitForQueueWithTimeout(10)); }
};

}  // namespace

TEST_CASE_FIXTURE(ServiceFixture, "Requests for one tile ask the layer once") {
  CHECK(layer->tileInvalidator() == service);
  auto first = std::make_shared<RecordingTarget>();
  auto second = std::make_shared<RecordingTarget>();
  service->requestTile(coords, first);
  // Settling here puts the first request in flight before the second arrives.
  Settle();
  // A distinct coordinates object with equal values joins the first chain, because requests are
  // keyed by value.
  service->requestTile(std::make_shared<KRVTileCoords>(5, 3, 7), second);
  Settle();
  REQUIRE(layer->AskCount() == 1);
  CHECK(layer->asks[0] == std::array<uint32_t, 3>{3, 7, 5});
  CHECK(first->answers.empty());

  // Grey 200 is 0xC8, so the decoded pixel below reads 0xC8C8C8FF with full alpha.
  layer->receiver->receiveTileWithX(3, 7, 5, Pixel(200, 3));
  Settle();
  for (const auto& target : {first, second}) {
    auto answers = target->Take();
    REQUIRE(answers.size() == 1);
    CHECK(answers[0].status == KRVTileRequestStatus::kTile);
    REQUIRE(answers[0].tile);
    REQUIRE(answers[0].tile->isImageTile());
    auto* image = static_cast<KRVImageTile*>(answers[0].tile.get());
    CHECK(image->tileEdgeLength() == 256);
    CHECK(image->tileType() == KRVTileTypeApiTileOverlay());
    CHECK(image->dataVersion() == 0);
    // The layer's image as PNG, whatever its size.
    auto decoded = platform::DecodeImage(image->data());
    REQUIRE(decoded);
    CHECK(decoded->pixelWidth() == 3);
    CHECK(decoded->rgbaAt(1, 1) == 0xC8C8C8FFu);
  }
  CHECK(service->networkRequests() == 1);

  auto third = std::make_shared<RecordingTarget>();
  service->requestTile(coords, third);
  Settle();
  CHECK(layer->AskCount() == 1);
  // Served from the memory cache, with no new ask to the layer.
  CHECK(service->memCacheHits() == 1);
  auto answers = third->Take();
  REQUIRE(answers.size() == 1);
  CHECK(answers[0].status == KRVTileRequestStatus::kTile);
  // A late answer for coordinates no longer in flight is dropped.
  layer->receiver->receiveTileWithX(3, 7, 5, Pixel(1));
  Settle();
  CHECK(third->answers.empty());
}

TEST_CASE_FIXTURE(ServiceFixture, "Answers without a tile") {
  auto target = std::make_shared<RecordingTarget>();
  // The layer answers inside requestTileForX, so the completion is queued in the group before the
  // start block ends, and one wait covers both.
  layer->answerAtOnce = true;
  struct Case {
    const char* name;
    std::shared_ptr<platform::Image> answer;
    KRVTileRequestStatus first;
    KRVTileRequestStatus second;
    size_t asks;
  };
  // A no-tile answer fails the first request but is remembered, so the second gets kNotFound
  // without an ask; a null answer is not remembered, so the layer is asked twice.
  const Case cases[] = {
      {"no tile here: remembered", kKRVTileLayerNoTile, KRVTileRequestStatus::kFailed,
       KRVTileRequestStatus::kNotFound, 1},
      {"no tile now: asked again", nullptr, KRVTileRequestStatus::kFailed,
       KRVTileRequestStatus::kFailed, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A fresh service per case keeps one case's cache marks from reaching the other; the layer and
    // the target are shared.
    auto fresh = KRVCustomTileService::create(layer, nullptr, 96, "fresh");
    layer->asks.clear();
    layer->answer = c.answer;
    fresh->requestTile(coords, target);
    REQUIRE(fresh->waitForQueueWithTimeout(10));
    fresh->requestTile(coords, target);
    REQUIRE(fresh->waitForQueueWithTimeout(10));
    auto answers = target->Take();
    REQUIRE(answers.size() == 2);
    CHECK(answers[0].status == c.first);
    CHECK(answers[1].status == c.second);
    CHECK(answers[1].tile == nullptr);
    CHECK(layer->asks.size() == c.asks);
  }
}

TEST_CASE_FIXTURE(ServiceFixture, "Cache-only requests never reach the layer") {
  auto target = std::make_shared<RecordingTarget>();
  // A miss fails without asking the layer.
  service->requestCachedTile(coords, target);
  Settle();
  auto answers = target->Take();
  REQUIRE(answers.size() == 1);
  CHECK(answers[0].status == KRVTileRequestStatus::kFailed);
  CHECK(layer->AskCount() == 0);

  layer->answerAtOnce = true;
  layer->answer = Pixel(9);
  service->requestTile(coords, target);
  Settle();
  target->Take();
  service->requestCachedTile(coords, target);
  Settle();
  answers = target->Take();
  REQUIRE(answers.size() == 1);
  CHECK(answers[0].status == KRVTileRequestStatus::kTile);

  // Clearing the layer's cache forgets the tile and says so.
  size_t posted = 0;
  // Counts only notifications whose object is this service.
  auto token = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(kKRVTileServiceCachesWereInvalidated), service.get(), nullptr,
      [&](const platform::Notification&) { ++posted; });
  // Reaches the service through the invalidator set in create, emptying its memory cache and
  // posting once.
  layer->clearTileCache();
  platform::NotificationCenter::defaultCenter()->removeObserver(token);
  CHECK(posted == 1);
  service->requestCachedTile(coords, target);
  Settle();
  answers = target->Take();
  REQUIRE(answers.size() == 1);
  CHECK(answers[0].status == KRVTileRequestStatus::kFailed);
}

TEST_CASE_FIXTURE(ServiceFixture, "A cancelled request is completed without a callback") {
  auto kept = std::make_shared<RecordingTarget>();
  auto cancelled = std::make_shared<RecordingTarget>();
  service->requestTile(coords, cancelled);
  // Both are queued before settling, so one joins the other's chain and a single ask goes out.
  service->requestTile(coords, kept);
  Settle();
  // Clears the callback only; the request stays in the chain and is completed by the answer below.
  service->cancelCallback(cancelled.get());
  layer->receiver->receiveTileWithX(3, 7, 5, Pixel(3));
  Settle();
  CHECK(cancelled->answers.empty());
  CHECK(kept->Take().size() == 1);
}

TEST_CASE("The service of a layer on a map") {
  class Registry : public KRVTileServiceRegistry {
   public:
    std::shared_ptr<KRVTileService> tileServiceForTileType(const std::shared_ptr<KRVTileType>&)
        override {
      return nullptr;
    }
    uint64_t cacheSpaceAvailable() const override { return 0; }
    void deleteTileCaches() override {}
    std::shared_ptr<KRVTimingClock> timingClock() const override { return clock; }
    std::shared_ptr<KRVTimingClock> clock = KRVSystemClock::create();
  } registry;
  auto layer = std::make_shared<HeldLayer>();
  // A stub registry that only supplies the clock the factory must pass through.
  auto service = KRVCustomTileServiceWithLayer(registry, layer);
  char expected[40];
  std::snprintf(expected, sizeof expected, "sdkLayer_%p", static_cast<void*>(layer.get()));
  CHECK(service->name() == expected);
  CHECK(service->timingClock() == registry.clock);
  CHECK(service->dataVersion() == 0);
  CHECK(service->perTileExpirationPeriodMS() == -1);
  CHECK(service->layer() == layer);
}

TEST_CASE_FIXTURE(ServiceFixture, "A layer that keeps its receiver does not keep its service") {
  auto target = std::make_shared<RecordingTarget>();
  service->requestTile(coords, target);
  // Settling first lets the start block release its reference, leaving the test's pointer as the
  // only owner.
  Settle();
  REQUIRE(layer->receiver);
  std::weak_ptr<KRVCustomTileService> weak = service;
  service.reset();
  // The layer still keeps a receiver, yet the service is destroyed, because that receiver reaches
  // the service only weakly.
  CHECK(weak.expired());
  // The service's layer outlives it; a late answer into the kept receiver goes nowhere.
  layer->receiver->receiveTileWithX(3, 7, 5, Pixel(3));
  CHECK(layer->tileInvalidator() == nullptr);
  CHECK(target->answers.empty());
}
