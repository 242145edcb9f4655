/*
 * Keeps cookies in memory behind one recursive mutex and answers a URL session's cookie calls.
 * Incoming cookies pass the accept policy in the URL overload of setCookies, then
 * internalSetCookie replaces any stored cookie with the same identity. Outgoing requests go
 * through cookiesForURL, which first prunes expired cookies and then filters the rest with
 * CookieMatchesRequest. Public methods that call one another lock the same mutex again, which the
 * recursive mutex allows. internalSetCookie relies on its caller already holding the lock.
 */
#include "fetcher/session_cookie_storage.h"

#include <algorithm>

#include "platform/net/url_request.h"
#include "platform/net/url_request_policy.h"

namespace {

// Strips one leading dot so that a dotted cookie domain such as ".localhost" is judged as
// "localhost".
bool IsLocalHostName(std::string_view host) {
  if (host.starts_with('.')) host.remove_prefix(1);
  return platform::URLRequestPolicy::isLoopbackHost(std::string(host));
}

bool CookieMatchesRequest(const HTTPCookie& cookie, const std::string& host, bool isLocal,
                          const std::string& path, bool isHTTPS) {
  std::string domain = LowercasedASCII(cookie.domain);
  if (isLocal) {
    if (!IsLocalHostName(domain) && domain != "localhost.local") return false;
  } else {
    // Every domain counts as dotted: "example.com" and ".example.com" both reach example.com
    // and its subdomains, and never "badexample.com".
    if (!domain.starts_with('.')) domain.insert(domain.begin(), '.');
    if (!("." + host).ends_with(domain)) return false;
  }
  // This is a plain string prefix, not a path-segment match: "/docs" matches "/docs/x" and also
  // "/docsets", and "/" matches every path.
  if (cookie.path != "/" && !path.starts_with(cookie.path)) return false;
  return !cookie.isSecure || isHTTPS;
}

}  // namespace

KRVx_QXBSessionCookieStorage::Cookies KRVx_QXBSessionCookieStorage::cookies() {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void KRVx_QXBSessionCookieStorage::setCookie(std::optional<HTTPCookie> cookie) {
  std::lock_guard lock(mutex_);
  if (!cookie || policy_ == kKRVx_QXBHTTPCookieAcceptPolicyNever) return;
  internalSetCookie(*cookie);
}

void KRVx_QXBSessionCookieStorage::setCookies(const Cookies& cookies) {
  std::lock_guard lock(mutex_);
  // The lock is held here while removeExpiredCookies locks the recursive mutex a second time.
  // There is no policy check here, because internalSetCookie applies it to each cookie.
  removeExpiredCookies();
  for (const HTTPCookie& cookie : cookies) internalSetCookie(cookie);
}

void KRVx_QXBSessionCookieStorage::setCookies(const Cookies& cookies,
                                             const std::optional<platform::URL>& url,
                                             const std::optional<platform::URL>& mainDocumentURL) {
  std::lock_guard lock(mutex_);
  if (policy_ == kKRVx_QXBHTTPCookieAcceptPolicyNever) return;
  if (policy_ == kKRVx_QXBHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain) {
    // Without a main document, a main host or a request URL there is nothing to compare, so every
    // cookie is dropped. storeCookies and storeSetCookieHeaders pass no main document, so under
    // this policy they store nothing.
    if (!mainDocumentURL || mainDocumentURL->host().empty() || !url) return;
    // The main document's host or a subdomain of it; "evil-example.com" is not one of
    // "example.com".
    std::string mainHost = LowercasedASCII(mainDocumentURL->host());
    std::string host = LowercasedASCII(url->host());
    // Example: main host "example.com" accepts "example.com" and "api.example.com", which ends
    // with ".example.com", but not "evil-example.com".
    if (host != mainHost && !host.ends_with("." + mainHost)) return;
  }
  // This calls the locking overload while the lock is held, which the recursive mutex permits.
  setCookies(cookies);
}

void KRVx_QXBSessionCookieStorage::deleteCookie(const std::optional<HTTPCookie>& cookie) {
  if (!cookie) return;
  std::lock_guard lock(mutex_);
  // Identity ignores the value, so a cookie carrying another value still deletes the stored one.
  std::erase_if(cookies_, [&](const HTTPCookie& stored) { return stored.hasSameIdentity(*cookie); });
}

std::optional<KRVx_QXBSessionCookieStorage::Cookies> KRVx_QXBSessionCookieStorage::cookiesForURL(
    const platform::URL& url) {
  std::lock_guard lock(mutex_);
  // Expired cookies are pruned only on reads like this one; cookies() keeps returning them until
  // then.
  removeExpiredCookies();
  const std::string host = LowercasedASCII(url.host());
  if (host.empty()) return std::nullopt;
  // Computed once for the request host and reused for every stored cookie.
  const bool isLocal = platform::URLRequestPolicy::isLoopbackHost(host);
  const std::string& path = url.percentEncodedPath();
  const bool isHTTPS = url.scheme() == "https";
  Cookies matching;
  for (const HTTPCookie& cookie : cookies_) {
    if (CookieMatchesRequest(cookie, host, isLocal, path, isHTTPS)) matching.push_back(cookie);
  }
  // No match yields nothing rather than an empty list, so cookieHeaderForURL produces no Cookie
  // header.
  if (matching.empty()) return std::nullopt;
  return matching;
}

void KRVx_QXBSessionCookieStorage::storeCookies(const Cookies& cookies,
                                                const platform::URLSessionTask& task) {
  setCookies(cookies, task.currentRequest().url, std::nullopt);
}

void KRVx_QXBSessionCookieStorage::getCookiesForTask(
    const platform::URLSessionTask& task,
    const std::function<void(std::optional<Cookies>)>& completionHandler) {
  if (!completionHandler) return;
  auto url = task.currentRequest().url;
  // cookiesForURL has released the lock by the time it returns, so the handler runs unlocked and
  // may call back into the store.
  std::optional<Cookies> cookies = url ? cookiesForURL(*url) : std::nullopt;
  completionHandler(std::move(cookies));
}

std::optional<HTTPCookie> KRVx_QXBSessionCookieStorage::cookieMatchingCookie(
    const HTTPCookie& cookie) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(cookies_.begin(), cookies_.end(),
                            [&](const HTTPCookie& stored) { return stored.hasSameIdentity(cookie); });
  if (found == cookies_.end()) return std::nullopt;
  return *found;
}

void KRVx_QXBSessionCookieStorage::removeExpiredCookies() {
  std::lock_guard lock(mutex_);
  std::erase_if(cookies_, hasCookieExpired);
}

void KRVx_QXBSessionCookieStorage::removeAllCookies() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

uint64_t KRVx_QXBSessionCookieStorage::cookieAcceptPolicy() {
  std::lock_guard lock(mutex_);
  return policy_;
}

void KRVx_QXBSessionCookieStorage::setCookieAcceptPolicy(uint64_t policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

bool KRVx_QXBSessionCookieStorage::hasCookieExpired(const HTTPCookie& cookie) {
  // A negative interval means the date has passed. A cookie without a date is a session cookie and
  // is never reported expired.
  return cookie.expiresDate && cookie.expiresDate->timeIntervalSinceNow() < 0;
}

std::optional<std::string> KRVx_QXBSessionCookieStorage::cookieHeaderForURL(
    const platform::URL& url) {
  auto cookies = cookiesForURL(url);
  if (!cookies) return std::nullopt;
  return HTTPCookie::requestHeaderValue(*cookies);
}

void KRVx_QXBSessionCookieStorage::storeSetCookieHeaders(const std::vector<std::string>& values,
                                                         const platform::URL& url) {
  // As storeCookies for a task: the response's URL and no main document.
  setCookies(HTTPCookie::cookiesWithSetCookieHeaders(values, url), url, std::nullopt);
}

// The caller must hold mutex_, because this method does not lock.
void KRVx_QXBSessionCookieStorage::internalSetCookie(const HTTPCookie& cookie) {
  if (policy_ == kKRVx_QXBHTTPCookieAcceptPolicyNever) return;
  if (cookie.name.empty() || cookie.domain.empty() || cookie.path.empty()) return;
  // Removing the namesake first keeps one cookie per identity and moves a replaced cookie to the
  // end. It also means an already expired cookie deletes its namesake without being stored itself.
  std::erase_if(cookies_, [&](const HTTPCookie& stored) { return stored.hasSameIdentity(cookie); });
  if (!hasCookieExpired(cookie)) cookies_.push_back(cookie);
}
