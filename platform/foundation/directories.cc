/*
 * Finds the SDK's storage directories, either under a root set with setRoot or, when none is set,
 * in a folder of the SDK's own under the user's XDG base directories. Each is created as a
 * directory of this user with mode 0700. Names from callers must be single path components before
 * they are joined. Removal walks trees through descriptors relative to an open parent and never
 * follows links, and files are restricted to mode 0600 through an O_PATH descriptor so that POSIX
 * locks survive.
 */
#include "platform/foundation/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/foundation/bundle.h"

namespace platform {
namespace {

// The folder the SDK keeps under each XDG base directory.
constexpr const char kSDKFolder[] = "krv";

// The root lives in function-local statics built on first use, and it is read and written only
// under this mutex; an empty root means the XDG bases are used.
std::mutex& RootMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& RootSlot() {
  static std::string root;
  return root;
}

// Builds an error in the Directories domain whose description ends with the system's text for
// code.
Error ErrnoError(int code, const std::string& what) {
  return Error::withDescription(Directories::kErrorDomain, code, what + ": " + std::strerror(code));
}

// Callers may pass null to ignore the error.
void SetError(std::optional<Error>* out, Error error) {
  if (out) *out = std::move(error);
}

// HOME counts only when it is absolute, otherwise the password entry of the effective user does;
// empty when neither gives an absolute path, which directory() turns into an error.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// An XDG variable counts only when it holds an absolute path, as the XDG rules say.
std::string XdgOrHome(const char* variable, const char* homeRelative) {
  // With the variable unset or relative and HOME=/home/u, a cache base becomes /home/u/.cache.
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  std::string home = HomeDirectory();
  if (home.empty()) return {};
  return home + "/" + homeRelative;
}

// A relative path is joined to the working directory, so "data" run from /srv becomes /srv/data;
// if getcwd fails, the path comes back still relative.
std::string MakeAbsolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return path;
  return std::string(buffer.data()) + "/" + path;
}

// Removes name inside the open directory dirFd, a whole tree when it is a directory. Links are
// removed, never followed.
bool RemoveAt(int dirFd, const char* name) {
  struct stat info;
  // A name that is already gone counts as removed; AT_SYMLINK_NOFOLLOW examines a link itself, not
  // its target.
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
  // O_NOFOLLOW makes the open fail if the name was replaced by a link after fstatat.
  int childFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (childFd < 0) return false;
  DIR* dir = fdopendir(childFd);
  if (!dir) {
    ::close(childFd);
    return false;
  }
  bool ok = true;
  // All names are gathered before any is removed, so readdir never runs over a directory that is
  // changing.
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  // RemoveAt comes first in the && so that every child is tried even after one fails; the
  // directory itself is removed only if all of them went.
  for (const std::string& child : names) ok = RemoveAt(dirfd(dir), child.c_str()) && ok;
  closedir(dir);
  if (!ok) return false;
  return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

OpenFile::~OpenFile() { close(); }

OpenFile::OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // Leaves the source holding -1 so its destructor closes nothing.
  other.fd_ = -1;
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    // The self check keeps self-assignment from closing the descriptor it would keep.
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool OpenFile::close() {
  // Closing an already closed file counts as success, so close may be called more than once.
  if (fd_ < 0) return true;
  int result = ::close(fd_);
  fd_ = -1;
  // After EINTR the descriptor is gone on Linux; the data may or may not have reached the file.
  return result == 0;
}

// Trailing slashes are trimmed but a lone "/" is kept: "data//" run from /srv becomes /srv/data.
void Directories::setRoot(const std::string& path) {
  std::string absolute = MakeAbsolute(path);
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  std::lock_guard<std::mutex> lock(RootMutex());
  RootSlot() = absolute;
}

std::string Directories::root() {
  std::lock_guard<std::mutex> lock(RootMutex());
  return RootSlot();
}

// Application Support and Documents share the data base, Caches and Temporary the cache base, and
// Preferences the config base; returns nothing when no absolute base can be found.
std::optional<std::string> Directories::xdgBase(Kind kind) {
  std::string base;
  switch (kind) {
    case Kind::ApplicationSupport:
    case Kind::Documents:
      base = XdgOrHome("XDG_DATA_HOME", ".local/share");
      break;
    case Kind::Caches:
    case Kind::Temporary:
      base = XdgOrHome("XDG_CACHE_HOME", ".cache");
      break;
    case Kind::Preferences:
      base = XdgOrHome("XDG_CONFIG_HOME", ".config");
      break;
  }
  if (base.empty()) return std::nullopt;
  return base;
}

std::optional<std::string> Directories::directory(Kind kind, std::optional<Error>* error) {
  std::string rootPath = root();
  std::string path;
  std::string base;
  if (!rootPath.empty()) {
    base = rootPath;
    // Indexed by the Kind's integer value, so the names must stay in the enum's order.
    static constexpr const char* kNames[] = {"Application Support", "Caches", "Documents",
                                             "Preferences", "tmp"};
    path = rootPath + "/" + kNames[static_cast<int>(kind)];
  } else {
    std::optional<std::string> xdg = xdgBase(kind);
    if (!xdg) {
      SetError(error, Error::withDescription(kErrorDomain, ENOENT,
                                             "No home directory to keep the SDK's files in"));
      return std::nullopt;
    }
    // Under XDG, Application Support, Caches and Preferences are the SDK folder itself, while
    // Documents and Temporary are subfolders, such as $XDG_CACHE_HOME/krv/tmp for Temporary.
    base = *xdg + "/" + kSDKFolder;
    path = base;
    if (kind == Kind::Documents) path += "/Documents";
    if (kind == Kind::Temporary) path += "/tmp";
  }
  // The SDK's own folder under a shared XDG base is private as well.
  if (rootPath.empty() && path != base) {
    // makePrivateDirectory tightens only its last component, so an SDK folder that already exists
    // would otherwise keep its mode.
    if (std::optional<Error> failure = makePrivateDirectory(base, true)) {
      SetError(error, std::move(*failure));
      return std::nullopt;
    }
  }
  if (std::optional<Error> failure = makePrivateDirectory(path, true)) {
    SetError(error, std::move(*failure));
    return std::nullopt;
  }
  return path;
}

// Returns nothing on success. With tighten, the path must be a real directory of this user and is
// forced to mode 0700; without it, a link to a directory of any owner is accepted.
std::optional<Error> Directories::makePrivateDirectory(const std::string& path, bool tighten) {
  if (path.empty() || path[0] != '/') return ErrnoError(EINVAL, "Not an absolute path: " + path);
  // Make each missing component, so that intermediate directories are private too.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    // For "/a/b/c" the loop makes /a, /a/b and then /a/b/c. A doubled slash gives a prefix ending
    // in '/', which is skipped, and components that already exist keep their modes.
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && prefix.back() != '/') {
      if (mkdir(prefix.c_str(), 0700) == 0) {
        // The umask may have taken more than the group and other bits.
        chmod(prefix.c_str(), 0700);
      } else if (errno != EEXIST) {
        return ErrnoError(errno, "Cannot create directory " + prefix);
      }
    }
    if (slash == std::string::npos) break;
  }
  struct stat info;
  // lstat, so the checks below see a link itself rather than its target.
  if (lstat(path.c_str(), &info) != 0) return ErrnoError(errno, "Cannot inspect " + path);
  if (!tighten) {
    // stat follows links, so a link to a directory passes here.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return ErrnoError(ENOTDIR, "Not a directory: " + path);
    }
    return std::nullopt;
  }
  // A directory of the SDK must be a real directory of this user: a planted link or someone
  // else's directory would let another account read or replace our files.
  if (!S_ISDIR(info.st_mode)) return ErrnoError(ENOTDIR, "Not a private directory: " + path);
  if (info.st_uid != geteuid()) return ErrnoError(EPERM, "Directory of another user: " + path);
  // Any mode other than exactly 0700, including setuid, setgid or sticky bits, is reset.
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    return ErrnoError(errno, "Cannot make directory private: " + path);
  }
  return std::nullopt;
}

std::optional<std::string> Directories::createDirectoryInDirectory(Kind kind, const char* name,
                                                                   std::optional<Error>* error) {
  // A null name uses the main bundle's identifier, and an empty name returns the kind's directory
  // itself.
  std::optional<std::string> base = directory(kind, error);
  if (!base) return std::nullopt;
  std::string relative;
  if (name) {
    relative = name;
  } else {
    std::optional<std::string> identifier = Bundle::mainBundle()->bundleIdentifier();
    if (!identifier || identifier->empty()) {
      SetError(error,
               Error::withDescription(kErrorDomain, ENOENT, "The main bundle has no identifier"));
      return std::nullopt;
    }
    relative = *identifier;
  }
  if (relative.empty()) return base;
  std::string path = *base;
  size_t start = 0;
  // Each '/'-separated component must be confined, so ".." and the empty component in "a//b" are
  // refused and the path cannot leave the base; "a/b" gives base/a/b.
  while (true) {
    size_t end = relative.find('/', start);
    std::string_view component =
        std::string_view(relative).substr(start, end == std::string::npos ? end : end - start);
    if (!isConfinedName(component)) {
      SetError(error, Error::withDescription(kErrorDomain, EINVAL,
                                             "Refused directory name \"" + relative + "\""));
      return std::nullopt;
    }
    path += "/";
    path += component;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::optional<Error> failure = makePrivateDirectory(path, true);
  if (failure) SetError(error, std::move(*failure));
  return path;
}

// True only for one non-empty path component that is neither "." nor ".." and holds no slash or
// NUL.
bool Directories::isConfinedName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> Directories::childPath(std::string_view directory,
                                                  std::string_view name) {
  if (!isConfinedName(name)) return std::nullopt;
  std::string path(directory);
  // A slash is added only when one is missing; an empty directory yields "/name".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool Directories::restrictFileToOwner(const std::string& path) {
  // An O_PATH descriptor reads no data and holds no open file description of the contents:
  // closing it leaves alone the POSIX locks this process holds on the file. Closing any other
  // descriptor would release them all, including the locks of live SQLite connections of other
  // threads, which is how SQLite files get corrupted. O_NOFOLLOW keeps a planted link from
  // redirecting the mode change.
  int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // Only regular files pass; with O_NOFOLLOW a link is opened as itself and fails this test.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // The mode must be exactly 0600, so any other bit triggers the change.
  if (ok && (info.st_mode & 07777) != 0600) {
    // fchmod refuses O_PATH descriptors; the descriptor's own entry names the same file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    ok = chmod(self.c_str(), 0600) == 0;
  }
  ::close(fd);
  return ok;
}

bool Directories::protectFile(const std::string& path) {
  if (!restrictFileToOwner(path)) return false;
  size_t slash = path.rfind('/');
  // "/f" gives "/", "f" gives ".", and "/a/f" gives "/a".
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat dirInfo;
  if (stat(parent.c_str(), &dirInfo) != 0 || !S_ISDIR(dirInfo.st_mode)) return false;
  // A parent with no group or other bits is accepted whoever owns it; otherwise only a parent
  // owned by this user is tightened to 0700.
  if ((dirInfo.st_mode & 077) == 0) return true;
  if (dirInfo.st_uid != geteuid()) return false;
  return chmod(parent.c_str(), 0700) == 0;
}

std::optional<OpenFile> Directories::createTemporaryFile(std::string_view prefix,
                                                         std::optional<Error>* error) {
  // The prefix becomes part of the file name, so it must be a single component.
  if (!isConfinedName(prefix)) {
    SetError(error, Error::withDescription(kErrorDomain, EINVAL, "Refused temporary file prefix"));
    return std::nullopt;
  }
  std::optional<std::string> directoryPath = directory(Kind::Temporary, error);
  if (!directoryPath) return std::nullopt;
  std::string pattern = *directoryPath + "/" + std::string(prefix) + ".XXXXXX";
  // mkostemp rewrites the X's in place, so it needs a writable copy ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemp creates the file exclusively (O_EXCL) under a random name, mode 0600.
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, ErrnoError(errno, "Cannot create a temporary file in " + *directoryPath));
    return std::nullopt;
  }
  fchmod(fd, 0600);
  // The returned OpenFile owns the descriptor and records the name mkostemp chose.
  return OpenFile(fd, std::string(buffer.data()));
}

uint64_t Directories::freeSpaceInBytes(const std::string& path) {
  std::string target = path;
  // An empty path measures the Documents directory, creating it if needed; any failure gives 0.
  if (target.empty()) {
    std::optional<std::string> documents = directory(Kind::Documents);
    if (!documents) return 0;
    target = *documents;
  }
  struct statvfs info;
  if (statvfs(target.c_str(), &info) != 0) return 0;
  // Blocks free to unprivileged users times the fragment size, in bytes.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

// Removes every entry inside directory but keeps the directory itself; true only if every entry
// went. Unlike RemoveAt, opendir follows a link given as the directory.
bool Directories::deleteDirectoryContents(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  bool ok = true;
  for (const std::string& name : names) ok = RemoveAt(dirfd(dir), name.c_str()) && ok;
  closedir(dir);
  return ok;
}

}  // namespace platform
