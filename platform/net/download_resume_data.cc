/*
 * Turns resume data into a JSON dictionary of url, file, offset and validator and back again.
 * Decoding rejects any field that is missing, mistyped, negative or unsafe. openPartialFile
 * reopens the named partial file in the temporary directory, cut to offset, for appending.
 */
#include "platform/net/download_resume_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/value.h"
#include "platform/net/url_request.h"

namespace platform {

Data DownloadResumeData::encoded() const {
  Value::Dictionary fields;
  fields.emplace("url", Value(url.absoluteString()));
  fields.emplace("file", Value(fileName));
  fields.emplace("offset", Value(offset));
  fields.emplace("validator", Value(validator));
  // If JSON encoding fails the result is an empty object, which decode rejects because its fields
  // are missing.
  return Data::fromString(Value(std::move(fields)).toJSON().value_or("{}"));
}

std::optional<DownloadResumeData> DownloadResumeData::decode(const Data& data) {
  auto value = Value::fromJSON(data);
  if (!value || !value->isDictionary()) return std::nullopt;
  const Value& url = (*value)["url"];
  const Value& file = (*value)["file"];
  const Value& offset = (*value)["offset"];
  const Value& validator = (*value)["validator"];
  if (!url.isString() || !file.isString() || !offset.isInt() || !validator.isString()) {
    return std::nullopt;
  }
  auto parsed = URL::fromString(url.stringValue());
  std::string name = file.stringValue();
  // The name must pass isConfinedName and begin with kFilePrefix and a dot, e.g. "download.x"
  // passes while "other.tmp" or "download" alone does not.
  if (!parsed || offset.intValue() < 0 || !Directories::isConfinedName(name) ||
      !name.starts_with(std::string(kFilePrefix) + ".") ||
      !HTTPHeaderFields::isSafeValue(validator.stringValue())) {
    return std::nullopt;
  }
  return DownloadResumeData{*parsed, name, offset.intValue(), validator.stringValue()};
}

std::optional<OpenFile> DownloadResumeData::openPartialFile() const {
  auto directory = Directories::directory(Directories::Kind::Temporary);
  if (!directory) return std::nullopt;
  auto path = Directories::childPath(*directory, fileName);
  if (!path) return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link as the final path component, and the fstat checks below
  // refuse anything but a regular file.
  int fd = ::open(path->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  OpenFile file(fd, *path);
  struct stat info {};
  // The file must belong to this user, have exactly one hard link and hold at least offset bytes.
  // ftruncate then drops anything past offset, and lseek puts writing exactly there.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
      info.st_nlink != 1 || info.st_size < offset || ::ftruncate(fd, offset) != 0 ||
      ::lseek(fd, offset, SEEK_SET) != offset) {
    return std::nullopt;
  }
  return file;
}

}  // namespace platform
