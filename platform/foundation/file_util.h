#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"

namespace platform {

// Reading files and walking directories without following links. Whatever hands files on (to
// the network, to a parser) goes through here, so that a symbolic link planted in one of our
// directories can never send some other file of the machine along.
class FileUtil {
 public:
  static constexpr const char kErrorDomain[] = "platform.FileUtil";
  // The default cap of readRegularFile: larger files are refused rather than read into memory.
  static constexpr size_t kDefaultMaxReadBytes = 64u * 1024 * 1024;

  // The bytes of a regular file, opened with O_NOFOLLOW. Fails (error code an errno value) for
  // a missing file, a link, anything but a regular file, and a file larger than maxBytes (EFBIG).
  // followLinks is only for read-only resources the application ships (bundles).
  static std::optional<Data> readRegularFile(const std::string& path,
                                             std::optional<Error>* error = nullptr,
                                             size_t maxBytes = kDefaultMaxReadBytes,
                                             bool followLinks = false);

  // Calls visit for each regular file directly inside directory, in name order, with the file
  // open for reading (O_NOFOLLOW, checked to be a regular file after opening) and its status.
  // Links, directories, devices and sockets are skipped. The descriptor is closed after visit
  // returns. Answers false when the directory cannot be opened.
  using RegularFileVisitor =
      std::function<void(const std::string& name, int fd, const struct stat& info)>;
  static bool forEachRegularFile(const std::string& directory, const RegularFileVisitor& visit);

  // Names of the real subdirectories (not links to directories) directly inside directory, in
  // name order; empty when it cannot be opened.
  static std::vector<std::string> subdirectories(const std::string& directory);

  // Whether something (a link included) exists at path.
  static bool exists(const std::string& path);
  // Removes a file or a link (never what it points to); true when nothing is left at path.
  static bool removeFile(const std::string& path);
};

}  // namespace platform
