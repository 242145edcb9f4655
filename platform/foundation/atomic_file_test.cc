/*
 * Tests AtomicFile::write in a scratch directory. It checks that a file is created and replaced
 * with mode 0600 by default or the mode given, that the old content survives a failure before the
 * rename, and that a missing directory or a path with no file name fails. Several cases count the
 * directory's entries to show that no temporary file remains.
 */
#include "platform/foundation/atomic_file.h"

#include <doctest/doctest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/directories_test_support.h"

namespace platform {

using testing::FileCount;
using testing::ModeOf;
using testing::ReadTextFile;
using testing::ScratchRoot;
using testing::WriteTextFile;

TEST_CASE("atomic write creates and replaces a private file") {
  ScratchRoot root;
  std::string path = root / "params";
  // CHECK_FALSE on the result means write returned no error.
  CHECK_FALSE(AtomicFile::write(path, Data::fromString("first")));
  CHECK(ReadTextFile(path) == "first");
  CHECK(ModeOf(path) == 0600);

  CHECK_FALSE(AtomicFile::write(path, Data::fromString("second, longer")));
  CHECK(ReadTextFile(path) == "second, longer");
  // An empty Data still replaces the file and leaves it empty.
  CHECK_FALSE(AtomicFile::write(path, Data()));
  CHECK(ReadTextFile(path).empty());
  CHECK(FileCount(root.path()) == 1);

  SUBCASE("the mode asked for is used") {
    CHECK_FALSE(AtomicFile::write(root / "public", Data::fromString("x"), 0644));
    CHECK(ModeOf(root / "public") == 0644);
  }
}

TEST_CASE("atomic write that fails before the rename keeps the old file") {
  ScratchRoot root;
  std::string path = root / "events";
  WriteTextFile(path, "old content");

  SUBCASE("a short write under a file size limit") {
    // The limit applies to the child only; it cuts the write of the temporary file short.
    pid_t child = fork();
    REQUIRE(child >= 0);
    if (child == 0) {
      // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of ending the
      // child; the child reports through its exit status because checks made in it would not reach
      // the parent.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::optional<Error> error =
          AtomicFile::write(path, Data(std::vector<uint8_t>(256 * 1024, 'n')));
      _exit(error && error->code == EFBIG && error->domain == AtomicFile::kErrorDomain ? 0 : 1);
    }
    int status = 0;
    REQUIRE(waitpid(child, &status, 0) == child);
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
  }
  SUBCASE("a rename over a directory") {
    std::string folder = root / "folder";
    mkdir(folder.c_str(), 0700);
    WriteTextFile(folder + "/inside", "x");
    // A file cannot be renamed over a non-empty directory, so the failure comes at the rename and
    // the directory's contents stay.
    std::optional<Error> error = AtomicFile::write(folder, Data::fromString("new"));
    REQUIRE(error);
    CHECK(error->localizedDescription().find(folder) != std::string::npos);
    CHECK(ReadTextFile(folder + "/inside") == "x");
    Directories::deleteDirectoryContents(folder);
    rmdir(folder.c_str());
  }
  CHECK(ReadTextFile(path) == "old content");
  // No temporary file is left behind.
  CHECK(FileCount(root.path()) == 1);
}

TEST_CASE("atomic write into a missing directory fails cleanly") {
  ScratchRoot root;
  std::optional<Error> error = AtomicFile::write(root / "missing/file", Data::fromString("x"));
  REQUIRE(error);
  // The temporary cannot be created in a missing directory, so the code is mkostemp's ENOENT.
  CHECK(error->code == ENOENT);
  // A trailing slash leaves no file name, so write returns an error.
  CHECK(AtomicFile::write(root.path() + "/", Data::fromString("x")));
}

}  // namespace platform
