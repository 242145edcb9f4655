/*
 * Exercises FileUtil in a scratch directory holding regular files, a nested directory, a link, a
 * FIFO and a link to a directory, checking what is handed on and which errno each refusal carries.
 */
#include "platform/foundation/file_util.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/foundation/directories_test_support.h"

namespace platform {

using testing::ScratchRoot;
using testing::WriteTextFile;

TEST_CASE("walking a directory hands on regular files only") {
  ScratchRoot root;
  std::string logs = root / "logs";
  std::string secret = root / "secret";
  mkdir(logs.c_str(), 0700);
  mkdir((logs + "/nested").c_str(), 0700);
  WriteTextFile(logs + "/b.log", "bee");
  WriteTextFile(logs + "/a.log", "ay");
  WriteTextFile(secret, "not for upload");
  // The link points outside logs; the walk must never reach the secret file through it.
  REQUIRE(symlink(secret.c_str(), (logs + "/planted.log").c_str()) == 0);
  // A plain open of a FIFO would block, so the walk has to skip it without hanging.
  REQUIRE(mkfifo((logs + "/fifo").c_str(), 0600) == 0);

  std::vector<std::string> names;
  std::map<std::string, std::string> contents;
  CHECK(FileUtil::forEachRegularFile(logs,
                                     [&](const std::string& name, int fd, const struct stat& info) {
                                       names.push_back(name);
                                       std::string text(static_cast<size_t>(info.st_size), '\0');
                                       CHECK(read(fd, text.data(), text.size()) == info.st_size);
                                       contents[name] = text;
                                     }));
  // b.log was written first, yet the walk visits names in sorted order.
  CHECK(names == std::vector<std::string>{"a.log", "b.log"});
  CHECK(contents["b.log"] == "bee");

  CHECK(FileUtil::subdirectories(logs) == std::vector<std::string>{"nested"});
  REQUIRE(symlink(root.path().c_str(), (logs + "/linkdir").c_str()) == 0);
  // A link to a directory still does not count as a subdirectory.
  CHECK(FileUtil::subdirectories(logs) == std::vector<std::string>{"nested"});

  CHECK_FALSE(FileUtil::forEachRegularFile(root / "missing", [](auto&, int, auto&) {}));
}

TEST_CASE("reading a regular file refuses links other kinds and oversized files") {
  ScratchRoot root;
  std::string file = root / "file";
  WriteTextFile(file, "0123456789");
  REQUIRE(symlink(file.c_str(), (root / "link").c_str()) == 0);

  std::optional<Data> bytes = FileUtil::readRegularFile(file);
  REQUIRE(bytes);
  CHECK(bytes->toString() == "0123456789");

  struct Case {
    std::string path;
    size_t maxBytes;
    int code;
  };
  // A link and a directory both give EPERM, a missing path ENOENT, and the 10-byte file over a
  // 9-byte cap EFBIG.
  const Case cases[] = {{root / "link", 100, EPERM},
                        {root.path(), 100, EPERM},
                        {root / "missing", 100, ENOENT},
                        {file, 9, EFBIG}};
  for (const Case& entry : cases) {
    CAPTURE(entry.path);
    std::optional<Error> error;
    CHECK_FALSE(FileUtil::readRegularFile(entry.path, &error, entry.maxBytes));
    REQUIRE(error);
    CHECK(error->code == entry.code);
  }
  CHECK(FileUtil::readRegularFile(root / "link", nullptr, 100, true)->toString() == "0123456789");
  // A cap equal to the file's size, 10 bytes, is allowed.
  CHECK(FileUtil::readRegularFile(file, nullptr, 10));

  CHECK(FileUtil::exists(root / "link"));
  CHECK(FileUtil::removeFile(root / "link"));
  CHECK_FALSE(FileUtil::exists(root / "link"));
  CHECK(FileUtil::exists(file));
  // Removing the link again still answers true, since nothing is left at the path.
  CHECK(FileUtil::removeFile(root / "link"));
}

}  // namespace platform
