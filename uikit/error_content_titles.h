#pragma once

#include <string>

#include "platform/foundation/error.h"

// The title an error row shows for an error: the no-network title when a URL load failed for
// want of a connection (not connected, or the connection lost), the server title for any other
// URL loading failure, and the kit's default error title for errors of every other domain.
std::string KRVx_ZOVErrorContentTitleForError(const platform::Error& error);
