#pragma once

#include "platform/foundation/url.h"

namespace platform {

// Hands URLs to the desktop, which opens each with the application registered for its scheme.
// The desktop's tools (xdg-mime, xdg-open) are looked up on PATH and started without a shell;
// the URL, or the scheme handler name, is always one argument of its own. Any thread.
class URLOpener {
 public:
  // Whether an application is registered for the URL's scheme: "http" and "https" whenever the
  // opener exists, any other scheme when xdg-mime names a handler for it.
  static bool canOpenURL(const URL& url);
  // Starts the opener with the URL; false when it could not be started. The opener is reaped on
  // a queue of its own.
  static bool openURL(const URL& url);
};

}  // namespace platform
