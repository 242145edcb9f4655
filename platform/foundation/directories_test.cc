/*
 * Exercises Directories against a private scratch directory that ScratchRoot makes with mkdtemp
 * and installs as the root, then empties, removes and unsets when the test case ends. Each case
 * calls the public static methods and checks the result with lstat-based helpers, so modes are
 * read from the entry itself and never through a link. The XDG case clears the root and steers
 * HOME and the XDG variables through ScopedEnv, which restores them when it goes out of scope.
 * doctest re-runs a test case from its top for each subcase, so each subcase starts from the state
 * its case's opening lines build.
 */
#include "platform/foundation/directories.h"

#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"

namespace platform {
namespace {

using testing::FileCount;
using testing::ModeOf;
using testing::ReadTextFile;
using testing::ScratchRoot;
using testing::WriteTextFile;
using Kind = Directories::Kind;

// The first test compares the number of distinct paths with the size of this array, so two kinds
// that resolve to one directory fail it.
constexpr Kind kAllKinds[] = {Kind::ApplicationSupport, Kind::Caches, Kind::Documents,
                              Kind::Preferences, Kind::Temporary};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is read before anything changes; a null value unsets the variable, which lets a
  // case tell a missing variable from an empty one.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the old value, or unsets a variable that was absent. Objects in one scope are
  // destroyed in reverse order, so changes to the same name unwind correctly.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  // Empty means the variable was absent, which differs from a variable set to the empty text.
  std::optional<std::string> old_;
};

}  // namespace

TEST_CASE("directories sit under the chosen root and are private") {
  ScratchRoot root;
  std::set<std::string> seen;
  for (Kind kind : kAllKinds) {
    std::optional<Error> error;
    std::optional<std::string> path = Directories::directory(kind, &error);
    REQUIRE(path);
    CHECK_FALSE(error);
    // The trailing "/" keeps a sibling such as the root path followed by "x" from passing.
    CHECK(path->starts_with(root.path() + "/"));
    // ModeOf keeps all of 07777, so this also fails on setuid, setgid or sticky bits.
    CHECK(ModeOf(*path) == 0700);
    seen.insert(*path);
  }
  CHECK(seen.size() == std::size(kAllKinds));

  SUBCASE("a loose existing directory is tightened") {
    std::string caches = *Directories::directory(Kind::Caches);
    // A second look-up has to bring the existing directory back to 0700, so tightening happens on
    // every call, not only on creation.
    chmod(caches.c_str(), 0755);
    REQUIRE(Directories::directory(Kind::Caches));
    CHECK(ModeOf(caches) == 0700);
  }
  SUBCASE("a planted link in place of a directory is refused") {
    std::string documents = root / "Documents";
    std::string elsewhere = root / "elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    // The contents go first because rmdir removes only an empty directory.
    Directories::deleteDirectoryContents(documents);
    rmdir(documents.c_str());
    // The link points at a 0755 directory; following it would hand out a directory that is not
    // private.
    REQUIRE(symlink(elsewhere.c_str(), documents.c_str()) == 0);
    std::optional<Error> error;
    CHECK_FALSE(Directories::directory(Kind::Documents, &error));
    REQUIRE(error);
    CHECK(error->domain == Directories::kErrorDomain);
  }
}

TEST_CASE("directories follow the XDG variables with home fallbacks") {
  ScratchRoot scratch;
  // The empty root switches to the XDG rules; HOME points into the scratch directory so the
  // fallbacks are made inside it and removed with it.
  Directories::setRoot("");
  std::string data = scratch / "data", cache = scratch / "cache", config = scratch / "config";
  std::string home = scratch / "home";
  ScopedEnv homeEnv("HOME", home.c_str());

  SUBCASE("from the variables") {
    ScopedEnv dataEnv("XDG_DATA_HOME", data.c_str());
    ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
    // An optional that is nullopt compares unequal to any string, so a failed look-up fails these
    // checks too.
    CHECK(Directories::directory(Kind::ApplicationSupport) == data + "/krv");
    CHECK(Directories::directory(Kind::Documents) == data + "/krv/Documents");
    CHECK(Directories::directory(Kind::Caches) == cache + "/krv");
    CHECK(Directories::directory(Kind::Temporary) == cache + "/krv/tmp");
    CHECK(Directories::directory(Kind::Preferences) == config + "/krv");
    CHECK(ModeOf(data + "/krv") == 0700);
    CHECK(ModeOf(cache + "/krv/tmp") == 0700);
  }
  SUBCASE("relative or missing variables fall back to the home directory") {
    // Three unusable forms: a relative path, an unset variable and the empty text.
    ScopedEnv dataEnv("XDG_DATA_HOME", "relative/data");
    ScopedEnv cacheEnv("XDG_CACHE_HOME", nullptr);
    ScopedEnv configEnv("XDG_CONFIG_HOME", "");
    CHECK(Directories::directory(Kind::ApplicationSupport) == home + "/.local/share/krv");
    CHECK(Directories::directory(Kind::Caches) == home + "/.cache/krv");
    CHECK(Directories::directory(Kind::Preferences) == home + "/.config/krv");
  }
}

TEST_CASE("names joined to a directory stay inside it") {
  struct Case {
    const char* name;
    bool accepted;
  };
  // "..hidden" is accepted because only the exact names "." and ".." are refused; "x/" is refused
  // for its slash.
  const Case cases[] = {{"file.txt", true}, {"..hidden", true}, {"", false},
                        {".", false},       {"..", false},      {"a/b", false},
                        {"/etc", false},    {"../x", false},    {"x/", false}};
  for (const Case& entry : cases) {
    CAPTURE(std::string(entry.name));
    std::optional<std::string> path = Directories::childPath("/base", entry.name);
    CHECK(path.has_value() == entry.accepted);
    if (path) CHECK(*path == std::string("/base/") + entry.name);
  }
  // The explicit length keeps the zero byte; built from a plain C string the name would end before
  // it and be accepted as "a".
  CHECK_FALSE(Directories::childPath("/base", std::string_view("a\0b", 3)));
}

TEST_CASE("create directory in directory") {
  ScratchRoot root;
  std::string support = *Directories::directory(Kind::ApplicationSupport);

  SUBCASE("nested names are made private with their parents") {
    std::optional<std::string> path =
        Directories::createDirectoryInDirectory(Kind::ApplicationSupport, "com.example/Maps");
    REQUIRE(path);
    CHECK(*path == support + "/com.example/Maps");
    // The intermediate component gets 0700 as well, not only the last one.
    CHECK(ModeOf(support + "/com.example") == 0700);
    CHECK(ModeOf(*path) == 0700);
  }
  SUBCASE("an empty name answers the directory itself") {
    CHECK(Directories::createDirectoryInDirectory(Kind::ApplicationSupport, "") == support);
  }
  SUBCASE("a null name means the main bundle identifier") {
    std::string bundle = root / "App";
    mkdir(bundle.c_str(), 0700);
    WriteTextFile(bundle + "/Info.json", R"({"identifier": "com.example.App"})");
    // CHECK rather than REQUIRE follows, so the reset below runs even when the comparison fails.
    Bundle::setMainBundlePath(bundle);
    CHECK(Directories::createDirectoryInDirectory(Kind::Caches, nullptr) ==
          root / "Caches/com.example.App");
    Bundle::setMainBundlePath("");
  }
  SUBCASE("escaping names are refused with an error") {
    // "a//b" is refused for its empty component, "a/../../b" for its ".." components.
    for (const char* name : {"..", "../outside", "a/../../b", "/abs", "a//b"}) {
      CAPTURE(std::string(name));
      std::optional<Error> error;
      CHECK_FALSE(Directories::createDirectoryInDirectory(Kind::Caches, name, &error));
      CHECK(error);
    }
    // ModeOf answers 0 when lstat fails, so this proves nothing named "outside" was made beside
    // the root.
    CHECK_FALSE(testing::ModeOf(root / "outside"));
  }
  SUBCASE("a failed creation still answers the path and reports the error") {
    // A regular file where a directory is needed makes the creation fail.
    WriteTextFile(support + "/blocker", "file");
    std::optional<Error> error;
    std::optional<std::string> path =
        Directories::createDirectoryInDirectory(Kind::ApplicationSupport, "blocker/inner", &error);
    CHECK(path == support + "/blocker/inner");
    CHECK(error);
  }
}

TEST_CASE("protect file makes the file 0600 in a 0700 directory") {
  ScratchRoot root;
  std::string folder = root / "shared";
  mkdir(folder.c_str(), 0755);
  // mkdir's mode is reduced by the umask, so chmod sets the loose mode exactly.
  chmod(folder.c_str(), 0755);
  std::string file = folder + "/token";
  WriteTextFile(file, "secret");
  chmod(file.c_str(), 0644);

  CHECK(Directories::protectFile(file));
  CHECK(ModeOf(file) == 0600);
  CHECK(ModeOf(folder) == 0700);
  // The contents must survive, since protectFile changes only modes.
  CHECK(ReadTextFile(file) == "secret");

  SUBCASE("links and missing files are not protected") {
    std::string link = folder + "/link";
    REQUIRE(symlink(file.c_str(), link.c_str()) == 0);
    CHECK_FALSE(Directories::protectFile(link));
    CHECK_FALSE(Directories::protectFile(folder + "/missing"));
    // A directory is not a regular file, so it is refused like the link.
    CHECK_FALSE(Directories::protectFile(folder));
  }
}

TEST_CASE("temporary files are exclusive and private") {
  ScratchRoot root;
  std::optional<OpenFile> first = Directories::createTemporaryFile("upload");
  std::optional<OpenFile> second = Directories::createTemporaryFile("upload");
  REQUIRE(first);
  REQUIRE(second);
  CHECK(first->path() != second->path());
  // The name is the prefix, a dot, then the unique part.
  CHECK(first->path().starts_with(root / "tmp/upload."));
  CHECK(ModeOf(first->path()) == 0600);
  CHECK(write(first->fd(), "abc", 3) == 3);
  CHECK(first->close());
  CHECK(ReadTextFile(first->path()) == "abc");

  std::optional<Error> error;
  // "../escape" is not a confined name, so no file is made and an error is given.
  CHECK_FALSE(Directories::createTemporaryFile("../escape", &error));
  CHECK(error);
}

TEST_CASE("delete directory contents removes everything inside and nothing outside") {
  ScratchRoot root;
  std::string target = root / "target";
  std::string outside = root / "outside.txt";
  mkdir(target.c_str(), 0700);
  mkdir((target + "/sub").c_str(), 0700);
  mkdir((target + "/sub/deeper").c_str(), 0700);
  WriteTextFile(target + "/a", "a");
  WriteTextFile(target + "/sub/deeper/b", "b");
  WriteTextFile(outside, "keep");
  REQUIRE(symlink(outside.c_str(), (target + "/link").c_str()) == 0);
  // Had either link been followed, outside.txt or the whole scratch root would be deleted.
  REQUIRE(symlink(root.path().c_str(), (target + "/dirlink").c_str()) == 0);

  CHECK(Directories::deleteDirectoryContents(target));
  // Only the contents go; the directory itself and its mode remain.
  CHECK(ModeOf(target) == 0700);
  CHECK(FileCount(target) == 0);
  CHECK(ReadTextFile(outside) == "keep");
  // An empty directory gives true, so a second call succeeds.
  CHECK(Directories::deleteDirectoryContents(target));
  CHECK_FALSE(Directories::deleteDirectoryContents(root / "missing"));
}

TEST_CASE("free space is reported for existing paths only") {
  ScratchRoot root;
  CHECK(Directories::freeSpaceInBytes(root.path()) > 0);
  // With no path the documents directory is measured, which ScratchRoot places under the scratch
  // root.
  CHECK(Directories::freeSpaceInBytes() > 0);
  CHECK(Directories::freeSpaceInBytes(root / "missing/dir") == 0);
}

}  // namespace platform
