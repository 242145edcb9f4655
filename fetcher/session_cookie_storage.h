#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fetcher/http_cookie.h"
#include "platform/foundation/url.h"
#include "platform/net/url_session_configuration.h"
#include "platform/net/url_session_task.h"

// Which cookies a store accepts.
enum : uint64_t {
  kKRVx_QXBHTTPCookieAcceptPolicyAlways = 0,
  kKRVx_QXBHTTPCookieAcceptPolicyNever = 1,
  // Only cookies for the main document's domain and its subdomains.
  kKRVx_QXBHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

// The in-memory cookie store of the fetchers' URL sessions: nothing is written to disk, and
// cookies live as long as the store. A session asks it for each request's cookies and hands it
// each response's Set-Cookie fields; owners may call any operation from any thread.
//
// Stored cookies have a non-empty name, domain and path and had not expired when stored; no two
// share name, domain and path. A request gets the cookies whose domain, with a leading dot,
// ends its dotted host, whose path is a prefix of its path, and, for secure cookies, only over
// https.
class KRVx_QXBSessionCookieStorage : public platform::URLSessionCookieStore {
 public:
  using Cookies = std::vector<HTTPCookie>;

  KRVx_QXBSessionCookieStorage() = default;

  // A copy of the stored cookies, oldest first.
  Cookies cookies();
  void setCookie(std::optional<HTTPCookie> cookie);
  // Drops expired cookies, then stores each in order.
  void setCookies(const Cookies& cookies);
  // Stores cookies received from url, as the accept policy allows.
  void setCookies(const Cookies& cookies, const std::optional<platform::URL>& url,
                  const std::optional<platform::URL>& mainDocumentURL);
  void deleteCookie(const std::optional<HTTPCookie>& cookie);
  // The cookies for a request to url in stored order, or nothing when none match.
  std::optional<Cookies> cookiesForURL(const platform::URL& url);
  // Cookies received by a task, stored for the URL of its current request.
  void storeCookies(const Cookies& cookies, const platform::URLSessionTask& task);
  // Calls the block at once, outside the lock, with the cookies of the task's current request.
  void getCookiesForTask(const platform::URLSessionTask& task,
                         const std::function<void(std::optional<Cookies>)>& completionHandler);
  // The stored cookie with the same name, domain and path.
  std::optional<HTTPCookie> cookieMatchingCookie(const HTTPCookie& cookie);
  void removeExpiredCookies();
  void removeAllCookies();

  uint64_t cookieAcceptPolicy();
  void setCookieAcceptPolicy(uint64_t policy);

  // Whether the cookie's expiry date has passed; session cookies never expire.
  static bool hasCookieExpired(const HTTPCookie& cookie);

  // platform::URLSessionCookieStore
  std::optional<std::string> cookieHeaderForURL(const platform::URL& url) override;
  void storeSetCookieHeaders(const std::vector<std::string>& values,
                             const platform::URL& url) override;

 private:
  void internalSetCookie(const HTTPCookie& cookie);

  std::recursive_mutex mutex_;
  Cookies cookies_;
  uint64_t policy_ = kKRVx_QXBHTTPCookieAcceptPolicyAlways;
};
