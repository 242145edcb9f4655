#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

namespace platform {

// An open file with its path; closes the descriptor when destroyed. The file itself stays.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor now; false when close reported an error (written data may be lost).
  bool close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The directories the SDK keeps its files in. All of them sit under one root that the host (or a
// test) chooses; without one they follow the XDG base directories of the user, each with the
// SDK's own subfolder. Every directory the SDK makes is private to the user (0700), because the
// files in them hold tokens, cookies and server-sent keys.
class Directories {
 public:
  enum class Kind {
    ApplicationSupport,  // root/"Application Support", else $XDG_DATA_HOME/krv
    Caches,              // root/"Caches", else $XDG_CACHE_HOME/krv
    Documents,           // root/"Documents", else $XDG_DATA_HOME/krv/Documents
    Preferences,         // root/"Preferences", else $XDG_CONFIG_HOME/krv (user defaults)
    Temporary,           // root/"tmp", else $XDG_CACHE_HOME/krv/tmp (never the shared /tmp)
  };

  // Domain of the errors of this class; codes are errno values.
  static constexpr const char kErrorDomain[] = "platform.Directories";

  // Puts every directory under path (made absolute). An empty path goes back to the XDG
  // directories. Takes effect for the next look-up; files already open stay where they are.
  static void setRoot(const std::string& path);
  // The chosen root, or the empty text when the XDG directories are used.
  static std::string root();

  // The directory of that kind, created (0700, intermediate directories included) when missing;
  // nullopt with an error when it cannot be made or is not a private directory of this user.
  static std::optional<std::string> directory(Kind kind, std::optional<Error>* error = nullptr);

  // A subdirectory of the directory of that kind, made with its intermediate directories (0700).
  // A null name means the main bundle's identifier; an empty name gives the directory itself.
  // The name is a relative path whose components may not be empty, "." or "..". As the services
  // expect, the path is returned even when making it failed; the failure goes to error. Only a
  // missing base directory or a refused name gives nullopt.
  static std::optional<std::string> createDirectoryInDirectory(
      Kind kind, const char* name, std::optional<Error>* error = nullptr);

  // directory + "/" + name, for a name that stays inside the directory: nullopt for an empty
  // name, ".", "..", or a name with "/" or a zero byte.
  static std::optional<std::string> childPath(std::string_view directory, std::string_view name);
  // Whether name is one component that childPath accepts.
  static bool isConfinedName(std::string_view name);

  // Restricts the file to its owner: mode 0600, and its directory 0700 (tightened when it is
  // ours and looser). Answers whether the file ends up 0600 in a directory that is 0700. Safe on
  // a file that live SQLite connections of this process hold: it never opens the contents.
  static bool protectFile(const std::string& path);
  // Brings a regular file (never a link) to mode 0600 without opening its contents, so that no
  // lock this process holds on it is released. Answers whether the file is so afterwards.
  static bool restrictFileToOwner(const std::string& path);

  // Makes directory (and its missing parents) with mode 0700. An existing directory is kept;
  // when tighten is set it must belong to this user and is brought to 0700.
  static std::optional<Error> makePrivateDirectory(const std::string& path, bool tighten);

  // A new file with a unique, unpredictable name in the private temporary directory, created
  // exclusively with mode 0600 and open for reading and writing. The prefix must be a confined
  // name. The caller removes the file when done.
  static std::optional<OpenFile> createTemporaryFile(std::string_view prefix,
                                                     std::optional<Error>* error = nullptr);

  // Free bytes for this user on the file system holding path; an empty path means the documents
  // directory. 0 on failure.
  static uint64_t freeSpaceInBytes(const std::string& path = {});

  // Removes every item directly inside directory (subdirectories with their contents). Every
  // removal is attempted; true only when all succeeded. False when the directory cannot be
  // listed; an empty directory gives true. Symbolic links are removed, never followed.
  static bool deleteDirectoryContents(const std::string& directory);

  // The XDG base of that kind (without the SDK's subfolder), for tests and diagnostics.
  static std::optional<std::string> xdgBase(Kind kind);
};

}  // namespace platform
