// Names the generator takes from schema options and spellings: URL forms of "Url" fields, an
// accessor given to a field whose name repeats, absolute type names, a named file root, and
// enums found by name.

#include <doctest/doctest.h>

#include <type_traits>

#include "proto/pb_enum_descriptor.h"
#include "proto/pb_test_bytes.h"
#include "proto/pb_text_format.h"
#include "proto/testdata/naming_options.pb.h"

TEST_CASE("URL spellings forward to the field accessors") {
  auto link = KRVx_TSTNLink::message();
  CHECK(link->iconURL() == "icon.png");
  CHECK(link->iconURLPrefixIndex() == -1);
  CHECK_FALSE(link->hasURL());
  link->setURL("a");
  link->setIconURL("b");
  link->setIconURLPrefixIndex(3);
  link->setParentURL(KRVx_TSTNLink::message());
  CHECK(link->url() == "a");
  CHECK(link->hasUrl());
  CHECK(link->iconUrl() == "b");
  CHECK(link->iconUrlPrefixIndex() == 3);
  CHECK(link->hasParentUrl());
  CHECK(link->URL() == "a");
  link->setHasURL(false);
  link->setHasIconURLPrefixIndex(false);
  CHECK_FALSE(link->hasUrl());
  CHECK(link->iconUrlPrefixIndex() == -1);
  CHECK(link->hasIconURL());
}

// Fields 7 and 8 share the name "sharing", so number 8 gets the accessor sharing8. "40 01" is tag
// (8 << 3) | 0 = 0x40 with the value 1, so only field 8's has-bit is set. setSharing(false) then
// adds field 7 as "38 00", since (7 << 3) = 0x38. Text format prints both fields under the shared
// name.
TEST_CASE("A renamed accessor keeps its own number has-bit and the shared row name") {
  const KRVx_PBDescriptor* d = KRVx_TSTNLink::descriptor();
  for (uint32_t number : {7u, 8u}) {
    CAPTURE(number);
    CHECK(d->fieldWithNumber(number)->name() == "sharing");
    CHECK(d->fieldWithNumber(number)->textFormatName() == "sharing");
  }
  auto link = KRVx_TSTNLink::parseFromData(PBTestBytes("40 01"));
  REQUIRE(link);
  CHECK_FALSE(link->hasSharing());
  CHECK(link->sharing());  // its own default
  CHECK(link->hasSharing8());
  CHECK(link->sharing8());
  link->setSharing(false);
  CHECK(PBTestHex(link->data()) == "38 00 40 01");
  CHECK(KRVx_PBTextFormatForMessage(link.get(), "") == "sharing: false\nsharing: true\n");
}

// "48 04" is field 9 as a varint, (9 << 3) = 0x48, carrying 4. The deprecated setter therefore
// still stores and serializes its value.
TEST_CASE("Absolute type names deprecated fields and a named root generate as usual") {
  auto link = KRVx_TSTNLink::message();
  CHECK(link->shade() == KRVx_TSTNShade_ShadeDark);
  link->setOldWeight(4);
  CHECK(PBTestHex(link->data()) == "48 04");
  CHECK(std::is_base_of_v<KRVx_PBRootObject, KRVx_TSTNRenamedRoot>);
}

// The lookup accepts the bare name and the prefixed name. A message's name, an unknown name and
// the empty string all give null.
TEST_CASE("Enum descriptors are found by name") {
  struct Case {
    const char* name;
    const KRVx_PBEnumDescriptor* expected;
  };
  const Case cases[] = {
      {"TSTNShade", KRVx_TSTNShade_EnumDescriptor()},
      {"KRVx_TSTNShade", KRVx_TSTNShade_EnumDescriptor()},
      {"TSTNLink", nullptr},
      {"NoSuchEnum", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(KRVx_PBEnumDescriptor::descriptorForName(c.name) == c.expected);
  }
  // Checks that 2 is among the values the enum declares.
  CHECK(KRVx_PBEnumDescriptor::descriptorForName("TSTNShade")->isValidValue(2));
}
