/*
 * Tests ClassRegistry. A private registry checks that only exact registered names are found, that
 * instances come out only as the registered base, and that a name cannot pass to another type. The
 * shared registry checks self-registration through a static ClassRegistration, and registrations
 * and look-ups made from four threads at once.
 */
#include "platform/foundation/class_registry.h"

#include <doctest/doctest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

struct Message {
  virtual ~Message() = default;
  virtual std::string kind() const { return "message"; }
};
struct TileRequest : Message {
  std::string kind() const override { return "tile request"; }
};
struct Unrelated {};
struct Abstract {
  virtual ~Abstract() = default;
  virtual void run() = 0;
};

// Runs during static initialisation, before any test, so the name is already in the shared
// registry.
static ClassRegistration<TileRequest, Message> registration("KRVTestTileRequest");

}  // namespace

TEST_CASE("class registry finds only what was registered") {
  // A local registry, so the names registered here never reach the shared one used by the other
  // test.
  ClassRegistry registry;
  CHECK(registry.registerClass<TileRequest, Message>("KRVx_TileRequest", std::string("meta")));
  CHECK(registry.registerName<Abstract>("KRVRunnable", ClassKind::Protocol));

  const ClassInfo* info = registry.lookUp("KRVx_TileRequest");
  REQUIRE(info);
  CHECK(info->kind == ClassKind::Class);
  CHECK(info->type == typeid(TileRequest));
  CHECK(std::any_cast<std::string>(info->metadata) == "meta");

  std::shared_ptr<Message> made = registry.create<Message>("KRVx_TileRequest");
  REQUIRE(made);
  CHECK(made->kind() == "tile request");
  CHECK(registry.nameOfType(typeid(TileRequest)) == "KRVx_TileRequest");

  SUBCASE("unknown names and other kinds find nothing") {
    for (const char* name :
         {"TileRequest", "krvx_tilerequest", "KRVx_TileRequest ", "", "std::string"}) {
      CAPTURE(std::string(name));
      CHECK_FALSE(registry.lookUp(name));
      CHECK_FALSE(registry.create<Message>(name));
    }
    CHECK_FALSE(registry.lookUp("KRVRunnable", ClassKind::Class));
    CHECK(registry.lookUp("KRVRunnable", ClassKind::Protocol));
    // A protocol has no factory, and create looks up only ClassKind::Class, so nothing is made.
    CHECK_FALSE(registry.create<Abstract>("KRVRunnable"));
  }
  SUBCASE("instances come only as the registered base") {
    // The factory type is Message, and create compares exact types, not inheritance, so asking for
    // the derived type fails.
    CHECK_FALSE(registry.create<TileRequest>("KRVx_TileRequest"));
    CHECK_FALSE(registry.create<Unrelated>("KRVx_TileRequest"));
  }
  SUBCASE("a name cannot be taken over by another type") {
    // Registering the same type again answers true and keeps the first record.
    CHECK(registry.registerClass<TileRequest, Message>("KRVx_TileRequest"));
    CHECK_FALSE(registry.registerClass<Unrelated>("KRVx_TileRequest"));
    CHECK(registry.lookUp("KRVx_TileRequest")->type == typeid(TileRequest));
    CHECK_FALSE(registry.registerClass<Unrelated>(""));
  }
}

TEST_CASE("classes register themselves in the shared registry") {
  std::shared_ptr<Message> made = ClassRegistry::shared().create<Message>("KRVTestTileRequest");
  REQUIRE(made);
  CHECK(made->kind() == "tile request");

  // Registrations and look-ups from several threads at once.
  std::vector<std::thread> threads;
  // Each of four threads registers 50 names of its own, all different from each other.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        std::string name = "KRVThread" + std::to_string(t) + "_" + std::to_string(i);
        ClassRegistry::shared().registerClass<Message>(name);
        CHECK(ClassRegistry::shared().lookUp(name));
        CHECK(ClassRegistry::shared().lookUp("KRVTestTileRequest"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 × 50 thread names plus KRVTestTileRequest give 201; "at least" allows for other
  // registrations in the process.
  CHECK(ClassRegistry::shared().registeredNames().size() >= 201);
}

}  // namespace platform
