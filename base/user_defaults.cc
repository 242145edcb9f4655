/*
 * Hands out the platform's standard defaults store; nothing is configured here.
 */
#include "base/user_defaults.h"

std::shared_ptr<platform::UserDefaults> KRVUserDefaults::sharedUserDefaults() {
  return platform::UserDefaults::standard();
}
