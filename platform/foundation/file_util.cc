/*
 * Implements link-safe reading and directory walks on POSIX descriptors. Each open either refuses
 * links with O_NOFOLLOW or checks with fstat what was actually opened, so the type test applies to
 * the file that is then read. Listings come sorted from ListNames, and entries are opened or
 * checked relative to the directory's descriptor. readRegularFile reports an errno code; the
 * walkers report failure only as false or an empty list.
 */
#include "platform/foundation/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The error's code is the errno value itself, so callers compare it with EPERM, EFBIG and the
// like.
Error FileError(int code, const std::string& what) {
  return Error::withDescription(FileUtil::kErrorDomain, code, what + ": " + std::strerror(code));
}

// Names in a directory, without "." and "..", sorted so that walks are repeatable.
std::optional<std::vector<std::string>> ListNames(int dirFd) {
  // fdopendir takes ownership of its descriptor and closedir closes it, so a duplicate is listed
  // and the caller's dirFd stays open for openat and fstatat.
  int listFd = dup(dirFd);
  if (listFd < 0) return std::nullopt;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::optional<Data> FileUtil::readRegularFile(const std::string& path, std::optional<Error>* error,
                                              size_t maxBytes, bool followLinks) {
  auto fail = [&](int code, int fd) -> std::optional<Data> {
    if (fd >= 0) ::close(fd);
    if (error) *error = FileError(code, "Cannot read " + path);
    return std::nullopt;
  };
  // O_NONBLOCK keeps a planted FIFO from blocking the open; it is cleared for regular files.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  int fd = open(path.c_str(), flags);
  // With links refused, opening a link fails with ELOOP; that is reported as EPERM, the same code
  // as any other non-regular file.
  if (fd < 0) return fail(errno == ELOOP && !followLinks ? EPERM : errno, -1);
  struct stat info;
  if (fstat(fd, &info) != 0) return fail(errno, fd);
  if (!S_ISREG(info.st_mode)) return fail(EPERM, fd);
  // Example: a 10-byte file with maxBytes 9 fails here with EFBIG; with maxBytes 10 it is read.
  if (static_cast<uint64_t>(info.st_size) > maxBytes) return fail(EFBIG, fd);
  // Clearing the status flags drops O_NONBLOCK, so the reads below block normally.
  fcntl(fd, F_SETFL, 0);
  MutableData bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t chunk[65536];
  while (true) {
    ssize_t count = ::read(fd, chunk, sizeof(chunk));
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(errno, fd);
    }
    if (count == 0) break;
    // The file may grow while it is read; the cap still holds.
    if (bytes.size() + static_cast<size_t>(count) > maxBytes) return fail(EFBIG, fd);
    bytes.append(chunk, static_cast<size_t>(count));
  }
  ::close(fd);
  return bytes.take();
}

bool FileUtil::forEachRegularFile(const std::string& directory, const RegularFileVisitor& visit) {
  int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  std::optional<std::vector<std::string>> names = ListNames(dirFd);
  if (!names) {
    ::close(dirFd);
    return false;
  }
  for (const std::string& name : *names) {
    // A link fails here with ELOOP and is skipped; a FIFO opens at once because of O_NONBLOCK and
    // is then skipped by the type check.
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;  // A link (ELOOP), a vanished or unreadable entry.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      fcntl(fd, F_SETFL, 0);
      visit(name, fd, info);
    }
    ::close(fd);
  }
  ::close(dirFd);
  return true;
}

std::vector<std::string> FileUtil::subdirectories(const std::string& directory) {
  std::vector<std::string> result;
  int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return result;
  if (std::optional<std::vector<std::string>> names = ListNames(dirFd)) {
    for (const std::string& name : *names) {
      struct stat info;
      // AT_SYMLINK_NOFOLLOW makes a link to a directory report itself as a link, so it is left
      // out.
      if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
        result.push_back(name);
      }
    }
  }
  ::close(dirFd);
  return result;
}

bool FileUtil::exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool FileUtil::removeFile(const std::string& path) {
  // errno is read only when unlink fails; ENOENT counts as success, so removing an already removed
  // path answers true.
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
