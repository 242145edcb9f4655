#include "services/skylog_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/directories.h"
#include "proto/messages/clientanalytics.pb.h"

void EnsureDirectory(const std::string& path) {
  platform::Directories::makePrivateDirectory(path, false);
}

KRVx_YQPSkylogWriter::KRVx_YQPSkylogWriter(const std::string& path) : path_(path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) EnsureDirectory(path.substr(0, slash));
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) openError_ = errno;
}

KRVx_YQPSkylogWriter::~KRVx_YQPSkylogWriter() { close(); }

void KRVx_YQPSkylogWriter::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool KRVx_YQPSkylogWriter::writeLogEvent(const KRVx_LogEvent& event) {
  if (fd_ < 0) return false;
  const platform::Data bytes = event.data();
  std::string record;
  uint32_t length = static_cast<uint32_t>(bytes.size());
  while (length >= 0x80) {
    record.push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  record.push_back(static_cast<char>(length));
  record.append(bytes.stringView());

  ssize_t written;
  do {
    written = ::write(fd_, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(record.size())) {
    numBytes_ += record.size();
    return true;
  }
  // Half a record would make the whole file unreadable to the server, which then refuses (and
  // we delete) every event in it: take the partial record out again and stop using the file.
  if (written > 0 && ::ftruncate(fd_, static_cast<off_t>(numBytes_)) != 0) {
    // Nothing more can be done; the writer is closed either way.
  }
  close();
  return false;
}
