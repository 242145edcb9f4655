// Messages in the message-set wire format: each extension travels as an item group holding its
// type id and its bytes, and items of unknown types survive a round trip unchanged.

#include <doctest/doctest.h>

#include "proto/pb_test_bytes.h"
#include "proto/testdata/message_set.pb.h"

namespace {

// Item 1547769 holding value = 5, type id first and then the bytes, as writers emit it.
constexpr const char* kItemFive = "0b 10 f9 bb 5e 1a 02 08 05 0c";

std::shared_ptr<KRVx_TSTMItem> ItemOf(const KRVx_TSTMContainer& container) {
  return std::static_pointer_cast<KRVx_TSTMItem>(
      container.getExtension(KRVx_TSTMMessageSetRoot::item()));
}

}  // namespace

TEST_CASE("A message set writes each extension as an item group") {
  auto item = KRVx_TSTMItem::message();
  item->setValue(5);
  auto container = KRVx_TSTMContainer::message();
  container->setExtension(KRVx_TSTMMessageSetRoot::item(), item);
  CHECK(PBTestHex(container->data()) == kItemFive);
  CHECK(container->serializedSize() == container->data().size());
}

TEST_CASE("A message set item parses through the registry in either order") {
  const KRVx_PBExtensionRegistry* registry = KRVx_TSTMMessageSetRoot::extensionRegistry();
  struct Case {
    const char* name;
    const char* bytes;
    const char* written;
  };
  const Case cases[] = {
      {"type id first", kItemFive, kItemFive},
      {"bytes first", "0b 1a 02 08 05 10 f9 bb 5e 0c", kItemFive},
      {"an unknown member is skipped", "0b 20 07 10 f9 bb 5e 1a 02 08 05 0c", kItemFive},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::optional<platform::Error> error;
    auto container = KRVx_TSTMContainer::parseFromData(PBTestBytes(c.bytes), registry, &error);
    REQUIRE(container);
    CHECK(container->hasExtension(KRVx_TSTMMessageSetRoot::item()));
    CHECK(ItemOf(*container)->value() == 5);
    CHECK(PBTestHex(container->data()) == c.written);
  }
}

TEST_CASE("Message set items without a registry stay unknown and write back unchanged") {
  const char* bytes = "0b 10 f9 bb 5e 1a 02 08 05 0c 0b 10 fa bb 5e 1a 02 08 01 0c";
  auto container = KRVx_TSTMContainer::parseFromData(PBTestBytes(bytes));
  REQUIRE(container);
  CHECK_FALSE(container->hasExtension(KRVx_TSTMMessageSetRoot::item()));
  REQUIRE(container->unknownFields() != nullptr);
  CHECK(container->unknownFields()->countOfFields() == 2);
  // Kept items go out in the set's own order, so only their total is fixed.
  CHECK(container->data().size() == PBTestBytes(bytes).size());
  CHECK(container->serializedSize() == container->data().size());
  auto single = KRVx_TSTMContainer::parseFromData(PBTestBytes(kItemFive));
  REQUIRE(single);
  CHECK(PBTestHex(single->data()) == kItemFive);

  // The kept bytes still parse into the items once the registry is known.
  auto again = KRVx_TSTMContainer::parseFromData(container->data(),
                                                 KRVx_TSTMMessageSetRoot::extensionRegistry());
  REQUIRE(again);
  CHECK(ItemOf(*again)->value() == 5);
  auto other = std::static_pointer_cast<KRVx_TSTMOtherItem>(
      again->getExtension(KRVx_TSTMMessageSetRoot::otherItem()));
  CHECK(other->flag());
}

TEST_CASE("A message set item without bytes or without a type id is dropped") {
  const char* cases[] = {"0b 10 f9 bb 5e 0c", "0b 1a 02 08 05 0c", "0b 10 00 1a 02 08 05 0c"};
  for (const char* bytes : cases) {
    CAPTURE(bytes);
    auto container = KRVx_TSTMContainer::parseFromData(
        PBTestBytes(bytes), KRVx_TSTMMessageSetRoot::extensionRegistry());
    REQUIRE(container);
    CHECK(container->data().size() == 0);
  }
}
