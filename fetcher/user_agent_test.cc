/*
 * Checks the user-agent pieces against the token grammar. It covers cleaning of fixed inputs and
 * of all ASCII, and the bundle-derived application identifier with its fallbacks and
 * per-identifier cache. It also splits the standard string into its products.
 */
#include "fetcher/user_agent.h"

#include <doctest/doctest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/directories_test_support.h"

namespace {

// RFC 9110 section 5.6.2.
bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The empty string is not a token, so a cleaned result that comes out empty fails here.
bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// Writes the JSON as Info.json in a fresh folder under the scratch root and opens it as a bundle,
// so each case has its own info.
std::shared_ptr<platform::Bundle> BundleWithInfo(const platform::testing::ScratchRoot& root,
                                                 const std::string& name, const std::string& json) {
  std::string path = root / name;
  std::filesystem::create_directories(path);
  std::ofstream(path + "/Info.json") << json;
  return platform::Bundle::bundleWithPath(path);
}

TEST_CASE("cleaning leaves one product token") {
  struct Case {
    std::optional<std::string_view> input;
    std::string_view cleaned;
  };
  // Worked: in "My App, Inc. (beta)" the blank and the comma each become "_", giving
  // "My_App__Inc.", and the parentheses go.
  const Case cases[] = {
      {"My App, Inc. (beta)", "My_App__Inc._beta"},
      {"a\tb\nc\r\v\fd", "abcd"},
      {std::nullopt, ""},
      {"x<y>@z;:\\\"/[]?={}", "xyz"},
      // Letters outside ASCII stay; Unicode white space (no-break space, ideographic space,
      // next line, line separator) goes, as does what is not UTF-8 at all.
      {"Caf\xC3\xA9\xC2\xA0Z\xE3\x80\x80" "1\xC2\x85" "2\xE2\x80\xA8" "3", "Caf\xC3\xA9Z123"},
      {"ok\xFF\xC3(", "ok"},
      {std::string_view("nul\0and\x7F" "del", 11), "nulanddel"},
      {"v1.2-rc~3", "v1.2-rc~3"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.input.value_or("(nothing)"));
    CHECK(KRVx_QXBFetcherCleanedUserAgentString(c.input) == c.cleaned);
  }

  // Blank and comma survive as underscores, so the result holds "_" as well as letters, digits and
  // the allowed punctuation.
  SUBCASE("every ASCII character comes out as a token character or not at all") {
    std::string all;
    for (int c = 0; c < 128; ++c) all.push_back(static_cast<char>(c));
    std::string cleaned = KRVx_QXBFetcherCleanedUserAgentString(all);
    CHECK(IsToken(cleaned));
    CHECK(cleaned.find('_') != std::string::npos);
  }
}

TEST_CASE("application identifiers come from the bundle's info and are cached per identifier") {
  platform::testing::ScratchRoot root;
  struct Case {
    const char* json;
    std::string identifier;
  };
  const Case cases[] = {
      {R"({"identifier": "com.example.ua.custom", "QXBUserAgentID": "Custom ID",
           "CFBundleShortVersionString": "2.0 beta"})",
       "Custom_ID/2.0_beta"},
      {R"({"identifier": "com.example.ua.build", "CFBundleShortVersionString": "",
           "CFBundleVersion": "123"})",
       "com.example.ua.build/123"},
      {R"({"identifier": "com.example.ua.number", "CFBundleVersion": 77})",
       "com.example.ua.number/77"},
      {R"({"identifier": "com.example.ua.bare"})", "com.example.ua.bare"},
  };
  // Distinct folder names keep each case's bundle apart.
  int n = 0;
  for (const Case& c : cases) {
    CAPTURE(c.json);
    auto bundle = BundleWithInfo(root, "b" + std::to_string(n++), c.json);
    CHECK(KRVx_QXBFetcherApplicationIdentifier(bundle) == c.identifier);
  }

  // doctest runs the test case again from the top for each subcase, so the loop has already cached
  // "com.example.ua.bare". A new bundle with that identifier and a version still gets the cached
  // value.
  SUBCASE("later info changes have no effect") {
    auto changed = BundleWithInfo(root, "changed",
                                  R"({"identifier": "com.example.ua.bare", "CFBundleVersion": "9"})");
    CHECK(KRVx_QXBFetcherApplicationIdentifier(changed) == "com.example.ua.bare");
  }
  SUBCASE("bundles without identifiers share the process-named result") {
    // Neither has an identifier, so both fall to the empty key, and the first call's result comes
    // back for the second despite its other version.
    auto first = BundleWithInfo(root, "anon1", R"({"CFBundleVersion": "1"})");
    auto second = BundleWithInfo(root, "anon2", R"({"CFBundleVersion": "2"})");
    std::string identifier = KRVx_QXBFetcherApplicationIdentifier(first);
    CHECK(identifier.starts_with("proc_"));
    CHECK(identifier.find(program_invocation_short_name) != std::string::npos);
    CHECK(KRVx_QXBFetcherApplicationIdentifier(second) == identifier);
  }
}

TEST_CASE("the standard user agent is the application identifier and the uname system part") {
  platform::testing::ScratchRoot root;
  // The identifier's blank becomes "_" and its parentheses go; the version's comma and blank
  // become "__", as the expected string below shows.
  auto bundle = BundleWithInfo(
      root, "app", R"j({"identifier": "com.example.ua (app)", "CFBundleVersion": "4.5, final"})j");
  std::string system = KRVx_QXBFetcherSystemVersionString();
  // Computed once per process, so repeated calls give the same text.
  CHECK(system == KRVx_QXBFetcherSystemVersionString());
  utsname names{};
  REQUIRE(uname(&names) == 0);
  CHECK(system.starts_with(KRVx_QXBFetcherCleanedUserAgentString(names.sysname) + "/"));
  CHECK(system.ends_with(" hw/sim"));

  std::string userAgent = KRVx_QXBFetcherStandardUserAgentString(bundle);
  CHECK(userAgent == "com.example.ua_app/4.5__final " + system);
  // Each product is a token, a slash and a token.
  std::string_view rest = userAgent;
  int products = 0;
  while (!rest.empty()) {
    size_t blank = rest.find(' ');
    std::string_view product = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    size_t slash = product.find('/');
    CAPTURE(product);
    REQUIRE(slash != std::string_view::npos);
    CHECK(IsToken(product.substr(0, slash)));
    CHECK(IsToken(product.substr(slash + 1)));
    ++products;
  }
  // The application, system/release and "hw/sim".
  CHECK(products == 3);
}

}  // namespace
