#pragma once

// Test support (included by tests only): certificates made here with OpenSSL, cpp-httplib
// servers on 127.0.0.1, and a delegate that records what a session reports.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/directories_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_session.h"

namespace platform::testing {

// A key and a certificate as PEM files.
struct PEMIdentity {
  std::string certificatePath;
  std::string keyPath;
};

// A throw-away CA and certificates issued by it (or by themselves), written into a scratch
// directory. Keys are P-256: quick to make on every run.
class TestCertificates {
 public:
  explicit TestCertificates(const ScratchRoot& root) : root_(root) {
    caKey_ = makeKey();
    caCert_ = makeCertificate(caKey_.get(), "KRV Test CA", {}, nullptr, nullptr, true);
    caPath_ = root_ / "ca.pem";
    writeCertificate(caCert_.get(), caPath_);
  }

  const std::string& caPath() const { return caPath_; }

  // A server identity for the names (DNS names, or IP addresses as "IP:127.0.0.1"), signed by
  // the CA, or by itself when selfSigned.
  PEMIdentity issue(const std::string& fileStem, const std::vector<std::string>& names,
                    bool selfSigned = false) {
    auto key = makeKey();
    auto cert = selfSigned
                    ? makeCertificate(key.get(), "KRV Test Server", names, nullptr, nullptr, false)
                    : makeCertificate(key.get(), "KRV Test Server", names, caCert_.get(),
                                      caKey_.get(), false);
    PEMIdentity identity{root_ / (fileStem + ".pem"), root_ / (fileStem + ".key")};
    writeCertificate(cert.get(), identity.certificatePath);
    FILE* file = std::fopen(identity.keyPath.c_str(), "w");
    PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    return identity;
  }

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key makeKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

  static void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }

  Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName,
                              const std::vector<std::string>& names, X509* issuer,
                              EVP_PKEY* issuerKey, bool isCA) {
    Certificate cert(X509_new(), &X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial_);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    addExtension(cert.get(), issuer, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "CA:FALSE");
    if (isCA) addExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    std::string alternatives;
    for (const auto& entry : names) {
      if (!alternatives.empty()) alternatives += ",";
      alternatives += entry.starts_with("IP:") ? entry : "DNS:" + entry;
    }
    if (!alternatives.empty()) addExtension(cert.get(), issuer, NID_subject_alt_name, alternatives);
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
  }

  static void writeCertificate(X509* cert, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_X509(file, cert);
    std::fclose(file);
  }

  const ScratchRoot& root_;
  Key caKey_{nullptr, &EVP_PKEY_free};
  Certificate caCert_{nullptr, &X509_free};
  std::string caPath_;
  long serial_ = 0;
};

// A cpp-httplib server on 127.0.0.1 and a port of the kernel's choice, plain or TLS, serving on
// its own thread until destroyed. Handlers are set on server() before start().
class LoopbackServer {
 public:
  LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
  explicit LoopbackServer(const PEMIdentity& identity)
      : server_(std::make_unique<httplib::SSLServer>(identity.certificatePath.c_str(),
                                                     identity.keyPath.c_str())),
        tls_(true) {}
  ~LoopbackServer() {
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& server() { return *server_; }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // The socket listens from the bind on, so requests queue until the accept loop runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the destructor joining a
    // server that never stops: return only once it is running (bounded).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }

  int port() const { return port_; }
  // "http://127.0.0.1:port" + path (https for a TLS server); host may name another loopback
  // form ("localhost").
  URL url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return *URL::fromString((tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) +
                            path);
  }

  // Holds a handler until release() (or the server's end): for replies that must stall for
  // as long as a test needs, without sleeping.
  bool waitForRelease() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return isReleased_; });
    return true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    isReleased_ = true;
    released_.notify_all();
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool isReleased_ = false;
};

// Records a session's callbacks in order and answers its questions as the test says. Events
// are short texts ("response 200", "data", "complete -999", …).
class RecordingDelegate : public URLSessionDelegate {
 public:
  std::function<std::optional<URLRequest>(const HTTPURLResponse&, const URLRequest&)> onRedirect;
  std::function<ResponseDisposition(const HTTPURLResponse&)> onResponse;
  std::function<std::pair<AuthChallengeDisposition, std::optional<URLCredential>>(
      const URLAuthenticationChallenge&)>
      onChallenge;
  std::function<std::shared_ptr<InputStream>()> onNeedBodyStream;
  std::function<void(const Task&, const Data&)> onData;
  std::function<void(const URL&)> onDownloaded;

  void willPerformHTTPRedirection(URLSession&, const Task&, const HTTPURLResponse& response,
                                  URLRequest proposed,
                                  std::function<void(std::optional<URLRequest>)> done) override {
    record("redirect " + std::to_string(response.statusCode));
    done(onRedirect ? onRedirect(response, proposed) : std::optional<URLRequest>(proposed));
  }
  void didReceiveResponse(URLSession&, const Task&, const HTTPURLResponse& response,
                          std::function<void(ResponseDisposition)> done) override {
    record("response " + std::to_string(response.statusCode));
    done(onResponse ? onResponse(response) : ResponseDisposition::Allow);
  }
  void didReceiveChallenge(
      URLSession&, const Task&, const URLAuthenticationChallenge& challenge,
      std::function<void(AuthChallengeDisposition, std::optional<URLCredential>)> done) override {
    bool trust =
        challenge.protectionSpace.authenticationMethod == URLAuthenticationMethod::ServerTrust;
    record(trust ? "trust" : "challenge " + std::to_string(challenge.previousFailureCount));
    {
      std::lock_guard lock(mutex_);
      challenges_.push_back(challenge);
    }
    if (onChallenge) {
      auto [disposition, credential] = onChallenge(challenge);
      done(disposition, credential);
    } else {
      done(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    }
  }
  void didReceiveData(URLSession&, const Task& task, const Data& data) override {
    {
      std::lock_guard lock(mutex_);
      body_ += data.toString();
      if (events_.empty() || events_.back() != "data") events_.push_back("data");
    }
    if (onData) onData(task, data);
  }
  void needNewBodyStream(URLSession&, const Task&,
                         std::function<void(std::shared_ptr<InputStream>)> done) override {
    record("need body");
    done(onNeedBodyStream ? onNeedBodyStream() : nullptr);
  }
  void didSendBodyData(URLSession&, const Task&, int64_t, int64_t total, int64_t) override {
    std::lock_guard lock(mutex_);
    sent_ = total;
  }
  void didWriteData(URLSession&, const Task&, int64_t, int64_t total, int64_t) override {
    std::lock_guard lock(mutex_);
    written_ = total;
  }
  void didResumeAtOffset(URLSession&, const Task&, int64_t offset, int64_t) override {
    record("resumed " + std::to_string(offset));
  }
  void didFinishDownloadingToURL(URLSession&, const Task&, const URL& location) override {
    record("downloaded");
    if (onDownloaded) onDownloaded(location);
  }
  void didCompleteWithError(URLSession&, const Task&, const std::optional<Error>& error) override {
    std::lock_guard lock(mutex_);
    events_.push_back(error ? "complete " + std::to_string(error->code) : "complete");
    error_ = error;
    ++completions_;
  }
  void didBecomeInvalidWithError(URLSession&, const std::optional<Error>&) override {
    record("invalid");
  }
  void didFinishEventsForBackgroundURLSession(URLSession&) override { record("events finished"); }

  // Pumps the main run loop (real time, bounded) until the task count has completed.
  bool waitForCompletions(int count = 1, double timeoutSeconds = 10) {
    return RunLoop::main()->runUntil(
        [&] {
          std::lock_guard lock(mutex_);
          return completions_ >= count;
        },
        timeoutSeconds);
  }
  bool waitForEvent(const std::string& event, double timeoutSeconds = 10) {
    return RunLoop::main()->runUntil(
        [&] {
          std::lock_guard lock(mutex_);
          return std::find(events_.begin(), events_.end(), event) != events_.end();
        },
        timeoutSeconds);
  }

  // The events joined with ", ", for checks that print what they saw.
  std::string eventsText() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& event : events_) text += (text.empty() ? "" : ", ") + event;
    return text;
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string body() const {
    std::lock_guard lock(mutex_);
    return body_;
  }
  std::optional<Error> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  int64_t bytesSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int64_t bytesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<URLAuthenticationChallenge> challenges() const {
    std::lock_guard lock(mutex_);
    return challenges_;
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::string body_;
  std::optional<Error> error_;
  int completions_ = 0;
  int64_t sent_ = 0;
  int64_t written_ = 0;
  std::vector<URLAuthenticationChallenge> challenges_;
};

}  // namespace platform::testing
