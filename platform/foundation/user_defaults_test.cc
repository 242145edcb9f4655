/*
 * Exercises UserDefaults and its store end to end against files under a scratch root. The tests
 * cover round trips of every value type and when a set really rewrites the file. They check that
 * objects of one suite share values, that registered defaults stay out of the file and that bad
 * suite names are refused. They also cover recovery from corrupt or unwritable files, the standard
 * instance, concurrent writers, and the format's rejection of truncated or extended input.
 */
#include "platform/foundation/user_defaults.h"

#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/log_sink.h"
#include "platform/foundation/user_defaults_store.h"

namespace platform {

using testing::ModeOf;
using testing::ReadTextFile;
using testing::ScratchRoot;
using testing::WriteTextFile;

namespace {

// Covers each Value type, nested containers and binary data containing a zero byte; reloads are
// compared to it with Value equality, which tells integers, doubles and Booleans apart.
Value::Dictionary SampleValues() {
  Value::Dictionary nested;
  nested["cohort"] = Value(7);
  nested["list"] = Value(Value::Array{Value("a"), Value(nullptr), Value(2.5)});
  return {
      {"KRVMapsUserCookie", Value(Data::fromString(std::string("\x00\x01\xff", 3)))},
      {"string", Value("Zürich")},
      {"int", Value(int64_t{-9007199254740993})},
      {"double", Value(0.1)},
      {"bool", Value(true)},
      {"array", Value(Value::Array{Value(1), Value("two")})},
      {"dictionary", Value(nested)},
  };
}

}  // namespace

TEST_CASE("user defaults survive a reload in a private file") {
  ScratchRoot root;
  std::string file;
  {
    UserDefaults defaults("com.example.suite");
    for (const auto& [key, value] : SampleValues()) defaults.setObject(key, value);
    defaults.setString("removed", "soon gone");
    defaults.removeObjectForKey("removed");
    defaults.setObject("nulled", Value("x"));
    // The test expects storing a null value to remove the key, just as removeObjectForKey does.
    defaults.setObject("nulled", Value());
    file = defaults.filePath();
  }
  CHECK(file == root / "Preferences/com.example.suite.defaults");
  // Both the file and its directory must be private to the user.
  CHECK(ModeOf(file) == 0600);
  CHECK(ModeOf(root / "Preferences") == 0700);

  UserDefaults reloaded("com.example.suite");
  // Equality here also compares types, so the integer must not come back as a double.
  CHECK(reloaded.dictionaryRepresentation() == SampleValues());
  CHECK(reloaded.dataForKey("KRVMapsUserCookie")->size() == 3);
  CHECK(reloaded.stringForKey("string") == "Zürich");
  CHECK(reloaded.integerForKey("int") == -9007199254740993);
  CHECK(reloaded.doubleForKey("double") == 0.1);
  CHECK(reloaded.boolForKey("bool"));
  CHECK(reloaded.arrayForKey("array")->size() == 2);
  CHECK(reloaded.dictionaryForKey("dictionary")->count("cohort") == 1);
  CHECK_FALSE(reloaded.objectForKey("removed"));
  CHECK_FALSE(reloaded.objectForKey("nulled"));

  // doctest reruns the test case from the top for each subcase, so each subcase starts from a
  // freshly reloaded suite.
  SUBCASE("typed reads of other types give nothing") {
    CHECK_FALSE(reloaded.stringForKey("int"));
    CHECK_FALSE(reloaded.dataForKey("string"));
    // A string has no integer reading, so the fallback 0 comes back, whereas a Boolean reads as 1.
    CHECK(reloaded.integerForKey("string") == 0);
    CHECK_FALSE(reloaded.boolForKey("missing"));
    CHECK(reloaded.integerForKey("bool") == 1);
  }
  SUBCASE("suites are separate files") {
    UserDefaults other("com.example.other");
    CHECK(other.dictionaryRepresentation().empty());
    other.setInteger("int", 1);
    // Writing another suite leaves this suite's values untouched.
    CHECK(reloaded.integerForKey("int") == -9007199254740993);
  }
}

TEST_CASE("user defaults write the file again only for a value it does not hold") {
  ScratchRoot root;
  // Each write replaces the file by a new one, so its inode tells whether a set wrote.
  auto inode = [](const std::string& path) {
    struct stat info {};
    REQUIRE(stat(path.c_str(), &info) == 0);
    return info.st_ino;
  };
  struct Case {
    const char* name;
    Value first, second;
    bool writes;
  };
  // The last two pairs look alike but encode differently: Value(1.0) and the integer 1 differ in
  // type, and 0.0 and -0.0 only in their bits, so both must rewrite.
  const Case cases[] = {
      {"the same string", Value("2.2"), Value("2.2"), false},
      {"the same dictionary", Value(SampleValues()), Value(SampleValues()), false},
      {"another string", Value("2.2"), Value("2.3"), true},
      {"an integer for a double of its value", Value(1.0), Value(int64_t{1}), true},
      {"minus zero for zero", Value(0.0), Value(-0.0), true},
  };
  int suite = 0;
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A fresh suite per case, so the first set always writes and only the second one is measured.
    UserDefaults defaults("com.example.rewrite" + std::to_string(++suite));
    defaults.setObject("key", c.first);
    const auto before = inode(defaults.filePath());
    defaults.setObject("key", c.second);
    CHECK((inode(defaults.filePath()) != before) == c.writes);
    // Whether written or not, the file holds the second value's bytes.
    CHECK(ReadTextFile(defaults.filePath()) ==
          UserDefaultsStore::encode({{"key", c.second}}).stringView());
  }
}

TEST_CASE("user defaults objects of one suite share their values") {
  ScratchRoot root;
  // Both objects open the same suite; a set through one must be visible through the other at once.
  auto first = std::make_shared<UserDefaults>("shared.suite");
  auto second = std::make_shared<UserDefaults>("shared.suite");
  first->setInteger("a", 1);
  second->setInteger("b", 2);
  CHECK(first->integerForKey("b") == 2);
  first.reset();
  second.reset();
  // Once both objects are gone, a new one must find both keys again.
  UserDefaults reloaded("shared.suite");
  CHECK(reloaded.integerForKey("a") == 1);
  CHECK(reloaded.integerForKey("b") == 2);
}

TEST_CASE("user defaults registered values answer only for missing keys") {
  ScratchRoot root;
  {
    UserDefaults defaults("registered");
    defaults.registerDefaults({{"rate", Value(60)}, {"name", Value("default")}});
    defaults.setString("name", "stored");
    CHECK(defaults.integerForKey("rate") == 60);
    CHECK(defaults.stringForKey("name") == "stored");
    // Counts the registered rate and the stored name once each.
    CHECK(defaults.dictionaryRepresentation().size() == 2);
  }
  UserDefaults reloaded("registered");
  // Registered values are never saved, so a new object that registers nothing sees no rate.
  CHECK_FALSE(reloaded.objectForKey("rate"));
  CHECK(reloaded.stringForKey("name") == "stored");
}

TEST_CASE("user defaults refuse suite names that leave their directory") {
  ScratchRoot root;
  for (const char* name :
       {"", ".", "..", "../escape", "a/b", "/etc/passwd", UserDefaults::kStandardSuiteName}) {
    CAPTURE(std::string(name));
    try {
      UserDefaults defaults(name);
      FAIL("suite name accepted");
    } catch (const Exception& exception) {
      CHECK(exception.name() == kInvalidArgumentException);
    }
  }
  // At most one entry may appear under the root, so no rejected name created its file.
  CHECK(testing::FileCount(root.path()) <= 1);
}

TEST_CASE("a corrupt user defaults file is discarded and replaced") {
  ScratchRoot root;
  std::string file = root / "Preferences/broken.defaults";
  mkdir((root / "Preferences").c_str(), 0700);
  // Starts with the right magic line but does not decode, so loading must take the corrupt-file
  // path, not the missing-file one.
  WriteTextFile(file, "KRVDefaults1\n\x08\xff\xff\xff\xff\xff\xff\xff\xff");
  ScopedLogCapture capture;
  {
    UserDefaults defaults("broken");
    CHECK(defaults.dictionaryRepresentation().empty());
    CHECK(capture.contains("discarding corrupt defaults file of suite \"broken\""));
    // This set replaces the corrupt file with a valid one.
    defaults.setBool("fresh", true);
  }
  UserDefaults reloaded("broken");
  CHECK(reloaded.boolForKey("fresh"));
}

TEST_CASE("user defaults keep a change that could not be written until it can") {
  ScratchRoot root;
  std::string file = root / "Preferences/blocked.defaults";
  mkdir((root / "Preferences").c_str(), 0700);
  mkdir(file.c_str(), 0700);  // Something in the way of the file: every replace fails.
  ScopedLogCapture capture;
  {
    UserDefaults defaults("blocked");
    // The write fails and is logged, but the value stays readable in memory and the change stays
    // pending.
    defaults.setString("token", "t1");
    CHECK(capture.contains("cannot save suite \"blocked\""));
    CHECK(defaults.stringForKey("token") == "t1");
    // Still blocked, so the retry fails too.
    CHECK_FALSE(defaults.synchronize());
    rmdir(file.c_str());
    // With the obstacle gone, the pending values are written.
    CHECK(defaults.synchronize());
  }
  UserDefaults reloaded("blocked");
  CHECK(reloaded.stringForKey("token") == "t1");
}

TEST_CASE("standard user defaults reload after a reset") {
  ScratchRoot root;
  UserDefaults::resetStandardUserDefaults();
  std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
  // standard() keeps handing out one instance until it is reset.
  CHECK(UserDefaults::standard() == standard);
  standard->setString("KRVMapsSDKVersion", "2.2.30010");
  std::string file = standard->filePath();
  standard.reset();
  // Dropping the cached instance makes the next standard() read the version back from the file.
  UserDefaults::resetStandardUserDefaults();
  CHECK(UserDefaults::standard()->stringForKey("KRVMapsSDKVersion") == "2.2.30010");
  CHECK(ModeOf(file) == 0600);
  UserDefaults::resetStandardUserDefaults();
}

TEST_CASE("user defaults take writes from many threads") {
  ScratchRoot root;
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  {
    UserDefaults defaults("threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&defaults, t] {
        for (int i = 0; i < kKeys; ++i) {
          // Keys are distinct per thread and index, 4 × 25 = 100 in all; each set locks the store
          // and rewrites the file.
          defaults.setInteger("k" + std::to_string(t) + "." + std::to_string(i), i);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  UserDefaults reloaded("threads");
  // A lost update would leave fewer than 100 keys after the reload.
  CHECK(reloaded.dictionaryRepresentation().size() == kThreads * kKeys);
  CHECK(reloaded.integerForKey("k3.24") == 24);
}

TEST_CASE("user defaults file format rejects every truncation") {
  Data encoded = UserDefaultsStore::encode(SampleValues());
  REQUIRE(UserDefaultsStore::decode(encoded) == SampleValues());
  // Every proper prefix must fail: prefixes shorter than the magic line fail the prefix check, and
  // the rest run out of bytes inside the root dictionary.
  for (size_t length = 0; length < encoded.size(); ++length) {
    CAPTURE(length);
    CHECK_FALSE(UserDefaultsStore::decode(encoded.slice(0, length)));
  }
  MutableData extended(encoded);
  extended.append(uint8_t{0});
  // A single trailing byte after a complete dictionary fails the end check in decode.
  CHECK_FALSE(UserDefaultsStore::decode(extended.toData()));
}

}  // namespace platform
