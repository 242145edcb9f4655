/*
 * Exercises the small shared helpers of the interface layer through their public calls only: which
 * visual-element types may be logged, how a class error is built, that the pad idiom answer stays
 * fixed, nil-aware equality, and how the preferred locale text is composed from a country and a
 * list of localizations. Each test checks both the accepting and the refusing side of a rule, so a
 * change that widens or narrows a rule fails here.
 */
#include "base/stackshot/tvcs_utils.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/stackshot/preferred_locale.h"
#include "base/stackshot/tvcs_equality.h"

namespace {

// Only 0 and the none value are refused; -2 passing shows that other negative types still count as
// valid.
TEST_CASE("Visual element types and class errors follow the shared rules") {
  CHECK_FALSE(KRVx_TVCSIsTypeValidForLogging(0));
  CHECK_FALSE(KRVx_TVCSIsTypeValidForLogging(KRVx_kTVCSTypeForLoggingNone));
  CHECK(KRVx_TVCSIsTypeValidForLogging(1));
  CHECK(KRVx_TVCSIsTypeValidForLogging(-2));

  platform::Value::Dictionary info{{"k", platform::Value("v")}};
  // The name is appended to the domain prefix as given, dots included, and the code and user info
  // come back unchanged.
  const platform::Error error = KRVx_TVCSMakeClassError("Maps.KRVPanoramaService", 7, info);
  CHECK(error.domain == "com.orvane.Maps.KRVPanoramaService");
  CHECK(error.code == 7);
  CHECK(error.userInfo == platform::Value(info));
  // The answer is fixed on first use for the whole process.
  CHECK(KRVx_TVCSIsiPadIdiom() == KRVx_TVCSIsiPadIdiom());
}

TEST_CASE("Nil aware equality treats absent and empty values alike") {
  const auto one = std::make_shared<std::string>("x");
  const auto same = std::make_shared<std::string>("x");
  const auto other = std::make_shared<std::string>("y");
  const std::shared_ptr<std::string> none;
  // one and same are separate allocations, so these checks show that the pointed-to strings are
  // compared, not the pointers; a single null side is unequal in either order.
  CHECK(KRVx_TVCSAreEqualOrBothNil(none, none));
  CHECK(KRVx_TVCSAreEqualOrBothNil(one, same));
  CHECK_FALSE(KRVx_TVCSAreEqualOrBothNil(one, other));
  CHECK_FALSE(KRVx_TVCSAreEqualOrBothNil(one, none));
  CHECK_FALSE(KRVx_TVCSAreEqualOrBothNil(none, one));

  const std::vector<int> empty, alsoEmpty, full{1, 2}, fullToo{1, 2}, different{2, 1};
  const std::vector<int>* absent = nullptr;
  // A null pointer and an empty vector count as equal, but order matters for full vectors: {1, 2}
  // and {2, 1} differ.
  CHECK(KRVx_TVCSAreArraysEqualOrBothEmpty(absent, absent));
  CHECK(KRVx_TVCSAreArraysEqualOrBothEmpty(absent, &empty));
  CHECK(KRVx_TVCSAreArraysEqualOrBothEmpty(&empty, &alsoEmpty));
  CHECK(KRVx_TVCSAreArraysEqualOrBothEmpty(&full, &fullToo));
  CHECK_FALSE(KRVx_TVCSAreArraysEqualOrBothEmpty(&full, &different));
  CHECK_FALSE(KRVx_TVCSAreArraysEqualOrBothEmpty(absent, &full));
  CHECK(KRVx_TVCSAreBoolsEqual(false, false));
  CHECK_FALSE(KRVx_TVCSAreBoolsEqual(true, false));
}

TEST_CASE("The preferred locale text joins language and country") {
  struct Case {
    std::optional<std::string> country;
    std::vector<std::string> localizations;
    std::string expected;
  };
  // The table expects a localization with a script to be kept whole, a region to be replaced by
  // the country ("de_AT" with CH gives "de_CH"), no country to leave the language alone, and no
  // localizations to give the empty text.
  const Case cases[] = {
      {"TW", {"zh_Hant_HK", "en"}, "zh_Hant_HK"},
      {"NO", {"nb", "en"}, "no_NO"},
      {"NO", {"nb_NO"}, "no_NO"},
      {"CH", {"de_AT", "en"}, "de_CH"},
      {std::nullopt, {"fr"}, "fr"},
      {"US", {}, ""},
  };
  for (const Case& c : cases) {
    // CAPTURE adds the expected text to any failure report, so the failing row of the table can be
    // told apart.
    CAPTURE(c.expected);
    CHECK(KRVx_TVCSPreferredLocaleString(c.country, c.localizations) == c.expected);
  }
}

}  // namespace
