/*
 * Table-driven checks of KRVURLStringBySettingParamsInURLString come first. Then come the
 * report-a-problem parameters, and the escaping of a server-given panorama id when it is set into
 * a page address.
 */
#include "fetcher/url_utils.h"

#include <doctest/doctest.h>

#include <numbers>

#include "platform/foundation/bundle.h"

namespace {

TEST_CASE("setting parameters in a URL string") {
  using Map = std::map<std::string, std::string>;
  // One call: its four inputs in argument order and the exact string it must return.
  struct Case {
    Map params;
    const char* url;
    bool replace;
    bool escape;
    const char* result;
  };
  const Case cases[] = {
      {{{"k", "v"}}, "https://h/p", true, false, "https://h/p?k=v"},
      {{{"k", "v"}}, "https://h/p?a=1", true, false, "https://h/p?a=1&k=v"},
      {{{"a", "9"}}, "https://h/p?a=1&b=2", true, false, "https://h/p?a=9&b=2"},
      {{{"a", "9"}}, "https://h/p?a=1&b=2", false, false, "https://h/p?a=1&b=2"},
      {{}, "https://h/p", true, false, "https://h/p"},
      {{{"k", "a b&c"}}, "https://h/p", true, true, "https://h/p?k=a%20b%26c"},
      {{{"a b", "1"}}, "https://h/p?x=1", true, true, "https://h/p?x=1&a b=1"},
      {{{"a", "2"}, {"b", "3"}}, "https://h/p?a=1#frag", true, false, "https://h/p?a=2&b=3"},
      {{{"k", "v"}}, "https://h/p?", true, false, "https://h/p?k=v"},
      // The query text also appearing in the path does not move the cut.
      {{{"k", "v"}}, "https://h/a=1?a=1", true, false, "https://h/a=1?a=1&k=v"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.url);
    CHECK(KRVURLStringBySettingParamsInURLString(c.params, c.url, c.replace, c.escape) == c.result);
  }
}

TEST_CASE("report-a-problem parameters") {
  // Fixes the preferred languages so that "hl" is predictable: the first, "de-CH", is taken whole.
  platform::Bundle::setPreferredLanguages({"de-CH", "en"});
  auto params = KRVURLUtils::reportProblemParamsForPanoramaID(
      "pano1", static_cast<float>(std::numbers::pi / 2), 0.1f, 2.0f);
  // Worked: yaw pi/2 gives 90 degrees and zoom 2 gives log2 of 1. Pitch 0.1 gives minus 0.1 times
  // 180/pi, about -5.729578, and the middle field stays empty.
  CHECK(params == std::map<std::string, std::string>{{"cb_client", "pxh.iphone"},
                                                     {"output", "report"},
                                                     {"panoid", "pano1"},
                                                     {"cbp", "1,90.000000,,1.000000,-5.729578"},
                                                     {"hl", "de-CH"}});
  // With no panorama id the parameter still appears, with a fixed placeholder value.
  CHECK(KRVURLUtils::reportProblemParamsForPanoramaID(std::nullopt, 0, 0, 1)["panoid"] ==
        "INVALID_PANO_ID");
  // Escaped when set, since the id comes from the server.
  auto hostile = KRVURLUtils::reportProblemParamsForPanoramaID("x&output=evil#", 0, 0, 1);
  // Unescaped, the id's "&", "=" and "#" would split into another parameter and a fragment;
  // escapeValues turns them into %26, %3D and %23.
  CHECK(KRVURLStringBySettingParamsInURLString({{"panoid", hostile["panoid"]}},
                                               "https://h/report?panoid=old", true, true) ==
        "https://h/report?panoid=x%26output%3Devil%23");
}

}  // namespace
