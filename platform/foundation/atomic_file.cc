/*
 * Replaces a file by writing the new content to a fresh temporary file beside it and renaming that
 * over the target, so the target changes in one step or not at all. write splits the path into
 * directory and name and creates the temporary with mkostemp. It sets the mode, writes everything
 * through WriteAll, syncs and closes the temporary, renames it, then syncs the directory. Any
 * failure before the rename closes and removes the temporary, and FileError turns the errno into
 * an Error.
 */
#include "platform/foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The message ends with strerror of code, so code must be an errno value.
Error FileError(int code, const std::string& what, const std::string& path) {
  return Error::withDescription(AtomicFile::kErrorDomain, code,
                                what + " " + path + ": " + std::strerror(code));
}

// Writes every byte or fails; a write that stops early (no space, a size limit) is a failure.
int WriteAll(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // With bytes still left, a write of zero would loop forever, so it counts as an I/O error.
    if (written == 0) return EIO;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

std::optional<Error> AtomicFile::write(const std::string& path, const Data& bytes, mode_t mode) {
  size_t slash = path.rfind('/');
  // For "/x" the slash is at 0 and the directory is "/" rather than empty; for "a/b" it is "a";
  // with no slash it is ".".
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in "/" leaves the name empty and is refused before anything is created.
  if (name.empty() || name == "." || name == "..") {
    return FileError(EINVAL, "Not a file path:", path);
  }
  // The temporary sits beside the target so that the rename stays on one file system.
  std::string pattern = directory + "/." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemp rewrites the XXXXXX in place and creates the file exclusively, hence the writable,
  // zero-terminated copy of the pattern.
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return FileError(errno, "Cannot create a temporary file for", path);
  std::string temporary(buffer.data());

  auto fail = [&](int code, const char* what) {
    if (fd >= 0) ::close(fd);
    unlink(temporary.c_str());
    return FileError(code, what, path);
  };

  if (fchmod(fd, mode) != 0) return fail(errno, "Cannot set the mode of");
  if (int code = WriteAll(fd, bytes.bytes(), bytes.size())) return fail(code, "Cannot write");
  if (fsync(fd) != 0) return fail(errno, "Cannot sync");
  int closed = ::close(fd);
  // fd is cleared before the result is checked, so fail does not close it again.
  fd = -1;
  if (closed != 0) return fail(errno, "Cannot close");
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno, "Cannot replace");

  // The rename is durable only once the directory itself reaches the disk.
  int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return FileError(errno, "Cannot open the directory of", path);
  int synced = fsync(dirFd);
  int syncError = errno;
  ::close(dirFd);
  // EINVAL from fsync on a directory is not counted as a failure; the rename has already happened
  // here, so no temporary is removed on these late errors.
  if (synced != 0 && syncError != EINVAL) {
    return FileError(syncError, "Cannot sync the directory of", path);
  }
  return std::nullopt;
}

}  // namespace platform
