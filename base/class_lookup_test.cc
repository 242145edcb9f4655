/*
 * Registers classes and one protocol under prefixed, plain and internal names in the shared
 * registry. It then checks which registration each lookup reaches, and that the test binary
 * reports itself as under test.
 */
#include "base/class_lookup.h"

#include <doctest/doctest.h>

#include "base/test_probe.h"

namespace {

struct PrefixedOnly {};
struct PrefixedTwin {};
struct PlainTwin {};
struct PlainOnly {};
struct Delegate {};
struct InternalName {};

TEST_CASE("Lookup tries the internal prefix first") {
  auto& registry = platform::ClassRegistry::shared();
  // The names are unique to this test because the registry is shared by the whole process.
  registry.registerClass<PrefixedOnly>("KRVx_LookupAlpha");
  registry.registerClass<PrefixedTwin>("KRVx_LookupTwin");
  registry.registerClass<PlainTwin>("LookupTwin");
  registry.registerClass<PlainOnly>("LookupPlain");
  registry.registerClass<InternalName>("KRVLookupKnown");
  registry.registerName<Delegate>("KRVx_LookupDelegate", platform::ClassKind::Protocol);

  CHECK(KRV_NSClassFromString("LookupAlpha")->type == typeid(PrefixedOnly));
  // Both "KRVx_LookupTwin" and "LookupTwin" are registered, and the prefixed one wins.
  CHECK(KRV_objc_getClass("LookupTwin")->type == typeid(PrefixedTwin));
  CHECK(KRV_objc_lookUpClass("LookupPlain")->type == typeid(PlainOnly));
  CHECK(KRV_objc_lookUpClass("KRVLookupKnown")->type == typeid(InternalName));
  // A name with the prefix is looked up only as it is.
  CHECK(KRV_objc_lookUpClass("KRVx_LookupTwin")->type == typeid(PrefixedTwin));
  // A name beginning with "KRV" gets no prefixed try, so a missing one is simply not found.
  CHECK(KRV_NSClassFromString("KRVLookupMissing") == nullptr);
  CHECK(KRV_NSClassFromString("Missing") == nullptr);
  CHECK(KRV_objc_getClass(nullptr) == nullptr);

  // Protocols and classes do not answer for each other.
  CHECK(KRV_objc_getProtocol("LookupDelegate")->type == typeid(Delegate));
  // The prefixed name is a protocol and no plain class exists, so both tries fail.
  CHECK(KRV_objc_getClass("LookupDelegate") == nullptr);
  CHECK(KRV_objc_getProtocol("LookupPlain") == nullptr);
}

TEST_CASE("The test probe is switched on by the test binary itself") {
  CHECK(KRVx_TVCSIsUnitTesting());
  CHECK(KRVx_TVCSIsTesting());
}

}  // namespace
