#pragma once

#include <memory>

#include "platform/foundation/user_defaults.h"

// The defaults store the services use: the application's standard suite. It holds the client's
// identifiers and cookies, so its one file is private to the user (0600 in a 0700 directory) and
// every write replaces it atomically.
class KRVUserDefaults {
 public:
  static std::shared_ptr<platform::UserDefaults> sharedUserDefaults();
};
