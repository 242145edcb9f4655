#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

namespace platform {

// Replaces a file's content all at once: readers see either the old bytes or the new ones, and a
// failure at any step (a short write, a full disk, a file-size limit, a failed fsync or rename)
// leaves the old file as it was. Files that hold settings, tokens or pending events are written
// only this way.
class AtomicFile {
 public:
  static constexpr const char kErrorDomain[] = "platform.AtomicFile";

  // Writes bytes to a new temporary file in the target's directory (created exclusively with the
  // given mode), syncs it, renames it over path and syncs the directory. On failure the
  // temporary file is removed and the error (its code an errno value) returned.
  static std::optional<Error> write(const std::string& path, const Data& bytes, mode_t mode = 0600);
};

}  // namespace platform
