#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_url_response.h"
#include "platform/net/url_request.h"

namespace platform {
class UserDefaults;
}

// Keeps the usage-log server's pseudonymous identifier cookie in the user defaults shared by the
// maker's libraries and puts it on uploads. Inert until enable() is called, which this system
// never does: every upload goes out without the "QID" cookie.
class KRVx_YQPPseudonymousIDStore {
 public:
  static constexpr const char kPseudonymousIDKey[] = "com.orvane.common.pseudonymous";
  static constexpr const char kCookieName[] = "QID";

  // Switches every store on for the life of the process.
  static void enable();
  static bool isEnabled();
  static std::shared_ptr<KRVx_YQPPseudonymousIDStore> sharedInstance();

  // On the shared application group's user defaults.
  KRVx_YQPPseudonymousIDStore();
  explicit KRVx_YQPPseudonymousIDStore(std::shared_ptr<platform::UserDefaults> sharedStorage);

  std::optional<std::string> pseudonymousID() const;
  void setPseudonymousID(const std::optional<std::string>& identifier);
  // Sets the request's "Cookie" header to "QID=<identifier>" (replacing any).
  void updateRequestWithPseudonymousID(platform::URLRequest& request) const;
  // Stores the value of every "QID" cookie the response sets (the last one wins) and answers
  // the identifier now stored.
  std::optional<std::string> setPseudonymousIDFromResponse(
      const platform::HTTPURLResponse& response);

 private:
  std::shared_ptr<platform::UserDefaults> sharedStorage_;
};
