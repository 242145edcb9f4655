#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bundle.h"

// The pieces of the fetchers' "User-Agent" values. All may be called on any thread.

// The text made safe as one product token: blanks and commas become "_"; white space (by the
// Unicode White_Space property, whatever the process locale), control characters, the HTTP
// separators ()<>@;:\"/[]?={} and ill-formed UTF-8 are removed. Letters outside ASCII, "." and
// "-" stay. Nothing gives the empty string.
std::string KRVx_QXBFetcherCleanedUserAgentString(std::optional<std::string_view> text);

// "<system>/<release> hw/sim" from uname, both cleaned; computed once per process.
std::string KRVx_QXBFetcherSystemVersionString();

// "<name>/<version>" of the bundle (the main bundle when null): the name is its
// "QXBUserAgentID" info value, else its identifier, else "proc_" and the process name; the
// version its "CFBundleShortVersionString", else "CFBundleVersion", left out when empty. Both
// cleaned; cached per bundle identifier for the life of the process.
std::string KRVx_QXBFetcherApplicationIdentifier(std::shared_ptr<platform::Bundle> bundle);

// The application identifier, a blank and the system part.
std::string KRVx_QXBFetcherStandardUserAgentString(std::shared_ptr<platform::Bundle> bundle);
