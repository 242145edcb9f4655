// Message files, merging with overwrite, and web-safe text.

#include "proto/proto_files.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/exception.h"
#include "proto/pb_test_support.h"
#include "proto/testdata/all_types.pb.h"

namespace {

// A fresh directory made by mkdtemp under the system temporary directory, removed with all its
// contents when the test ends.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krv-proto-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

}  // namespace

TEST_CASE("Messages save to files atomically and load back") {
  TempDir dir;
  std::string file = dir.path + "/ServerControlledParams";
  auto m = KRVx_TSTAllTypes::message();
  m->setOptString("kept");
  m->repInt32Array()->addInt32(4);
  // After the save, the file must exist with mode 0600.
  REQUIRE(KRVSaveProto(*m, file));
  struct stat info {};
  REQUIRE(stat(file.c_str(), &info) == 0);
  CHECK((info.st_mode & 0777) == 0600);

  platform::Date modified;
  auto loaded = KRVLoadProtoModTime(KRVx_TSTAllTypes::descriptor(), file, &modified);
  REQUIRE(loaded);
  CHECK(loaded->isEqual(*m));
  // The date comes from the file's status, so a real file gives a time after 1970.
  CHECK(modified.timeIntervalSince1970() > 0);

  SUBCASE("a failed save leaves the old file whole") {
    // A parent directory that does not exist makes the save fail rather than being created.
    CHECK_FALSE(KRVSaveProto(*m, dir.path + "/missing/dir/file"));
    // Removing write permission from the directory stops the temporary file from being created
    // next to the target.
    REQUIRE(chmod(dir.path.c_str(), 0500) == 0);
    auto bigger = m->copy();
    bigger->setOptBytes(platform::Data(std::vector<uint8_t>(10000, 7)));
    bool saved = KRVSaveProto(*bigger, file);
    // Write permission is restored before the checks so that TempDir can delete the directory.
    chmod(dir.path.c_str(), 0700);
    // Root ignores the permission, so the failure is required only for other users; either way, a
    // failed save must leave the old contents loadable.
    if (geteuid() != 0) CHECK_FALSE(saved);
    if (!saved) CHECK(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), file)->isEqual(*m));
  }
  SUBCASE("what cannot be loaded answers none") {
    // A directory, an absent path and an empty path each answer none.
    CHECK_FALSE(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), dir.path));
    CHECK_FALSE(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), dir.path + "/absent"));
    CHECK_FALSE(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), ""));
    // A single byte that does not parse as the message.
    std::ofstream(dir.path + "/corrupt", std::ios::binary) << "\x0c";
    CHECK_FALSE(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), dir.path + "/corrupt"));
    std::ofstream(dir.path + "/empty", std::ios::binary).close();
    // An empty file is a valid empty message, unlike a missing one.
    auto empty = KRVLoadProto(KRVx_TSTAllTypes::descriptor(), dir.path + "/empty");
    REQUIRE(empty);
    CHECK(empty->data().empty());
    if (geteuid() != 0) {
      // An unreadable file answers none rather than an empty message; the check is skipped for
      // root, who can read it anyway.
      REQUIRE(chmod(file.c_str(), 0) == 0);
      CHECK_FALSE(KRVLoadProto(KRVx_TSTAllTypes::descriptor(), file));
    }
  }
}

TEST_CASE("Merging with overwrite replaces lists and merges sub-messages into copies") {
  auto source = KRVx_TSTAllTypes::message();
  auto destination = KRVx_TSTAllTypes::message();
  source->repInt32Array()->addInt32(1);
  source->repInt32Array()->addInt32(2);
  destination->repInt32Array()->addInt32(3);
  source->setOptInt32(5);
  destination->setOptInt32(1);
  destination->setOptSint32(7);
  source->optNested()->setX(1);
  destination->optNested()->setX(2);
  destination->optNested()->setLabel("y");
  auto oldNested = destination->optNested();
  // The source's list replaces the destination's and optInt32 is overwritten. optSint32 is kept
  // because the source never set it, and the nested messages merge into a copy.
  KRVMergeProtoIntoProto(*source, *destination);
  CHECK(destination->repInt32Array()->count() == 2);
  CHECK(destination->optInt32() == 5);
  CHECK(destination->optSint32() == 7);
  CHECK(destination->optNested()->x() == 1);
  CHECK(destination->optNested()->label() == "y");
  // The object held before the merge still has x equal to 2, because the merge wrote into a copy.
  CHECK(oldNested->x() == 2);
  // An empty source changes nothing, because its empty list does not replace the destination's.
  KRVMergeProtoIntoProto(*KRVx_TSTAllTypes::message(), *destination);
  CHECK(destination->repInt32Array()->count() == 2);
}

TEST_CASE("Web-safe text encodes and decodes") {
  auto fourBytes = KRVx_TSTAllTypes::message();
  fourBytes->mergeFromData(PBTestBytes({0x40, 0x8F, 0xBF, 0x01}), nullptr);
  std::string text = KRVWebsafeEncodeProto(fourBytes.get()).value();
  // The '-' and '_' stand where standard base64 would have '+' and '/', and the padding is gone.
  CHECK(text == "QI-_AQ");
  std::optional<platform::Error> error;
  auto decoded = KRVWebsafeDecodeProto(KRVx_TSTAllTypes::descriptor(), text, &error);
  REQUIRE(decoded);
  CHECK_FALSE(error);
  CHECK(std::static_pointer_cast<KRVx_TSTAllTypes>(decoded)->optInt32() == 24463);
  // An empty message serializes to no bytes, which leaves only the prefix.
  CHECK(KRVWebsafeEncodeAndPrefixProto(*KRVx_TSTAllTypes::message()) == "0");
  CHECK_FALSE(KRVWebsafeEncodeProto(nullptr));

  SUBCASE("padding at the end of a whole group is accepted") {
    // Both a group padded with two '=' and a group padded with one '=' decode.
    for (std::string padded : {"QI-_AQ==", "CAE="}) {
      CAPTURE(padded);
      error.reset();
      auto message = KRVWebsafeDecodeProto(KRVx_TSTAllTypes::descriptor(), padded, &error);
      REQUIRE(message);
      CHECK_FALSE(error);
    }
    auto padded = KRVWebsafeDecodeProto(KRVx_TSTAllTypes::descriptor(), "QI-_AQ==", &error);
    CHECK(std::static_pointer_cast<KRVx_TSTAllTypes>(padded)->optInt32() == 24463);
  }

  SUBCASE("text outside the alphabet is an error, not an empty message") {
    // Each one breaks a different rule: a space, the standard '+' and '/', a length that cannot
    // decode, '=' outside a final whole group, too much padding, or text after padding.
    for (const char* bad :
         {"QI-_ AQ", "QI+/AQ", "Q", "QI-_AQ=", "QI-_A===", "QI=_AQ==", "QI-_AQ==QI", "=", "===="}) {
      CAPTURE(bad);
      error.reset();
      CHECK_FALSE(KRVWebsafeDecodeProto(KRVx_TSTAllTypes::descriptor(), bad, &error));
      REQUIRE(error);
      // Every failure gives the same parse error code, and the deprecated form raises for each
      // one.
      CHECK(error->code == -100);
      CHECK_THROWS_AS(KRVDeprecatedWebsafeDecodeProto(KRVx_TSTAllTypes::descriptor(), bad),
                      platform::Exception);
    }
  }
}
