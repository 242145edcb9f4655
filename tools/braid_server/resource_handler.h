#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace braid_server {

class BraidTestServer;

// Request 39: server resources (style tables, icons and other files) by URL. Each request names
// one URL; the reply holds one response with the resource's code, a hash of its body, the body
// and its content type. A URL the handler does not know is answered with code 404.
class ResourceHandler {
 public:
  struct Resource {
    std::string body;
    std::string contentType = "application/octet-stream";
    // A code other than 200 goes out without a body.
    int responseCode = 200;
  };
  struct Request {
    std::string url;
    std::string referer;
  };

  ResourceHandler();

  // Answers request 39 of the server from now on; the server may outlive the handler object.
  void install(BraidTestServer& server);
  void setResource(const std::string& url, Resource resource);
  std::vector<Request> requests() const;
  size_t requestCount(const std::string& url) const;

  // The response message for a request message.
  std::string handle(const std::string& requestMessage);

 private:
  struct State {
    mutable std::mutex mutex;
    std::map<std::string, Resource> resources;
    std::vector<Request> requests;
  };
  std::shared_ptr<State> state_;
};

// The hash the server sends along with a body (64-bit FNV-1a).
uint64_t ResourceHash(const std::string& body);

}  // namespace braid_server
