/*
 * Exercises the cookie store and cookie parsing with doctest. Table-driven cases feed single
 * cookies or Set-Cookie fields into a fresh store or the parser and compare what comes back. A
 * manual clock makes expiry instants exact. Loopback HTTP and HTTPS servers drive real sessions
 * whose replies echo the Cookie header they received. The last case checks that fetchers built
 * without a store share one process-wide store, and clears it afterwards because other cases in
 * the process see it too.
 */
#include "fetcher/session_cookie_storage.h"

#include <doctest/doctest.h>

#include "platform/foundation/time_source.h"
#include "fetcher/session_fetcher.h"
#include "fetcher/session_fetcher_test_support.h"
#include "platform/net/net_test_support.h"

namespace {

using platform::URL;

// Dereferences without a check, so every text passed in must parse as a URL.
URL U(const char* text) { return *URL::fromString(text); }

// The defaults give a non-secure session cookie for every path: with no expiry date set,
// hasCookieExpired never reports it.
HTTPCookie Cookie(std::string name, std::string domain, std::string path = "/",
                  bool secure = false, std::string value = "v") {
  HTTPCookie cookie;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = std::move(domain);
  cookie.path = std::move(path);
  cookie.isSecure = secure;
  return cookie;
}

// A missing list reads as no names, mirroring cookiesForURL returning nothing when no cookie
// matches.
std::vector<std::string> Names(const std::optional<KRVx_QXBSessionCookieStorage::Cookies>& cookies) {
  std::vector<std::string> names;
  if (cookies) {
    for (const auto& cookie : *cookies) names.push_back(cookie.name);
  }
  return names;
}

TEST_CASE("a request gets the cookies whose domain, path and security allow it") {
  struct Case {
    HTTPCookie cookie;
    const char* url;
    bool sent;
  };
  const Case cases[] = {
      // Domains are dotted whether written so or not; a suffix without the dot never matches.
      {Cookie("a", "example.com"), "https://example.com/", true},
      {Cookie("a", ".example.com"), "https://example.com/", true},
      {Cookie("a", "example.com"), "https://www.EXAMPLE.com/", true},
      {Cookie("a", "Example.COM"), "https://deep.www.example.com/", true},
      {Cookie("a", "example.com"), "https://badexample.com/", false},
      {Cookie("a", "www.example.com"), "https://example.com/", false},
      // Loopback requests take only loopback cookies and "localhost.local".
      {Cookie("a", "localhost.local"), "http://127.0.0.1/", true},
      {Cookie("a", "localhost.local"), "http://localhost/", true},
      {Cookie("a", "127.0.0.1"), "http://localhost/", true},
      {Cookie("a", "localhost"), "https://example.com/", false},
      {Cookie("a", "example.com"), "http://localhost/", false},
      // Paths match as a plain prefix.
      {Cookie("a", "example.com", "/docs"), "https://example.com/docs", true},
      {Cookie("a", "example.com", "/docs"), "https://example.com/docs/x", true},
      {Cookie("a", "example.com", "/docs"), "https://example.com/docsets", true},
      {Cookie("a", "example.com", "/docs"), "https://example.com/doc", false},
      {Cookie("a", "example.com", "/docs"), "https://example.com/", false},
      // Secure cookies only over https, the scheme in any capitals.
      {Cookie("a", "example.com", "/", true), "HTTPS://sub.example.com/", true},
      {Cookie("a", "example.com", "/", true), "http://sub.example.com/", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.cookie.domain);
    CAPTURE(c.cookie.path);
    CAPTURE(c.url);
    // Each case gets a new store, so every cookie is judged alone. has_value stands for "sent"
    // because a request with no matching cookie gets nothing back.
    KRVx_QXBSessionCookieStorage store;
    store.setCookie(c.cookie);
    CHECK(store.cookiesForURL(U(c.url)).has_value() == c.sent);
  }
}

TEST_CASE("the store keeps one cookie per name, domain and path and drops expired ones") {
  // Puts the case on a manual clock that only advanceSeconds moves, so the expiry instants below
  // are exact.
  platform::ManualTimeScope time(1'000'000, 0);
  // Doctest reruns the case from the top for each SUBCASE, so every subcase starts with an empty
  // store.
  KRVx_QXBSessionCookieStorage store;

  SUBCASE("cookies without a name, domain or path are ignored") {
    // The first three fail internalSetCookie's empty-field check; the nullopt is turned away by
    // setCookie itself.
    store.setCookie(Cookie("", "example.com"));
    store.setCookie(Cookie("a", ""));
    store.setCookie(Cookie("a", "example.com", ""));
    store.setCookie(std::nullopt);
    CHECK(store.cookies().empty());
  }
  SUBCASE("a replaced cookie moves to the end") {
    store.setCookie(Cookie("a", "example.com", "/", false, "1"));
    store.setCookie(Cookie("b", "example.com"));
    // Same name, domain and path as the first cookie, so it replaces it: the order goes from a(1),
    // b to b, a(2).
    store.setCookie(Cookie("a", "example.com", "/", false, "2"));
    auto cookies = store.cookies();
    REQUIRE(cookies.size() == 2);
    CHECK(cookies[0].name == "b");
    CHECK(cookies[1].value == "2");
    CHECK(store.cookieMatchingCookie(Cookie("a", "example.com"))->value == "2");
    // Identity compares the domain as stored, so a differently capitalised domain finds nothing.
    CHECK_FALSE(store.cookieMatchingCookie(Cookie("a", "EXAMPLE.com")));
  }
  SUBCASE("an expired cookie deletes its namesake and is not stored") {
    store.setCookie(Cookie("a", "example.com"));
    HTTPCookie expired = Cookie("a", "example.com");
    // One second in the past: internalSetCookie removes the stored "a" before finding that the new
    // one has expired.
    expired.expiresDate = platform::Date::now() - 1;
    store.setCookie(expired);
    CHECK(store.cookies().empty());
  }
  SUBCASE("cookies expire lazily, when next read") {
    HTTPCookie shortLived = Cookie("a", "example.com");
    shortLived.expiresDate = platform::Date::now() + 10;
    store.setCookie(shortLived);
    store.setCookie(Cookie("session", "example.com"));
    CHECK(Names(store.cookiesForURL(U("https://example.com/"))) ==
          std::vector<std::string>{"a", "session"});
    // This moves past the 10-second lifetime. cookies() does not prune, so both cookies remain
    // until the next cookiesForURL.
    time.advanceSeconds(11);
    CHECK(store.cookies().size() == 2);
    CHECK(Names(store.cookiesForURL(U("https://example.com/"))) ==
          std::vector<std::string>{"session"});
    CHECK(store.cookies().size() == 1);
  }
  SUBCASE("delete and remove all") {
    store.setCookie(Cookie("a", "example.com"));
    store.setCookie(Cookie("b", "example.com"));
    // The value differs, but identity is name, domain and path, so "a" is still deleted.
    store.deleteCookie(Cookie("a", "example.com", "/", false, "other value"));
    CHECK(Names(store.cookies()) == std::vector<std::string>{"b"});
    store.removeAllCookies();
    CHECK(store.cookies().empty());
  }
}

TEST_CASE("accept policies") {
  KRVx_QXBSessionCookieStorage store;
  const HTTPCookie cookie = Cookie("a", "example.com");

  SUBCASE("never stores nothing but still answers with what it has") {
    store.setCookie(cookie);
    // "a" was stored under the default Always policy and stays readable after the switch.
    store.setCookieAcceptPolicy(kKRVx_QXBHTTPCookieAcceptPolicyNever);
    store.setCookie(Cookie("b", "example.com"));
    // Each route hits a policy check: setCookie at once, the URL overload of setCookies at its
    // start, and storeSetCookieHeaders through that same overload.
    store.setCookies({Cookie("c", "example.com")}, U("https://example.com/"), std::nullopt);
    store.storeSetCookieHeaders({"d=1"}, U("https://example.com/"));
    CHECK(Names(store.cookiesForURL(U("https://example.com/"))) == std::vector<std::string>{"a"});
  }
  SUBCASE("main document domain: the host or a subdomain, by labels and without case") {
    store.setCookieAcceptPolicy(kKRVx_QXBHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain);
    struct Case {
      const char* url;
      std::optional<const char*> mainDocument;
      bool stored;
    };
    // The fourth case shows that a parent of the main document's host is refused; only the host
    // itself and its subdomains pass.
    const Case cases[] = {
        {"https://example.com/", "https://example.com/page", true},
        {"https://api.Example.com/", "https://EXAMPLE.com/", true},
        {"https://evil-example.com/", "https://example.com/", false},
        {"https://example.com/", "https://api.example.com/", false},
        {"https://example.com/", std::nullopt, false},
    };
    for (const Case& c : cases) {
      CAPTURE(c.url);
      // The loop runs inside one subcase, so the store is emptied by hand between cases.
      store.removeAllCookies();
      std::optional<URL> mainDocument;
      if (c.mainDocument) mainDocument = U(*c.mainDocument);
      store.setCookies({cookie}, U(c.url), mainDocument);
      CHECK(store.cookies().size() == (c.stored ? 1u : 0u));
    }
    // What a session stores has no main document, so it is all dropped.
    store.removeAllCookies();
    // This goes through setCookies with no main document, which this policy refuses.
    store.storeSetCookieHeaders({"a=1"}, U("https://example.com/"));
    CHECK(store.cookies().empty());
  }
}

TEST_CASE("Set-Cookie fields become cookies only for domains the host may set") {
  platform::ManualTimeScope time(1'000'000, 0);
  // The request path's directory, "/app", becomes the default path whenever a field gives no
  // usable Path.
  const URL from = U("https://www.example.com/app/page");
  struct Case {
    const char* header;
    std::optional<const char*> domain;  // nothing: refused
    const char* path;
  };
  // Host-only cookies keep the bare host, while a Domain attribute comes back lowercased with a
  // leading dot. "ww.example.com" and "w.example.com" are string suffixes of the host that do not
  // start at a label boundary, so they must be refused.
  const Case cases[] = {
      {"a=1", "www.example.com", "/app"},
      {"a=1; Domain=example.com", ".example.com", "/app"},
      {"a=1; domain=.EXAMPLE.com; Path=/", ".example.com", "/"},
      {"a=1; Domain=www.example.com", ".www.example.com", "/app"},
      {"a=1; Path=relative", "www.example.com", "/app"},
      // A host may not set cookies for a sibling, a child, another site or a look-alike.
      {"a=1; Domain=api.example.com", std::nullopt, ""},
      {"a=1; Domain=sub.www.example.com", std::nullopt, ""},
      {"a=1; Domain=other.org", std::nullopt, ""},
      {"a=1; Domain=ww.example.com", std::nullopt, ""},
      {"a=1; Domain=w.example.com", std::nullopt, ""},
      // No name or no "=": not a cookie.
      {"=1", std::nullopt, ""},
      {"novalue", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.header);
    auto cookie = HTTPCookie::cookieWithSetCookieHeader(c.header, from);
    REQUIRE(cookie.has_value() == c.domain.has_value());
    if (!cookie) continue;
    CHECK(cookie->domain == *c.domain);
    CHECK(cookie->path == c.path);
  }

  SUBCASE("a look-alike host may not claim the real domain, nor an address a parent") {
    CHECK_FALSE(HTTPCookie::cookieWithSetCookieHeader("a=1; Domain=example.com",
                                                      U("https://evil-example.com/")));
    // "0.0.1" ends the address at a dot, yet an IP address has no parent domain to hand cookies
    // to; only the exact address is accepted.
    CHECK_FALSE(HTTPCookie::cookieWithSetCookieHeader("a=1; Domain=0.0.1",
                                                      U("http://127.0.0.1/")));
    CHECK(HTTPCookie::cookieWithSetCookieHeader("a=1; Domain=127.0.0.1", U("http://127.0.0.1/")));
  }
  SUBCASE("expiry: Max-Age wins over Expires; no date means a session cookie") {
    auto session = HTTPCookie::cookieWithSetCookieHeader("a=1; Secure; HttpOnly", from);
    CHECK(session->isSessionOnly());
    CHECK(session->isSecure);
    CHECK(session->isHTTPOnly);
    auto dated = HTTPCookie::cookieWithSetCookieHeader(
        "a=1; Expires=Wed, 21-Oct-2037 07:28:00 GMT", from);
    // Dashes between day, month and year are accepted.
    CHECK(dated->expiresDate == platform::Date::fromHTTPDateString("Wed, 21 Oct 2037 07:28:00 GMT"));
    auto maxAge = HTTPCookie::cookieWithSetCookieHeader(
        "a=1; Max-Age=60; Expires=Wed, 21 Oct 2037 07:28:00 GMT", from);
    // The manual clock holds now fixed, so now + 60 matches exactly; Max-Age wins even though
    // Expires is also given.
    CHECK(maxAge->expiresDate == platform::Date::now() + 60);
    auto gone = HTTPCookie::cookieWithSetCookieHeader("a=1; Max-Age=0", from);
    // Max-Age=0 must yield a date already in the past, since hasCookieExpired needs a strictly
    // negative interval.
    CHECK(KRVx_QXBSessionCookieStorage::hasCookieExpired(*gone));
  }
}

TEST_CASE("cookie dates parse as RFC 6265 reads them") {
  const auto expected = platform::Date::fromHTTPDateString("Sun, 06 Nov 1994 08:49:37 GMT");
  // Four forms: the standard one, a spelled-out weekday with a two-digit year read as 1994, the
  // asctime form with a space-padded day, and one without a weekday, with a lowercase month and a
  // one-digit hour.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "6 nov 1994 8:49:37"}) {
    CAPTURE(text);
    CHECK(ParseCookieDate(text) == expected);
  }
  CHECK(ParseCookieDate("Thu, 01 Jan 2004 00:00:00 GMT") ==
        platform::Date::fromHTTPDateString("Thu, 01 Jan 2004 00:00:00 GMT"));
  // Each of these must be rejected: empty text, a day February lacks, hour 24, the year 1500, and
  // text missing the time or the month.
  for (const char* text : {"", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
                           "Sun, 06 Nov 1500 08:49:37 GMT", "06 Nov 1994", "Sun, 06 1994 08:49:37"}) {
    CAPTURE(text);
    CHECK_FALSE(ParseCookieDate(text));
  }
}

// A loopback server that sets cookies on "/set" and answers every other path with the Cookie
// header it received, and a session that keeps its cookies in the store.
struct CookieServer {
  explicit CookieServer(platform::testing::LoopbackServer& loopback,
                        std::optional<std::string> caFile = std::nullopt)
      : server(loopback) {
    // Each set_header call adds another Set-Cookie field, so one response sets four cookies.
    // "/set" is registered before the catch-all pattern, which would also match it.
    server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "host=1");
      res.set_header("Set-Cookie", "scoped=2; Path=/private");
      // A loopback host may not set this domain, so this cookie is refused.
      res.set_header("Set-Cookie", "foreign=3; Domain=example.com");
      // Stored even over plain http, but sent only over https.
      res.set_header("Set-Cookie", "secure=4; Secure");
      res.set_content("ok", "text/plain");
    });
    server.server().Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();
    platform::URLSessionConfiguration configuration;
    // The session reads and writes its cookies through this shared store.
    configuration.HTTPCookieStorage = store;
    configuration.additionalCAFile = std::move(caFile);
    session = platform::URLSession::sessionWithConfiguration(configuration, delegate);
  }
  ~CookieServer() { session->invalidateAndCancel(); }

  std::string cookiesSentTo(const std::string& path, const std::string& host = "127.0.0.1") {
    // The delegate's body grows across all tasks, so its size before this request marks where this
    // reply starts.
    auto before = delegate->body().size();
    auto task = session->dataTaskWithRequest(platform::URLRequest(server.url(path, host)));
    task->resume();
    // Waits until the count of completed tasks reaches this request's number.
    REQUIRE(delegate->waitForCompletions(++completions));
    REQUIRE_FALSE(delegate->error());
    return delegate->body().substr(before);
  }

  platform::testing::LoopbackServer& server;
  std::shared_ptr<KRVx_QXBSessionCookieStorage> store =
      std::make_shared<KRVx_QXBSessionCookieStorage>();
  std::shared_ptr<platform::testing::RecordingDelegate> delegate =
      std::make_shared<platform::testing::RecordingDelegate>();
  std::shared_ptr<platform::URLSession> session;
  int completions = 0;
};

TEST_CASE("cookies a loopback server sets come back only where the rules allow") {
  SUBCASE("plain http: no foreign domain, paths by prefix, no secure cookie") {
    platform::testing::LoopbackServer loopback;
    CookieServer server(loopback);
    // "/set" is the first request and carries no cookie, so the reply is only its "ok" body.
    CHECK(server.cookiesSentTo("/set") == "ok");
    // Three of the four were stored: "foreign" was refused, and "secure" was kept even though it
    // cannot be sent over http.
    CHECK(Names(server.store->cookies()) == std::vector<std::string>{"host", "scoped", "secure"});
    CHECK(server.cookiesSentTo("/other") == "host=1");
    // Both come back in stored order; "scoped" is included because "/private/page" starts with
    // "/private".
    CHECK(server.cookiesSentTo("/private/page") == "host=1; scoped=2");
    CHECK(server.cookiesSentTo("/other", "localhost") == "host=1");
  }
  SUBCASE("https with the test's CA: the secure cookie goes along") {
    platform::testing::ScratchRoot root;
    platform::testing::TestCertificates certificates(root);
    // The certificate covers both the address and localhost.
    platform::testing::LoopbackServer loopback(
        certificates.issue("server", {"IP:127.0.0.1", "localhost"}));
    // The session trusts the test's CA through the extra CA file.
    CookieServer server(loopback, certificates.caPath());
    CHECK(server.cookiesSentTo("/set") == "ok");
    // Over https the secure cookie joins the host cookie, while "scoped" still stays out of
    // "/other".
    CHECK(server.cookiesSentTo("/other") == "host=1; secure=4");
  }
}

}  // namespace

namespace {

TEST_CASE("fetchers given no store share the process-wide one") {
  auto shared = KRVx_QXBSessionFetcher::staticCookieStorage();
  // The shared store must be this class, because the case clears it at the end through the same
  // cast.
  REQUIRE(std::dynamic_pointer_cast<KRVx_QXBSessionCookieStorage>(shared));
  CHECK(KRVx_QXBSessionFetcher::staticCookieStorage() == shared);

  platform::testing::LoopbackServer loopback;
  loopback.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "process=wide");
    // Refused for a loopback host, so only "process=wide" comes back.
    res.set_header("Set-Cookie", "other=no; Domain=example.com");
  });
  loopback.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  loopback.start();
  // Each call builds a new fetcher with no store of its own; the check on its store shows it
  // picked up the shared one.
  auto fetch = [&](const char* path) {
    auto fetcher = KRVx_QXBSessionFetcher::fetcherWithURL(loopback.url(path));
    fetcher->setAllowLocalhostRequest(true);
    fetcher_testing::FetchResult result;
    fetcher->beginFetchWithCompletionHandler(result.handler());
    REQUIRE(result.wait());
    REQUIRE_FALSE(result.error);
    CHECK(fetcher->cookieStorage() == shared);
    return result.text();
  };
  fetch("/set");
  // The second fetcher sends the cookie the first one received.
  CHECK(fetch("/echo") == "process=wide");
  // Other tests in this process use the same store.
  std::dynamic_pointer_cast<KRVx_QXBSessionCookieStorage>(shared)->removeAllCookies();
}

}  // namespace
