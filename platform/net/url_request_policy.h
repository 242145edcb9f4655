#pragma once

#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "platform/net/url_request.h"

namespace platform {

// The rules every request of a session passes before any connection is made, whatever the
// caller configured: http and https only (file only for a task's own first request when the
// configuration allows it), plain http only to loopback hosts, and header fields that cannot
// split a header line.
struct URLRequestPolicy {
  // Whether the host is a loopback name or address: "localhost", 127.0.0.0/8 or ::1.
  static bool isLoopbackHost(const std::string& host);
  // The URL error code that refuses the request, or nothing when it may go out.
  static std::optional<int64_t> refusal(const URLRequest& request, bool allowFileURL);
  // Scheme, host and effective port, lower-cased: credentials never cross from one to another.
  static std::string origin(const URL& url);
  // "scheme://host/path": what log lines may show of a URL. User info, port, query and fragment
  // can carry tokens (signed URLs, upload locations) and are left out.
  static std::string loggableString(const URL& url);
};

}  // namespace platform
