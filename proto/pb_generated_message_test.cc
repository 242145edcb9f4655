// Storage, defaults, has-bits, placeholders, copying, merging and equality of messages.

#include <doctest/doctest.h>

#include <cmath>

#include "platform/foundation/exception.h"
#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"
#include "proto/testdata/all_types_extensions.pb.h"

using Root = KRVx_TSTXAllTypesExtensionsRoot;

// A fresh message reads each field's declared default while every has-bit stays clear. An empty
// message sizes to zero, and its delimited form is only the single length byte 0.
TEST_CASE("A new message answers defaults and no has-bits") {
  auto m = KRVx_TSTAllTypes::message();
  CHECK_FALSE(m->hasOptInt32());
  CHECK(m->optInt32() == 0);
  CHECK(m->optString().empty());
  CHECK(m->optBytes().empty());
  CHECK(m->defInt32() == -42);
  CHECK(m->defString() == "hi \"there\"");
  CHECK(m->defBytes() == PBTestBytes({0x01, 0xFF}));
  CHECK(m->defFloat() == 1.5f);
  CHECK(m->defDouble() == -HUGE_VAL);
  CHECK(m->defBool());
  CHECK(m->defSize() == KRVx_TSTAllTypes_Size_SizeLarge);
  CHECK(m->defUint64() == UINT64_MAX);
  CHECK(m->noDefaultSize() == 0);  // enums without a default read 0, not their first value
  CHECK(m->repInt32Array()->count() == 0);
  CHECK_FALSE(m->hasRepInt32Array());
  CHECK(m->serializedSize() == 0);
  CHECK(m->delimitedData() == PBTestBytes({0x00}));

  // Clearing the has-bit makes the getter fall back to the declared default of -42 instead of
  // keeping the 7 that was written.
  SUBCASE("clearing a scalar restores its default") {
    m->setDefInt32(7);
    CHECK(m->hasDefInt32());
    m->setHasDefInt32(false);
    CHECK_FALSE(m->hasDefInt32());
    CHECK(m->defInt32() == -42);
  }
  // Passing true raises and leaves the field set. A has-bit is only turned on by writing a value.
  SUBCASE("has-clearers accept only false") {
    m->setOptInt32(3);
    CHECK_THROWS_AS(m->setHasOptInt32(true), platform::Exception);
    CHECK(m->hasOptInt32());
  }
  // Equality goes by has-bits as well as values: `other` holds -42 explicitly and `m` only by
  // default, so they differ. Two fresh messages compare equal and hash alike.
  SUBCASE("a set field holding its default differs from an unset one") {
    auto other = KRVx_TSTAllTypes::message();
    other->setDefInt32(-42);
    CHECK_FALSE(other->isEqual(*m));
    CHECK(KRVx_TSTAllTypes::message()->isEqual(*m));
    CHECK(KRVx_TSTAllTypes::message()->hash() == m->hash());
  }
  // The getter hands out an empty array without setting the has-bit, and adding its first element
  // sets it. Storing an empty array keeps the has-bit, storing null clears it, and an array of
  // another element type raises.
  SUBCASE("the first element of an autocreated array sets the has-bit") {
    auto array = m->repInt32Array();
    array->addInt32(1);
    CHECK(m->hasRepInt32Array());
    m->setRepInt32Array(std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeInt32));
    CHECK(m->hasRepInt32Array());
    m->setRepInt32Array(nullptr);
    CHECK_FALSE(m->hasRepInt32Array());
    CHECK_THROWS_AS(
        m->setRepInt32Array(std::make_shared<KRVx_PBMutableArray>(KRVx_PBArrayValueTypeDouble)),
        platform::Exception);
  }
}

// Reading an unset sub-message answers the same placeholder every time, without setting the
// has-bit or adding any bytes to the output.
TEST_CASE("Unset sub-messages are placeholders that attach themselves when written") {
  auto m = KRVx_TSTAllTypes::message();
  auto placeholder = m->optNested();
  CHECK(placeholder == m->optNested());
  CHECK_FALSE(m->hasOptNested());
  CHECK(m->data().empty());

  // Writing the grandchild's x attaches each placeholder up the chain, so both levels become set
  // and both appear in the bytes.
  SUBCASE("writing two levels down sets both has-bits") {
    m->optNested()->child()->setX(4);
    CHECK(m->hasOptNested());
    CHECK(m->optNested()->hasChild());
    CHECK(m->optNested()->child()->x() == 4);
    CHECK(m->data() == PBTestBytes({0x82, 0x01, 0x04, 0x1A, 0x02, 0x08, 0x04}));
  }
  // Once a real value replaces it, the old placeholder is cut off: its writes reach neither the
  // parent nor the new value.
  SUBCASE("a placeholder replaced by another value stays detached") {
    auto other = KRVx_TSTAllTypes_Nested::message();
    m->setOptNested(other);
    placeholder->setX(9);
    CHECK(m->optNested() == other);
    CHECK_FALSE(other->hasX());
  }
  SUBCASE("setting a sub-message to none clears it") {
    m->setOptNested(KRVx_TSTAllTypes_Nested::message());
    m->setOptNested(nullptr);
    CHECK_FALSE(m->hasOptNested());
  }
  // getExtension answers the same placeholder on each call, and hasExtension stays false until
  // that object is written.
  SUBCASE("extension placeholders attach the same way") {
    auto ext =
        std::static_pointer_cast<KRVx_TSTAllTypes_Nested>(m->getExtension(Root::extNested()));
    CHECK(ext == m->getExtension(Root::extNested()));
    CHECK_FALSE(m->hasExtension(Root::extNested()));
    ext->setX(1);
    CHECK(m->hasExtension(Root::extNested()));
    CHECK(m->getExistingExtension(Root::extNested()) == ext);
  }
  // Releasing the only reference to the parent leaves the placeholder usable on its own.
  SUBCASE("placeholders survive their parent detached") {
    auto parent = KRVx_TSTAllTypes::message();
    auto orphan = parent->optNested();
    parent.reset();
    orphan->setX(1);  // must not reach the freed parent
    CHECK(orphan->x() == 1);
  }
}

// Each misuse raises platform::Exception, and its name and reason are compared word for word. The
// helper lambda turns a raise into "name: reason" and no raise into an empty string, so a missing
// raise fails the comparison.
TEST_CASE("Extension misuse raises") {
  auto m = KRVx_TSTAllTypes::message();
  auto other = KRVx_TSTWithRequired::message();
  auto reason = [](auto&& call) {
    try {
      call();
    } catch (const platform::Exception& e) {
      return e.name() + ": " + e.reason();
    }
    return std::string();
  };
  CHECK(reason([&] { other->setExtension(Root::extInt32(), PBBoxedNumber::make(int64_t{1})); }) ==
        "NSInvalidArgumentException: Extension KRVx_TSTXAllTypesExtensionsRoot_extInt32 used on "
        "wrong class (KRVx_TSTWithRequired instead of KRVx_TSTAllTypes)");
  CHECK(reason([&] { m->setExtension(Root::extStrings(), PBBoxedString::make("a")); }) ==
        "NSInvalidArgumentException: Must call addExtension() for repeated types.");
  CHECK(reason([&] { m->addExtension(Root::extInt32(), PBBoxedNumber::make(int64_t{1})); }) ==
        "NSInvalidArgumentException: Must call setExtension() for singular types.");
  // A message-typed extension has no default, so asking for one raises. A scalar extension answers
  // its declared default, false for extFlag.
  CHECK(reason([&] { Root::extNested()->defaultValue(); }) ==
        "NSInternalInconsistencyException: -defaultValue called for a message extension");
  CHECK(Root::extFlag()->defaultValue()->isEqual(*PBBoxedNumber::make(false)));
  // Looking up an extension by root class name and field name gives back the same object as the
  // accessor.
  CHECK(KRVx_PBRootObject::extensionForName("KRVx_TSTXAllTypesExtensionsRoot", "extFlag") ==
        Root::extFlag());
  m->setExtension(Root::extInt32(), nullptr);  // none clears; nothing was there
  CHECK_FALSE(m->hasExtension(Root::extInt32()));
}

// copy() shares sub-message objects but gives the copy its own arrays, for both fields and
// repeated extensions. Appending to the copy therefore leaves the original's counts at 1.
TEST_CASE("Copies share sub-messages and own their lists") {
  auto m = KRVx_TSTAllTypes::message();
  m->optNested()->setX(1);
  m->repInt32Array()->addInt32(1);
  m->addExtension(Root::extStrings(), PBBoxedString::make("a"));
  auto copy = m->copy();
  CHECK(copy->isEqual(*m));
  copy->optNested()->setX(2);
  CHECK(m->optNested()->x() == 2);  // shared, as the system treats sub-messages as values
  copy->repInt32Array()->addInt32(2);
  copy->addExtension(Root::extStrings(), PBBoxedString::make("b"));
  CHECK(m->repInt32Array()->count() == 1);
  CHECK(std::static_pointer_cast<KRVx_PBArray>(m->getExtension(Root::extStrings()))->count() == 1);
}

// Arrays append (1,2 merged with 3 gives three elements ending in 3), and set scalars overwrite (1
// becomes 5). A set sub-message is merged into a new copy, so x=1 and label "l" both appear, while
// oldNested, read before the merge, gains no label. A message of another class raises.
TEST_CASE("Merging appends lists, overwrites scalars and merges sub-messages into copies") {
  auto into = KRVx_TSTAllTypes::message();
  into->repInt32Array()->addInt32(1);
  into->repInt32Array()->addInt32(2);
  into->setOptInt32(1);
  into->optNested()->setX(1);
  auto oldNested = into->optNested();
  auto from = KRVx_TSTAllTypes::message();
  from->repInt32Array()->addInt32(3);
  from->setOptInt32(5);
  from->optNested()->setLabel("l");
  into->mergeFrom(*from);
  CHECK(into->repInt32Array()->count() == 3);
  CHECK(into->repInt32Array()->int32AtIndex(2) == 3);
  CHECK(into->optInt32() == 5);
  CHECK(into->optNested()->x() == 1);
  CHECK(into->optNested()->label() == "l");
  CHECK_FALSE(oldNested->hasLabel());
  CHECK_THROWS_AS(into->mergeFrom(*KRVx_TSTWithRequired::message()), platform::Exception);
}

// Setters never check required fields; only isInitialized does, and it walks into repeated
// sub-messages. An uninitialized child therefore makes the parent uninitialized again. Parsing
// empty data does not fail on the missing required field.
TEST_CASE("Required fields are checked only by isInitialized") {
  auto m = KRVx_TSTWithRequired::message();
  CHECK_FALSE(m->isInitialized());
  m->setId_p(1);
  CHECK(m->isInitialized());
  CHECK_FALSE(m->hasSub());  // checking did not make a placeholder visible
  auto child = KRVx_TSTWithRequired::message();
  m->childrenArray()->addObject(child);
  CHECK_FALSE(m->isInitialized());
  auto parsed = KRVx_TSTWithRequired::parseFromData(platform::Data());
  CHECK_FALSE(parsed->hasId_p());
}

// Parsing leaves unknown fields behind, as the REQUIRE confirms, so clear() is shown dropping them
// along with fields and extensions.
TEST_CASE("Clearing drops fields extensions and unknown fields") {
  auto m = KRVx_TSTAllTypes::parseFromData(PBTestBytes({0x40, 0x01, 0xF8, 0x3F, 0x02}));
  m->setExtension(Root::extInt32(), PBBoxedNumber::make(int64_t{3}));
  m->optNested()->setX(1);
  REQUIRE(m->unknownFields() != nullptr);
  m->clear();
  CHECK_FALSE(m->hasOptInt32());
  CHECK_FALSE(m->hasOptNested());
  CHECK_FALSE(m->hasExtension(Root::extInt32()));
  CHECK(m->unknownFields() == nullptr);
  CHECK(m->data().empty());
}
