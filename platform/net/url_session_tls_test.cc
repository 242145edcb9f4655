#include <doctest/doctest.h>

#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/net_test_support.h"

namespace platform {
namespace {

using testing::LoopbackServer;
using testing::RecordingDelegate;
using testing::ScratchRoot;
using testing::TestCertificates;

// Runs one GET against a TLS server with the identity; answers the error of the task.
struct TLSRun {
  std::optional<Error> error;
  std::string eventsText;
  std::vector<URLAuthenticationChallenge> challenges;
  std::string body;
};

TLSRun fetchOverTLS(const testing::PEMIdentity& identity, std::optional<std::string> caFile,
                    const std::string& host = "127.0.0.1",
                    std::function<void(RecordingDelegate&)> prepare = nullptr) {
  LoopbackServer server(identity);
  server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("private tile", "text/plain");
  });
  server.start();
  auto delegate = std::make_shared<RecordingDelegate>();
  if (prepare) prepare(*delegate);
  URLSessionConfiguration configuration;
  configuration.additionalCAFile = std::move(caFile);
  auto session = URLSession::sessionWithConfiguration(configuration, delegate);
  session->dataTaskWithRequest(URLRequest(server.url("/secure", host)))->resume();
  REQUIRE(delegate->waitForCompletions());
  TLSRun run{delegate->error(), delegate->eventsText(), delegate->challenges(), delegate->body()};
  session->invalidateAndCancel();
  return run;
}

TEST_CASE("TLS peers are verified against the trusted roots and the host name") {
  ScratchRoot root;
  TestCertificates certificates(root);

  SUBCASE("a certificate from the test CA is accepted once the CA is added") {
    auto identity = certificates.issue("server", {"IP:127.0.0.1", "localhost"});
    for (std::string host : {"127.0.0.1", "localhost"}) {
      CAPTURE(host);
      auto run = fetchOverTLS(identity, certificates.caPath(), host);
      CHECK_FALSE(run.error);
      CHECK(run.body == "private tile");
      CHECK(run.eventsText == "trust, response 200, data, complete");
      REQUIRE(run.challenges.size() == 1);
      CHECK(run.challenges[0].serverTrust->host == host);
      CHECK(run.challenges[0].serverTrust->certificates.size() >= 1);
      CHECK(run.challenges[0].serverTrust->certificates[0].find("BEGIN CERTIFICATE") !=
            std::string::npos);
    }
  }
  SUBCASE("the same certificate without the CA is refused") {
    auto identity = certificates.issue("server", {"IP:127.0.0.1"});
    auto run = fetchOverTLS(identity, std::nullopt);
    REQUIRE(run.error);
    CHECK(run.error->code == kURLErrorServerCertificateHasUnknownRoot);
    CHECK(run.eventsText == "complete " + std::to_string(run.error->code));
  }
  SUBCASE("a self-signed certificate is refused even with the CA") {
    auto identity = certificates.issue("self", {"IP:127.0.0.1"}, true);
    auto run = fetchOverTLS(identity, certificates.caPath());
    REQUIRE(run.error);
    CHECK(run.error->code == kURLErrorServerCertificateHasUnknownRoot);
  }
  SUBCASE("a certificate for another host name is refused") {
    auto identity = certificates.issue("other", {"tiles.example.com"});
    auto run = fetchOverTLS(identity, certificates.caPath());
    REQUIRE(run.error);
    CHECK(run.error->code == kURLErrorServerCertificateUntrusted);
  }
  SUBCASE("the delegate may still refuse a verified server") {
    auto identity = certificates.issue("server", {"IP:127.0.0.1"});
    auto run = fetchOverTLS(identity, certificates.caPath(), "127.0.0.1", [](RecordingDelegate& d) {
      d.onChallenge = [](const URLAuthenticationChallenge&) {
        return std::pair{AuthChallengeDisposition::CancelAuthenticationChallenge,
                         std::optional<URLCredential>()};
      };
    });
    CHECK(run.eventsText == "trust, complete -999");
    CHECK(run.body.empty());
  }
}

}  // namespace
}  // namespace platform
