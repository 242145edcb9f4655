#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/url.h"

namespace platform {

// What a cancelled download needs to go on where it stopped: the URL, the partial file, how
// much of it is there and the validator (ETag or Last-Modified) that tells whether the server
// still has the same body. The file is named, never given as a path: it must be one of the
// session's own partial downloads in the private temporary directory, so resume data from
// elsewhere cannot make a session write to any other file.
struct DownloadResumeData {
  static constexpr const char kFilePrefix[] = "download";

  URL url;
  std::string fileName;
  int64_t offset = 0;
  std::string validator;

  Data encoded() const;
  static std::optional<DownloadResumeData> decode(const Data& data);

  // The partial file opened for appending at offset; nothing when it is not a regular file of
  // this user named as a partial download, or holds fewer bytes than offset.
  std::optional<OpenFile> openPartialFile() const;
};

}  // namespace platform
