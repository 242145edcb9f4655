/*
 * Tests the small interface helpers (null and empty equality, the random coin, byte and bit
 * readers, memory usage, class errors, phone URLs and scopes), then the device, bundle and file
 * helpers declared alongside. Most cases just call functions and compare results. The
 * app-extension case runs each check in a child process because that answer is fixed once per
 * process. The file case creates a ScratchRoot before making directories.
 */
#include "base/platform_utils.h"

#include <doctest/doctest.h>
#include <sys/stat.h>

#include <vector>

#include "base/child_process_test_support.h"
#include "base/device_utils.h"
#include "base/file_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/exception.h"

namespace {

TEST_CASE("Optional values compare with null and empty rules") {
  auto a = std::make_shared<std::string>("x");
  // Two nulls are equal by identity, one null is not, and two distinct objects holding "x" compare
  // by value.
  CHECK(KRVAreEqualOrBothNil<std::string>(nullptr, nullptr));
  CHECK_FALSE(KRVAreEqualOrBothNil<std::string>(a, nullptr));
  CHECK(KRVAreEqualOrBothNil(a, std::make_shared<std::string>("x")));
  // A null string counts as empty, so it equals the empty string but not "a".
  CHECK(KRVAreStringsEqualOrBothEmpty(std::nullopt, std::string()));
  CHECK_FALSE(KRVAreStringsEqualOrBothEmpty(std::nullopt, std::string("a")));
  CHECK(KRVAreCollectionsEqualOrBothEmpty<std::vector<int>>(std::vector<int>{}, std::nullopt));
  CHECK(KRVAreDataEqualOrBothEmpty(std::nullopt, platform::Data()));
  CHECK(KRVAreBoolsEqual(false, false));
}

TEST_CASE("Small value helpers") {
  // Repeated because the coin is random: 0 and −1 must give false, and 1 must give true, on every
  // draw.
  for (int i = 0; i < 100; ++i) {
    CHECK_FALSE(KRVRandomBoolWithProbability(0));
    CHECK_FALSE(KRVRandomBoolWithProbability(-1));
    CHECK(KRVRandomBoolWithProbability(1));
  }
  CHECK(KRVBytesHavePrefix("abc", 3, "ab", 2));
  CHECK_FALSE(KRVBytesHavePrefix("a", 1, "ab", 2));
  // Four bits are set in the low 32 and four above them; only the low four count.
  CHECK(KRVCountNonZeroBitsFromBits(0xF00000000FULL) == 4);
  uint64_t peak = 0;
  // Read from the running process, so the resident size must be non-zero and the peak at least as
  // high.
  const uint64_t resident = KRVGetMemoryUsage(&peak);
  CHECK(resident > 0);
  CHECK(peak >= resident);
}

TEST_CASE("Big endian integers are read only where four bytes exist") {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xff, 0xff, 0xff, 0xfe};
  CHECK(KRVx_CUByteArrayToInt(bytes, 8) == 0x01020304);
  // The last four bytes, ff ff ff fe, read as 0xFFFFFFFE, which is −2 as a signed integer.
  CHECK(KRVx_CUByteArrayWithOffsetToInt(bytes, 8, 4) == -2);
  // Returns the exception's reason, or an empty string when nothing was raised.
  auto reason = [&](size_t length, size_t offset) {
    try {
      KRVx_CUByteArrayWithOffsetToInt(bytes, length, offset);
    } catch (const platform::Exception& e) {
      CHECK(e.name() == "NSInvalidArgumentException");
      return e.reason();
    }
    return std::string();
  };
  // Offset 8 of 8 leaves no bytes, offset 9 passes the end, and a 3-byte array is too short from
  // offset 0.
  CHECK(reason(8, 8) == "There must be 4 bytes for an int");
  CHECK(reason(8, 9) == "Offset is more then length");
  CHECK(reason(3, 0) == "There must be 4 bytes for an int");
}

TEST_CASE("Class errors and phone URLs") {
  const platform::Error error = KRVMakeClassError("KRVGeocoder", 2);
  CHECK(error.domain == "com.orvane.Maps.KRVGeocoder");
  CHECK(KRVIsErrorFromClass(error, "KRVGeocoder"));
  CHECK_FALSE(KRVIsErrorFromClass(error, "KRVServices"));
  // Only the code decides; the domain "any" is ignored.
  CHECK(KRVIsOfflineError(platform::Error("any", -1009)));
  CHECK_FALSE(KRVIsOfflineError(platform::Error("any", -1001)));

  CHECK_FALSE(KRVPhoneNumberURL(""));
  // Parentheses and spaces are dropped while the hyphen is kept.
  auto url = KRVPhoneNumberURL("(650) 253-0000");
  REQUIRE(url);
  CHECK(url->absoluteString() == "tel://650253-0000");
  CHECK(KRVIsPhoneURL(*url));
}

TEST_CASE("A scope runs its handler when it goes") {
  int ran = 0;
  {
    // The shared scope dies at the end of this block and runs its handler once. The scope with a
    // null handler runs nothing, so the count stays 1.
    auto scope = KRVScope::scopeWithCompletionHandler([&] { ++ran; });
  }
  { KRVScope empty(nullptr); }
  CHECK(ran == 1);
}

TEST_CASE("Device answers follow the platform device") {
  CHECK(KRVIsiPhoneIdiom() != KRVIsiPadIdiom());
  CHECK(KRVSupportedInterfaceOrientations() == (KRVIsiPadIdiom() ? 30u : 26u));
  CHECK(KRVIsLandscapeOrientation(3));
  CHECK_FALSE(KRVIsLandscapeOrientation(1));
  CHECK(KRVScreenScale() > 0);
  CHECK(KRVx_IsLocationServiceStatusAvailable(3));
  CHECK_FALSE(KRVx_IsLocationServiceStatusAvailable(2));

  struct Case {
    int64_t major, minor, patch;
    bool later;
  };
  // Each row sets a fake version and expects the given answer. Version 10 with minor −1, or with
  // minor 0 and patch −1, counts as earlier, while 10.1 with patch −1 counts as later.
  const Case cases[] = {{11, -5, -5, true}, {10, 1, -1, true},  {10, -1, 9, false},
                        {10, 0, 0, true},   {10, 0, -1, false}, {9, 9, 9, false}};
  for (const auto& c : cases) {
    CAPTURE(c.major);
    KRVSetFakeIOSVersionForTesting(c.major, c.minor, c.patch);
    CHECK(KRVIsIOS10OrLaterTestable() == c.later);
  }
  // After the reset, the testable check must agree with the real one.
  KRVResetFakeIOSVersionForTesting();
  CHECK(KRVIsIOS10OrLaterTestable() == KRVIsIOS10OrLater());
}

TEST_CASE("An app extension is known by its bundle path, once per process") {
  CHECK(KRVAccessibilityLabelToUse("Cafe", "0x12:0x34") == "Cafe");
  CHECK(KRVEternalTelephonyInfo() == nullptr);
  CHECK(KRVHasSetNeedsStatusBarAppearanceUpdate());
  // Each child decides once for itself; the bundle path moved afterwards changes nothing.
  struct Case {
    const char* path;
    bool extension;
  };
  for (const Case& c :
       {Case{"/opt/Host.app/PlugIns/Widget.appex", true}, Case{"/opt/Host.app", false}}) {
    CAPTURE(c.path);
    // The child exits 0 only when the first answer matches the case and a second call, made after
    // the bundle path changes to the other kind, returns the same answer.
    const auto [output, status] = base_test::RunInChildWithStatus([&] {
      platform::Bundle::setMainBundlePath(c.path);
      const bool first = KRVIsAppExtension();
      platform::Bundle::setMainBundlePath(c.extension ? "/opt/Host.app" : "/opt/W.appex");
      _exit(first == c.extension && KRVIsAppExtension() == first ? 0 : 1);
    });
    // A normal exit with status 0 means both checks in the child held.
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
  }
}

TEST_CASE("Protecting a file makes it private even under tests") {
  platform::testing::ScratchRoot root;
  std::optional<platform::Error> error;
  auto directory =
      KRVCreateDirectoryInDirectory(platform::Directories::Kind::Caches, "Tiles", &error);
  REQUIRE(directory);
  CHECK_FALSE(error);
  // An empty name is expected to give the caches directory itself.
  CHECK(KRVCreateDirectoryInDirectory(platform::Directories::Kind::Caches, "", nullptr) ==
        KRVDirectoryURL(platform::Directories::Kind::Caches));

  const std::string file = *directory + "/token";
  platform::testing::WriteTextFile(file, "secret");
  // Group and world read are granted first, so the 0600 check below shows that the call narrowed
  // them.
  chmod(file.c_str(), 0644);
  CHECK(KRVSetProtectFileUntilFirstUserAuthentication(file));
  struct stat info {};
  REQUIRE(stat(file.c_str(), &info) == 0);
  CHECK((info.st_mode & 0777) == 0600);
  // A file that does not exist cannot be protected.
  CHECK_FALSE(KRVSetProtectFileUntilFirstUserAuthentication(*directory + "/missing"));

  CHECK(KRVDeleteDirectoryContents(*directory));
  CHECK(KRVFileSystemFreeSpaceInBytes(*directory) > 0);
}

}  // namespace
