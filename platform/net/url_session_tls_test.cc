/*
 * Checks the session's TLS peer verification and its proxy authentication against loopback servers
 * that use certificates from a test CA. fetchOverTLS starts a TLS server with a given identity,
 * runs one GET through a fresh session and returns what the recording delegate saw. TunnelProxy is
 * a small CONNECT proxy on its own thread; it demands Basic credentials and forwards bytes to
 * loopback. In the delegate's events text, "trust" marks the server-trust challenge and "complete
 * <code>" a completion with an error.
 */
#include <doctest/doctest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/net/net_test_support.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"

namespace platform {
namespace {

using testing::LoopbackServer;
using testing::RecordingDelegate;
using testing::ScratchRoot;
using testing::TestCertificates;

// Runs one GET against a TLS server with the identity; answers the error of the task.
struct TLSRun {
  // Empty when the task succeeded.
  std::optional<Error> error;
  std::string eventsText;
  // Every authentication challenge the delegate received, in order.
  std::vector<URLAuthenticationChallenge> challenges;
  std::string body;
};

// caFile, when set, is added to the trusted roots. host picks the name the URL uses, which the
// certificate must match. prepare lets a test set delegate callbacks before the session is made.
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
  // The results are copied out before the session is invalidated and the server goes out of scope.
  TLSRun run{delegate->error(), delegate->eventsText(), delegate->challenges(), delegate->body()};
  session->invalidateAndCancel();
  return run;
}

TEST_CASE("TLS peers are verified against the trusted roots and the host name") {
  ScratchRoot root;
  TestCertificates certificates(root);

  SUBCASE("a certificate from the test CA is accepted once the CA is added") {
    // The certificate names both the loopback address (IP:) and localhost, so either host in the
    // URL matches.
    auto identity = certificates.issue("server", {"IP:127.0.0.1", "localhost"});
    for (std::string host : {"127.0.0.1", "localhost"}) {
      CAPTURE(host);
      auto run = fetchOverTLS(identity, certificates.caPath(), host);
      CHECK_FALSE(run.error);
      CHECK(run.body == "private tile");
      CHECK(run.eventsText == "trust, response 200, data, complete");
      REQUIRE(run.challenges.size() == 1);
      // The trust challenge carries the host exactly as written in the URL, along with the
      // server's certificates as PEM text.
      CHECK(run.challenges[0].serverTrust->host == host);
      CHECK(run.challenges[0].serverTrust->certificates.size() >= 1);
      CHECK(run.challenges[0].serverTrust->certificates[0].find("BEGIN CERTIFICATE") !=
            std::string::npos);
    }
  }
  SUBCASE("the same certificate without the CA is refused") {
    auto identity = certificates.issue("server", {"IP:127.0.0.1"});
    // Without the test CA, the chain has no trusted root.
    auto run = fetchOverTLS(identity, std::nullopt);
    REQUIRE(run.error);
    CHECK(run.error->code == kURLErrorServerCertificateHasUnknownRoot);
    CHECK(run.eventsText == "complete " + std::to_string(run.error->code));
  }
  SUBCASE("a self-signed certificate is refused even with the CA") {
    // A self-signed identity was not issued by the CA, so adding the CA does not help.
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
  // The trust challenge still reaches the delegate after verification passes. Cancelling it ends
  // the task with error -999 and no body.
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

// A CONNECT proxy on loopback that asks for Basic credentials and tunnels every host name to
// 127.0.0.1, so a test can reach its TLS server under a name that is not loopback (requests to
// loopback never use a proxy).
class TunnelProxy {
 public:
  // Binding to port 0 on loopback lets the system pick a free port, which getsockname reads back.
  // The accept loop then starts on its own thread.
  explicit TunnelProxy(std::string expectedAuthorization)
      : expected_(std::move(expectedAuthorization)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // shutdown wakes the blocked accept so that serve() returns and the thread can be joined. The
  // socket is closed only after the join.
  ~TunnelProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  int refusals() const { return refusals_; }
  int tunnels() const { return tunnels_; }

 private:
  // Clients are served one at a time, so an open tunnel holds back any further connection until it
  // ends.
  void serve() {
    while (!stopping_) {
      int client = ::accept(listener_, nullptr, nullptr);
      // accept fails once the listener is shut down, and that ends the loop.
      if (client < 0) return;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    // The head is read one byte at a time up to the blank line, so no tunnelled bytes are taken
    // from the socket. A request without the expected credentials gets a 407 with realm "gateway".
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1) head += c;
    // The match includes the trailing CRLF, so a value that only starts with the expected one does
    // not pass.
    if (head.find("Proxy-Authorization: " + expected_ + "\r\n") == std::string::npos) {
      ++refusals_;
      std::string reply =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
          "realm=\"gateway\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      return;
    }
    // "CONNECT host:port HTTP/1.1": the port is kept, the host becomes 127.0.0.1.
    auto colon = head.find(':', 8);
    // The search starts at index 8, past "CONNECT ", so it finds the colon before the port. stoi
    // stops at the space, so "CONNECT tiles.test:4433 HTTP/1.1" gives 4433.
    int targetPort = std::stoi(head.substr(colon + 1));
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(targetPort));
    if (upstream < 0 ||
        ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      // As a real proxy does: a tunnel it cannot open is a 502, never a connection closed
      // without an answer (which the client can only report as a lost connection).
      if (upstream >= 0) ::close(upstream);
      std::string reply =
          "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      return;
    }
    ++tunnels_;
    std::string reply = "HTTP/1.1 200 Connection established\r\n\r\n";
    ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Bytes are forwarded both ways until either side closes, a send falls short, or poll times
    // out.
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[16384];
    // Bounded: a tunnel idle for 5 s is closed.
    while (::poll(fds, 2, 5000) > 0) {
      bool closed = false;
      for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        ssize_t n = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
        // A short send ends the tunnel rather than retrying the rest.
        if (n <= 0 || ::send(fds[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
          closed = true;
        }
      }
      if (closed) break;
    }
    ::close(upstream);
  }

  std::string expected_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // These counters are changed on the proxy thread and read on the test thread, which is why they
  // are atomic.
  std::atomic<int> refusals_{0};
  std::atomic<int> tunnels_{0};
};

TEST_CASE("a proxy's Basic challenge is answered and TLS is verified through the tunnel") {
  ScratchRoot root;
  TestCertificates certificates(root);
  auto identity = certificates.issue("tiles", {"tiles.test"});
  LoopbackServer server(identity);
  server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("through the proxy", "text/plain");
  });
  server.start();
  // The expected header value is "Basic " followed by the base64 of "relay:pass".
  TunnelProxy proxy("Basic " + Data::fromString("relay:pass").base64String());

  auto delegate = std::make_shared<RecordingDelegate>();
  // Credentials are offered only for the first proxy challenge. A repeated proxy failure, or any
  // other challenge such as server trust, falls to default handling.
  delegate->onChallenge = [](const URLAuthenticationChallenge& challenge) {
    if (challenge.protectionSpace.isProxy && challenge.previousFailureCount == 0) {
      return std::pair{AuthChallengeDisposition::UseCredential,
                       std::optional(URLCredential::withUser("relay", "pass"))};
    }
    return std::pair{AuthChallengeDisposition::PerformDefaultHandling,
                     std::optional<URLCredential>()};
  };
  URLSessionConfiguration configuration;
  configuration.additionalCAFile = certificates.caPath();
  configuration.proxyURL = "http://127.0.0.1:" + std::to_string(proxy.port());
  auto session = URLSession::sessionWithConfiguration(configuration, delegate);
  auto url = *URL::fromString("https://tiles.test:" + std::to_string(server.port()) + "/secure");
  session->dataTaskWithRequest(URLRequest(url))->resume();
  REQUIRE(delegate->waitForCompletions());
  CHECK(delegate->eventsText() == "challenge 0, trust, response 200, data, complete");
  CHECK(delegate->body() == "through the proxy");
  auto challenge = delegate->challenges().at(0);
  CHECK(challenge.protectionSpace.isProxy);
  CHECK(challenge.protectionSpace.realm == "gateway");
  CHECK(challenge.protectionSpace.port == proxy.port());
  // The first CONNECT carries no credentials and is refused. The retry with credentials then opens
  // exactly one tunnel.
  CHECK(proxy.refusals() == 1);
  CHECK(proxy.tunnels() == 1);
  session->invalidateAndCancel();
}

}  // namespace
}  // namespace platform
