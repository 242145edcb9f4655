// The coordinator keeps at most its maximum of requests open, first in, first out.

#include "tiles/tile_request_coordinator.h"

#include <doctest/doctest.h>

#include <atomic>
#include <mutex>
#include <thread>

using Status = KRVTileRequestStatus;

namespace {

// A tile service answered by the test. Like the real services it holds targets weakly.
class LockingTileService : public KRVTileService {
 public:
  // Each request keeps its coordinates and a weak target, so an answer to a context nobody owns
  // reaches no one.
  struct Request {
    std::shared_ptr<const KRVTileCoords> coords;
    std::weak_ptr<KRVTileServiceTarget> target;
  };
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    std::lock_guard lock(mutex);
    requests.push_back({coords, target});
  }
  void cancelCallback(const KRVTileServiceTarget*) override {}
  // Copies the request out and unlocks before calling the target. A final answer makes the
  // coordinator send the next request into requestTile, which takes this same mutex.
  void answer(size_t index, Status status) {
    Request request;
    {
      std::lock_guard lock(mutex);
      request = requests.at(index);
    }
    if (auto target = request.target.lock()) {
      target->tileService(*this, request.coords, status, nullptr, {});
    }
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return requests.size();
  }

  std::mutex mutex;
  std::vector<Request> requests;
};

// What a caller heard, in order.
class Caller : public KRVTileServiceTarget {
 public:
  void tileService(KRVTileService&, const std::shared_ptr<const KRVTileCoords>& coords,
                   KRVTileRequestStatus status, const std::shared_ptr<KRVTile>&,
                   const KRVTileList&) override {
    std::lock_guard lock(mutex);
    // Statuses are kept as their enum numbers: kRequestSent then kTileWhileRefreshing records {3,
    // 2}.
    heard.push_back(static_cast<int>(status));
    lastCoords = coords;
  }
  std::vector<int> statuses() {
    std::lock_guard lock(mutex);
    return heard;
  }

  std::mutex mutex;
  std::vector<int> heard;
  std::shared_ptr<const KRVTileCoords> lastCoords;
};

// Coordinates at zoom 10; x and y keep each request distinct.
std::shared_ptr<const KRVTileCoords> At(int32_t x, int32_t y = 0) {
  return std::make_shared<KRVTileCoords>(10, x, y);
}

struct CoordinatorFixture {
  // Requests x = 0, 1, … from one caller each.
  void ask(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      callers.push_back(std::make_shared<Caller>());
      // x is the number of contexts kept so far, so requests made directly through the coordinator
      // do not advance it.
      contexts.push_back(coordinator->requestTileCoords(
          At(static_cast<int32_t>(contexts.size())), service, callers.back()));
    }
  }

  std::shared_ptr<LockingTileService> service = std::make_shared<LockingTileService>();
  // Tests needing another maximum replace this coordinator before asking anything.
  std::shared_ptr<KRVTileRequestCoordinator> coordinator = KRVTileRequestCoordinator::create(16);
  std::vector<std::shared_ptr<Caller>> callers;
  std::vector<std::shared_ptr<KRVTileRequestCoordinatorContext>> contexts;
};

}  // namespace

TEST_CASE("The 17th request waits until one of the first 16 hears a final answer") {
  for (Status final : {Status::kTile, Status::kFailed, Status::kNotFound}) {
    CAPTURE(static_cast<int>(final));
    CoordinatorFixture f;
    // 17 requests against a maximum of 16: x = 0 through 15 start in order and x = 16 waits.
    f.ask(17);
    REQUIRE(f.service->count() == 16);
    CHECK(f.coordinator->waitingCount() == 1);
    for (size_t i = 0; i < 16; ++i) CHECK(f.service->requests[i].coords->x() == int(i));

    // Answers 2 and 3 are forwarded and free nothing.
    f.service->answer(3, Status::kRequestSent);
    f.service->answer(3, Status::kTileWhileRefreshing);
    CHECK(f.service->count() == 16);
    CHECK(f.callers[3]->statuses() == std::vector<int>{3, 2});

    // A final answer to x = 5 frees its slot, which starts x = 16 before the caller of x = 5 hears
    // the answer.
    f.service->answer(5, final);
    REQUIRE(f.service->count() == 17);
    CHECK(f.service->requests[16].coords->x() == 16);
    CHECK(f.callers[5]->statuses() == std::vector<int>{static_cast<int>(final)});
    CHECK(f.coordinator->description().ends_with(": max=16, inflight=16, waiting=0"));

    // A finished request hears nothing more and frees no second slot.
    f.ask(1);
    // This second final answer finds the context's coordinator and target already cleared, so the
    // newly asked x = 17 keeps waiting.
    f.service->answer(5, Status::kTile);
    CHECK(f.callers[5]->statuses().size() == 1);
    CHECK(f.service->count() == 17);
    CHECK(f.coordinator->waitingCount() == 1);
  }
}

TEST_CASE_FIXTURE(CoordinatorFixture, "Dropping a waiting request removes exactly that context") {
  coordinator = KRVTileRequestCoordinator::create(1);
  ask(1);
  // Two callers wait for equal coordinates.
  auto first = std::make_shared<Caller>();
  auto second = std::make_shared<Caller>();
  auto firstContext = coordinator->requestTileCoords(At(7), service, first);
  auto secondContext = coordinator->requestTileCoords(At(7), service, second);
  // contexts holds one entry, so this asks for x = 1, queued behind both x = 7 contexts.
  ask(1);
  REQUIRE(coordinator->waitingCount() == 3);

  // Removes only the second x = 7 context, by identity, leaving the first one and x = 1 queued.
  coordinator->dropRequest(secondContext);
  CHECK(coordinator->waitingCount() == 2);
  service->answer(0, Status::kTile);
  REQUIRE(service->count() == 2);
  CHECK(service->requests[1].coords->x() == 7);
  service->answer(1, Status::kTile);
  // The one behind the dropped request goes next.
  REQUIRE(service->count() == 3);
  CHECK(service->requests[2].coords->x() == 1);
  CHECK(first->statuses() == std::vector<int>{1});
  CHECK(second->statuses().empty());
  CHECK(coordinator->waitingCount() == 0);
}

TEST_CASE_FIXTURE(CoordinatorFixture,
                  "A dropped request in flight frees its slot on its final answer, forwarding "
                  "nothing") {
  coordinator = KRVTileRequestCoordinator::create(1);
  ask(2);
  // x = 0 is in flight and holds the only slot; x = 1 waits.
  coordinator->dropRequest(contexts[0]);
  // Still in flight: the dropping frees nothing by itself.
  CHECK(coordinator->inFlightCount() == 1);
  CHECK(service->count() == 1);
  // Dropped by its caller, the context is kept alive by the coordinator alone.
  contexts[0].reset();
  // kRequestSent is not final, so nothing is freed, and the cancelled target hears nothing.
  service->answer(0, Status::kRequestSent);
  CHECK(service->count() == 1);
  // The final answer frees the slot and starts x = 1, though only the coordinator still owned the
  // context.
  service->answer(0, Status::kFailed);
  CHECK(service->count() == 2);
  CHECK(callers[0]->statuses().empty());

  SUBCASE("a caller that went away frees its slot too") {
    // Releasing the only owner of the caller expires the context's weak target; the final answer
    // still frees the slot.
    callers[1].reset();
    service->answer(1, Status::kTile);
    CHECK(coordinator->inFlightCount() == 0);
  }
}

TEST_CASE_FIXTURE(CoordinatorFixture,
                  "Scrubbed requests travel without request parameters and come back with them") {
  auto params = std::make_shared<const platform::Value::Dictionary>(
      platform::Value::Dictionary{{"style", platform::Value("night")}});
  auto caller = std::make_shared<Caller>();
  // These coordinates carry a request-parameter dictionary, so the two subcases show whether it
  // reaches the service.
  auto withParams = std::make_shared<KRVTileCoords>(3, 1, 2, params);

  SUBCASE("scrubbed") {
    coordinator->requestTileCoords(withParams, service, caller, true);
    REQUIRE(service->count() == 1);
    CHECK(service->requests[0].coords->requestParams() == nullptr);
    CHECK(service->requests[0].coords->isEqualWithoutParams(withParams.get()));
  }
  SUBCASE("kept") {
    coordinator->requestTileCoords(withParams, service, caller, false);
    REQUIRE(service->count() == 1);
    CHECK(service->requests[0].coords->isEqual(withParams.get()));
  }
  // The service answers with the coordinates it received, but in both subcases the caller gets the
  // context's own, parameters included.
  service->answer(0, Status::kTile);
  REQUIRE(caller->lastCoords);
  CHECK(caller->lastCoords->isEqual(withParams.get()));
}

namespace {

// Answers every request at once, from inside requestTile, as a service answering from memory
// on the caller's thread would.
class ImmediateTileService : public KRVTileService {
 public:
  void requestTile(const std::shared_ptr<const KRVTileCoords>& coords,
                   const std::shared_ptr<KRVTileServiceTarget>& target) override {
    ++requests;
    // Answering here makes the coordinator's send reenter requestFinished on the same thread, with
    // no coordinator lock held.
    target->tileService(*this, coords, Status::kTile, nullptr, {});
  }
  void cancelCallback(const KRVTileServiceTarget*) override {}
  std::atomic<int> requests{0};
};

}  // namespace

TEST_CASE("A service answering inside requestTile starts the next requests without deadlock") {
  auto coordinator = KRVTileRequestCoordinator::create(4);
  auto service = std::make_shared<ImmediateTileService>();
  std::vector<std::shared_ptr<Caller>> callers;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    auto caller = std::make_shared<Caller>();
    callers.push_back(caller);
    // Four threads with 50 requests each share one coordinator with a maximum of 4, racing the
    // queue against the synchronous answers.
    threads.emplace_back([&, caller, t] {
      for (int i = 0; i < 50; ++i) coordinator->requestTileCoords(At(i, t), service, caller);
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 × 50 = 200 requests reached the service, and each was answered kTile (1) once.
  CHECK(service->requests == 200);
  for (auto& caller : callers) CHECK(caller->statuses() == std::vector<int>(50, 1));
  CHECK(coordinator->inFlightCount() == 0);
  CHECK(coordinator->waitingCount() == 0);
}
