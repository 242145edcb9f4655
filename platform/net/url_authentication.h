#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a challenge asks for: the server's certificates to be trusted, or a user and password
// for HTTP authentication of a server or a proxy.
enum class URLAuthenticationMethod { ServerTrust, HTTPBasic, HTTPDigest };

struct URLProtectionSpace {
  std::string host;
  int port = 0;
  std::string protocol;  // "http" or "https"
  std::string realm;
  URLAuthenticationMethod authenticationMethod = URLAuthenticationMethod::HTTPBasic;
  bool isProxy = false;
};

// The certificates a server presented, already verified against the trusted roots and the host
// name: a server-trust challenge is asked only about a connection the platform accepted, so an
// answer can refuse it but never accept an untrusted one.
struct ServerTrust {
  std::string host;
  // The chain as PEM texts, the server's certificate first.
  std::vector<std::string> certificates;
};

struct URLCredential {
  static URLCredential withUser(std::string user, std::string password) {
    URLCredential credential;
    credential.user = std::move(user);
    credential.password = std::move(password);
    return credential;
  }
  static URLCredential forTrust() {
    URLCredential credential;
    credential.trustsServer = true;
    return credential;
  }

  std::string user;
  std::string password;
  bool trustsServer = false;
};

struct URLAuthenticationChallenge {
  URLProtectionSpace protectionSpace;
  // How many answers to challenges of this space failed before on this task.
  int previousFailureCount = 0;
  std::optional<ServerTrust> serverTrust;
};

enum class AuthChallengeDisposition { UseCredential = 0, PerformDefaultHandling = 1, CancelAuthenticationChallenge = 2 };
enum class ResponseDisposition { Cancel = 0, Allow = 1 };

}  // namespace platform
