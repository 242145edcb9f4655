// Log request contexts: equality, hashes, the directory name and the archive read back from
// disk; the pseudonymous identifier store; the device model.

#include "services/log_request_context.h"

#include <doctest/doctest.h>
#include <sys/utsname.h>

#include "base/child_process_test_support.h"
#include "platform/crypto/digest.h"
#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/user_defaults.h"
#include "proto/coded_output_stream.h"
#include "proto/messages/clientanalytics.pb.h"
#include "proto/pb_output_stream.h"
#include "services/device_model.h"
#include "services/pseudonymous_id_store.h"

namespace {

// Only the application build varies, so two builds give unequal infos with different serialised
// bytes.
std::shared_ptr<KRVx_ClientInfo> MakeClientInfo(const std::string& build) {
  auto info = KRVx_ClientInfo::message();
  info->setClientType(KRVx_ClientInfo_ClientType_ClientType3);
  auto ios = KRVx_IosClientInfo::message();
  ios->setApplicationBuild(build);
  info->setIosClientInfo(ios);
  return info;
}

}  // namespace

TEST_CASE("Contexts compare, hash and name their directory from their four values") {
  // Each row below differs from this base in one value.
  const KRVx_YQPLogRequestContext base("none", 79, std::nullopt, MakeClientInfo("1"));
  struct Row {
    const char* what;
    KRVx_YQPLogRequestContext other;
    bool equal;
    bool sameHash;
  };
  // Rows that differ from the base only in client info stay unequal yet share its hash, because
  // hash() leaves the client info out.
  const Row rows[] = {
      {"same values", {"none", 79, std::nullopt, MakeClientInfo("1")}, true, true},
      {"other client info", {"none", 79, std::nullopt, MakeClientInfo("2")}, false, true},
      {"no client info", {"none", 79, std::nullopt, nullptr}, false, true},
      {"other account", {"me", 79, std::nullopt, MakeClientInfo("1")}, false, false},
      {"other source", {"none", 443, std::nullopt, MakeClientInfo("1")}, false, false},
      {"identifier", {"none", 79, std::string("q"), MakeClientInfo("1")}, false, false},
  };
  for (const auto& row : rows) {
    CAPTURE(row.what);
    CHECK(base.isEqual(row.other) == row.equal);
    // Checked both ways to show that equality is symmetric.
    CHECK(row.other.isEqual(base) == row.equal);
    CHECK((base.hash() == row.other.hash()) == row.sameHash);
    // The directory name covers all four values, so it matches exactly when the contexts are
    // equal.
    CHECK((base.hashForFilePath() == row.other.hashForFilePath()) == row.equal);
  }

  SUBCASE("the directory name is the MD5 of account, little-endian source, identifier, info") {
    const KRVx_YQPLogRequestContext plain("none", 79, std::nullopt, nullptr);
    // 79 is 0x4F, written as four little-endian bytes after the account, with no identifier or
    // info bytes.
    const uint8_t bytes[] = {'n', 'o', 'n', 'e', 0x4F, 0, 0, 0};
    CHECK(plain.hashForFilePath() ==
          platform::Digest::MD5(platform::Data(bytes, sizeof bytes)).hexString());
    // The 16 MD5 bytes make 32 hexadecimal digits.
    CHECK(plain.hashForFilePath().size() == 32);

    const auto info = MakeClientInfo("7");
    const KRVx_YQPLogRequestContext full("me", -2, std::string("qid"), info);
    platform::MutableData all;
    all.append(std::string_view("me"));
    // -2 as a 32-bit two's-complement value, low byte first.
    const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
    all.append(minusTwo, 4);
    all.append(std::string_view("qid"));
    all.append(info->data());
    CHECK(full.md5hash() == platform::Digest::MD5(all.toData()));
  }

  SUBCASE("the context keeps its own copy of the client info") {
    auto info = MakeClientInfo("1");
    const KRVx_YQPLogRequestContext context("none", 79, std::nullopt, info);
    const std::string name = context.hashForFilePath();
    // Changing the caller's object after construction must not change the name, since the context
    // built its own copy.
    info->iosClientInfo()->setApplicationBuild("changed");
    CHECK(context.hashForFilePath() == name);
  }
}

TEST_CASE("A context archive reads back equal and refuses anything but its four keys") {
  const KRVx_YQPLogRequestContext context("a@b", 79, std::string("qid"), MakeClientInfo("9"));
  // This archive holds all four keys and is reused by the truncation and file subcases.
  const platform::Data archive = context.archivedData();
  auto back = KRVx_YQPLogRequestContext::unarchive(archive);
  REQUIRE(back);
  CHECK(back->isEqual(context));
  CHECK(back->hash() == context.hash());
  CHECK(back->hashForFilePath() == context.hashForFilePath());

  const KRVx_YQPLogRequestContext bare("none", 79, std::nullopt, nullptr);
  // The bare context writes only two records, and reading it back leaves the identifier absent.
  auto bareBack = KRVx_YQPLogRequestContext::unarchive(bare.archivedData());
  REQUIRE(bareBack);
  CHECK(bareBack->isEqual(bare));
  CHECK_FALSE(bareBack->pseudonymousID());

  SUBCASE("every truncation is refused") {
    // Length 0 covers the empty archive; every shorter prefix of a valid archive must be refused.
    for (size_t length = 0; length < archive.size(); ++length) {
      CAPTURE(length);
      CHECK_FALSE(KRVx_YQPLogRequestContext::unarchive(archive.slice(0, length)));
    }
  }

  SUBCASE("a key of the wrong kind, an unknown key or a repeated key is refused") {
    struct Record {
      const char* key;
      uint32_t kind;
    };
    // Uses the same layout as archivedData: version 1, the record count, then key, kind and value
    // for each record.
    auto build = [](std::initializer_list<Record> records) {
      auto bytes = std::make_shared<PBMemoryOutputStream>();
      {
        KRVx_PBCodedOutputStream output(bytes);
        output.writeRawVarint32(1);
        output.writeRawVarint32(static_cast<uint32_t>(records.size()));
        for (const auto& record : records) {
          output.writeStringNoTag(record.key);
          output.writeRawVarint32(record.kind);
          // Kind 2 gets an int32 and any other kind the string "none", so a record's kind can
          // disagree with its key.
          if (record.kind == 2) {
            output.writeInt32NoTag(79);
          } else {
            output.writeStringNoTag("none");
          }
        }
        output.flush();
      }
      return bytes->data();
    };
    // The control case: account and log source, each with its own kind, read back.
    CHECK(KRVx_YQPLogRequestContext::unarchive(build({{"kAccountKey", 1}, {"kLogSourceKey", 2}})));
    // A log source declared with the string kind is refused.
    CHECK_FALSE(
        KRVx_YQPLogRequestContext::unarchive(build({{"kAccountKey", 1}, {"kLogSourceKey", 1}})));
    // An account declared with the int32 kind is refused.
    CHECK_FALSE(
        KRVx_YQPLogRequestContext::unarchive(build({{"kAccountKey", 2}, {"kLogSourceKey", 2}})));
    // An unknown key is refused even after both required keys.
    CHECK_FALSE(KRVx_YQPLogRequestContext::unarchive(
        build({{"kAccountKey", 1}, {"kLogSourceKey", 2}, {"kOtherKey", 1}})));
    // A second account record is refused, though the count stays within four.
    CHECK_FALSE(KRVx_YQPLogRequestContext::unarchive(
        build({{"kAccountKey", 1}, {"kAccountKey", 1}, {"kLogSourceKey", 2}})));
    // An account alone, with no log source.
    CHECK_FALSE(KRVx_YQPLogRequestContext::unarchive(build({{"kAccountKey", 1}})));
    // A client info that is not a message.
    CHECK_FALSE(KRVx_YQPLogRequestContext::unarchive(
        build({{"kAccountKey", 1}, {"kLogSourceKey", 2}, {"kClientInfoKey", 3}})));
  }

  SUBCASE("the file reader refuses links and oversized files") {
    platform::testing::ScratchRoot root;
    const std::string path = root / "context";
    const std::string link = root / "link";
    platform::testing::WriteTextFile(path, archive.toString());
    // The link points at a valid archive, so its refusal comes from the link itself.
    REQUIRE(symlink(path.c_str(), link.c_str()) == 0);
    auto fromFile = KRVx_YQPLogRequestContext::contextFromFile(path);
    REQUIRE(fromFile);
    CHECK(fromFile->isEqual(context));
    CHECK_FALSE(KRVx_YQPLogRequestContext::contextFromFile(link));
    // One byte over kMaxArchiveBytes gives nothing.
    platform::testing::WriteTextFile(
        path, std::string(KRVx_YQPLogRequestContext::kMaxArchiveBytes + 1, '\1'));
    CHECK_FALSE(KRVx_YQPLogRequestContext::contextFromFile(path));
  }
}

TEST_CASE("The pseudonymous identifier store is inert until enabled") {
  platform::testing::ScratchRoot root;
  auto defaults = std::make_shared<platform::UserDefaults>("group.com.orvane.common");
  KRVx_YQPPseudonymousIDStore store(defaults);
  // This response sets QID=abc, which shows whether the store takes the identifier from
  // Set-Cookie.
  const platform::HTTPURLResponse response(
      *platform::URL::fromString("https://log.example.com/log"), 200, [] {
        platform::HTTPHeaderFields headers;
        headers.setValue("Set-Cookie", "QID=abc; Path=/");
        return headers;
      }());
  platform::URLRequest request(*platform::URL::fromString("https://log.example.com/log"));

  // The checks below need the store to be off in this process.
  REQUIRE_FALSE(KRVx_YQPPseudonymousIDStore::isEnabled());
  // A stored value is planted so the disabled store can be seen ignoring it.
  defaults->setString(KRVx_YQPPseudonymousIDStore::kPseudonymousIDKey, "stored");
  CHECK_FALSE(store.pseudonymousID());
  store.updateRequestWithPseudonymousID(request);
  CHECK_FALSE(request.headers.value("Cookie"));
  CHECK_FALSE(store.setPseudonymousIDFromResponse(response));
  // The refused response leaves the planted value in place.
  CHECK(defaults->stringForKey(KRVx_YQPPseudonymousIDStore::kPseudonymousIDKey) == "stored");

  // Enabling is for the life of the process, so the enabled store is tried in a child: the
  // other tests (uploads without a cookie) run with the store off, as the system does.
  const auto [output, status] = base_test::RunInChildWithStatus([&] {
    KRVx_YQPPseudonymousIDStore::enable();
    defaults->removeObjectForKey(KRVx_YQPPseudonymousIDStore::kPseudonymousIDKey);
    platform::URLRequest child(*platform::URL::fromString("https://log.example.com/log"));
    store.updateRequestWithPseudonymousID(child);
    // With the identifier removed, the cookie is still sent, but with an empty value.
    bool ok = child.headers.value("Cookie") == "QID=";
    // The response's Set-Cookie supplies "abc", which the next request then carries.
    ok = ok && store.setPseudonymousIDFromResponse(response) == "abc";
    store.updateRequestWithPseudonymousID(child);
    ok = ok && child.headers.value("Cookie") == "QID=abc";
    // Clearing with nullopt leaves no identifier.
    store.setPseudonymousID(std::nullopt);
    ok = ok && !store.pseudonymousID();
    // _exit skips the child's exit handlers, and its status, 0 or 1, carries the result to the
    // parent.
    _exit(ok ? 0 : 1);
  });
  // The child must exit normally and report success.
  CHECK(WIFEXITED(status));
  CHECK(WEXITSTATUS(status) == 0);
  // Enabling the store in the child did not reach this process.
  CHECK_FALSE(KRVx_YQPPseudonymousIDStore::isEnabled());
}

TEST_CASE("The device model is the kernel's machine name") {
  struct utsname name {};
  REQUIRE(uname(&name) == 0);
  CHECK(YQPDeviceModel() == name.machine);
  // The same address on both calls shows that one stored string is returned by reference.
  CHECK(&YQPDeviceModel() == &YQPDeviceModel());
}
