// The text form behind descriptions.

#include "proto/pb_text_format.h"

#include <doctest/doctest.h>

#include <clocale>

#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"
#include "proto/testdata/all_types_extensions.pb.h"

namespace {

// Prints at the top level with no indent and unwraps the result; value() throws if the printer
// answers none, which the header reserves for a null message.
std::string Text(const KRVx_PBGeneratedMessage& m) {
  return KRVx_PBTextFormatForMessage(&m, "").value();
}

}  // namespace

TEST_CASE("Text format prints every set field") {
  auto m = KRVx_TSTAllTypes::message();
  // A fresh message has no set field, so its text is empty, while a null pointer gets none rather
  // than an empty string.
  CHECK(Text(*m).empty());
  CHECK_FALSE(KRVx_PBTextFormatForMessage(nullptr, ""));

  SUBCASE("scalars strings and bytes") {
    m->setOptInt32(-5);
    m->setOptFloat(1e-7f);
    m->setOptDouble(0.1);
    m->setOptString("a\"\n\xC3\xA9");
    m->setOptBytes(PBTestBytes({0x00, 0xFF}));
    m->setOptBool(true);
    // The lines do not follow the setter order: opt_bool comes first though it was set last. The
    // float prints as 1e-07, the quote and newline come out escaped, the two raw bytes print as
    // octal, and the UTF-8 é stays as it is.
    CHECK(Text(*m) ==
          "opt_bool: true\nopt_float: 1e-07\nopt_double: 0.1\nopt_int32: -5\n"
          "opt_bytes: \"\\000\\377\"\nopt_string: \"a\\\"\\n\xC3\xA9\"\n");
  }
  SUBCASE("sub-messages groups repeated values and enums") {
    m->optNested()->setX(1);
    m->optGroup()->setA(2);
    m->repInt32Array()->addInt32(1);
    m->repInt32Array()->addInt32(2);
    m->setOptColor(KRVx_TSTColor_ColorBlue);
    // Sub-messages and groups each open a block indented two spaces, the group under its
    // capitalised group name. The enum prints as its number with a trailing comment, and each
    // repeated value takes its own line.
    CHECK(Text(*m) ==
          "opt_nested {\n  x: 1\n}\nOptGroup {\n  a: 2\n}\n"
          "opt_color: 5  # EnumValueDescriptor names not generated\n"
          "rep_int32: 1\nrep_int32: 2\n");
  }
  SUBCASE("renamed and collision-suffixed fields") {
    m->setHash_p(3);
    m->setSetEnable3DBuildingMeshes(1);
    // setHash_p writes the field that prints as hash, so the printer uses the schema's name rather
    // than the accessor's.
    CHECK(Text(*m) == "hash: 3\nset_enable_3d_building_meshes: 1\n");
  }
  SUBCASE("sensitive fields are redacted everywhere") {
    m->setToken("hunter2");
    // The redaction also reaches description(), which nests the same text four spaces deep.
    CHECK(Text(*m) == "token: <redacted>\n");
    CHECK(m->description().find("hunter2") == std::string::npos);
    CHECK(m->description().find("    token: <redacted>\n") != std::string::npos);
  }
  SUBCASE("extensions by range and unknown fields last") {
    using Root = KRVx_TSTXAllTypesExtensionsRoot;
    m->setExtension(Root::extFlag(), PBBoxedNumber::make(true));
    m->addExtension(Root::extStrings(), PBBoxedString::make("p"));
    m->addExtension(Root::extStrings(), PBBoxedString::make("q"));
    m->mergeFromData(PBTestBytes({0xC8, 0x3E, 0x96, 0x01, 0xCD, 0x3E, 0xFF, 0, 0, 0}), nullptr);
    // A repeated extension gets one header comment above its values, and a singular one gets a
    // trailing comment. The bytes merged through mergeFromData belong to no known field, so they
    // print after the separator.
    CHECK(Text(*m) ==
          "# [KRVx_TSTXAllTypesExtensionsRoot_extStrings]\n104: \"p\"\n104: \"q\"\n"
          "1000: true  # [KRVx_TSTXAllTypesExtensionsRoot_extFlag]\n"
          "# --- Unknown fields ---\n1001: 150\n1001: 0xFF\n");
  }
}

TEST_CASE("Text format numbers ignore the process locale") {
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // points to.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous != nullptr ? previous : "C";
  // The second locale is tried only when the first is missing, and switched records whether either
  // one took effect.
  bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  auto m = KRVx_TSTAllTypes::message();
  m->setOptDouble(2.5);
  std::string text = Text(*m);
  // Restored before the check, so a failure cannot leave the process in a decimal-comma locale for
  // later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  CHECK(text == "opt_double: 2.5\n");
  if (!switched) MESSAGE("no decimal-comma locale installed; checked in the C locale only");
}
