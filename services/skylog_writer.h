#pragma once

#include <cstdint>
#include <string>

class KRVx_LogEvent;

// Appends length-prefixed usage-log events to one log file of its own. The file is created
// exclusively, mode 0600, never through a link.
class KRVx_YQPSkylogWriter {
 public:
  // Creates the parent directory (errors ignored) and the file; a failed open leaves fd() at -1
  // and openError() at its errno (EEXIST when a file of that name is already there).
  explicit KRVx_YQPSkylogWriter(const std::string& path);
  ~KRVx_YQPSkylogWriter();
  KRVx_YQPSkylogWriter(const KRVx_YQPSkylogWriter&) = delete;
  KRVx_YQPSkylogWriter& operator=(const KRVx_YQPSkylogWriter&) = delete;

  int fd() const { return fd_; }
  int openError() const { return openError_; }
  uint64_t numBytes() const { return numBytes_; }
  const std::string& path() const { return path_; }

  // One record: the varint of the serialised length, then the bytes, in a single write so that
  // a reader never finds half a record. A short write is undone (the file is cut back to its
  // previous length) and closes the writer; the answer is then false.
  bool writeLogEvent(const KRVx_LogEvent& event);
  void close();

 private:
  std::string path_;
  int fd_ = -1;
  int openError_ = 0;
  uint64_t numBytes_ = 0;
};

// Creates the directory and its missing parents (0700), ignoring errors.
void EnsureDirectory(const std::string& path);
