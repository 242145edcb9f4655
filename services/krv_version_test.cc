/*
 * Exercises KRVVersion's parsing, packing, printing, comparison and boundary crossing against
 * tables of texts and expected results.
 */
#include "services/krv_version.h"

#include <doctest/doctest.h>

#include <array>
#include <optional>
#include <string>

#include "platform/foundation/exception.h"
#include "services/sdk_identity.h"

namespace {

// Reads through componentAtIndex rather than the accessors, so the bounds-checked path runs for
// every index.
std::array<int64_t, 4> Components(const KRVVersion& v) {
  return {v.componentAtIndex(0), v.componentAtIndex(1), v.componentAtIndex(2),
          v.componentAtIndex(3)};
}

}  // namespace

TEST_CASE("Versions parse as far as their text reads") {
  struct Case {
    std::optional<std::string> text;
    std::array<int64_t, 4> components;
  };
  // The table covers partial, extra, empty, missing, signed, clamped and trailing-newline texts.
  // White space before any dot or number is skipped, so " 5 . 6" reads as 5.6.
  const Case cases[] = {
      {"2.2.30010", {2, 2, 30010, 0}},
      {"4.27.0", {4, 27, 0, 0}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"abc", {0, 0, 0, 0}},
      {std::nullopt, {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"3.x.7", {3, 0, 0, 0}},
      {"3.", {3, 0, 0, 0}},
      {" 5 . 6", {5, 6, 0, 0}},
      {"-1.+2", {-1, 2, 0, 0}},
      {"99999999999999999999.1", {INT64_MAX, 1, 0, 0}},
      {"2.2.30010\n", {2, 2, 30010, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text.value_or("(nil)"));
    KRVVersion version = KRVVersion::versionWithString(c.text);
    CHECK(Components(version) == c.components);
  }
  // A reused value forgets what it held.
  KRVVersion version = KRVVersion::versionWithString("9.9.9.9");
  version.setWithVersionString("1");
  CHECK(Components(version) == std::array<int64_t, 4>{1, 0, 0, 0});
  // Index 4 is one past the last component.
  CHECK_THROWS_AS(version.componentAtIndex(4), platform::Exception);
}

TEST_CASE("Versions pack, print and compare") {
  // The checks below hold only while the SDK version string reads as 2.2.30010.0.
  KRVVersion sdk = KRVVersion::versionWithString(KRVSDKVersion());
  // 30010 is 0x753a: only its low byte, 58, is packed.
  CHECK(sdk.int32Value() == (2 << 24 | 2 << 16 | 58 << 8));
  CHECK(((sdk.int32Value() >> 8) & 0xff) == 58);
  CHECK(sdk.stringValue() == "2.2.30010.0");
  CHECK(sdk.description() == sdk.stringValue());
  CHECK(sdk.hash() == static_cast<size_t>(static_cast<uint32_t>(sdk.int32Value())));
  // A major component above 127 fills the sign bit without undefined behaviour.
  CHECK(KRVVersion::versionWithString("200.1").int32Value() == static_cast<int32_t>(0xc8010000u));

  // These two versions share a major component, differ in the minor, and compare as the same over
  // zero components.
  const KRVVersion a = KRVVersion::versionWithString("4.27.1");
  const KRVVersion b = KRVVersion::versionWithString("4.28.0");
  CHECK(a.compare(b) == KRVComparisonResult::Ascending);
  CHECK(b.compare(a) == KRVComparisonResult::Descending);
  CHECK(a.compareMajor(b) == KRVComparisonResult::Same);
  CHECK(a.compareMajorMinor(b) == KRVComparisonResult::Ascending);
  CHECK(a.compareVersion(b, 0) == KRVComparisonResult::Same);
  CHECK(KRVVersion::versionWithString("4.27").compare(KRVVersion::versionWithString("4.27.0.0")) ==
        KRVComparisonResult::Same);
  CHECK(KRVVersion::versionWithString("4.27") == KRVVersion::versionWithString("4.27.0.0"));
  CHECK_FALSE(a == b);
}

TEST_CASE("A version crosses a boundary only from below it") {
  // The table's expectations rest on the core SDK version reading as 4.27.0. The boundary declared
  // below is used only in the final check.
  const KRVVersion current = KRVVersion::versionWithString(KRVCoreSDKVersion());
  const KRVVersion boundary = KRVVersion::versionWithString("3.0.0.0");
  struct Case {
    std::optional<std::string> prior;
    std::string boundary;
    bool crosses;
  };
  const Case cases[] = {
      {"2.9.0", "3.0.0.0", true},
      {"3.0.0.0", "3.0.0.0", false},
      {"2.9.9.9", "4.27.0", true},     // boundary equal to the current version
      {"2.9.9.9", "4.27.0.1", false},  // boundary past the current version
      {"0.0.0.1", "0.9", false},       // major 0 never crosses
      {std::nullopt, "3.0.0.0", false},
  };
  // A prior is parsed only when present, so the nullopt case reaches didCrossBoundaryVersion with
  // no prior version.
  for (const Case& c : cases) {
    CAPTURE(c.prior.value_or("(nil)"));
    CAPTURE(c.boundary);
    std::optional<KRVVersion> prior;
    if (c.prior) prior = KRVVersion::versionWithString(*c.prior);
    CHECK(current.didCrossBoundaryVersion(KRVVersion::versionWithString(c.boundary), prior) ==
          c.crosses);
  }
  CHECK(boundary.majorComponent() == 3);
}
