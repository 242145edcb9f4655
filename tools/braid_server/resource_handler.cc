/*
 * Answers request 39. handle reads the URL and referer from the request, records the request,
 * looks the URL up among the set resources, and writes one response group. Every copy of a handler
 * shares one State through the shared_ptr, so the copy installed in the server and the test's own
 * object see the same resources and requests. The mutex guards both.
 */
#include "tools/braid_server/resource_handler.h"

#include "tools/braid_server/braid_test_server.h"
#include "tools/braid_server/proto_wire.h"

namespace braid_server {

namespace {

// Fields of the resource request and of a response group.
constexpr int kRequestURLField = 4;
constexpr int kRequestRefererField = 9;
constexpr int kResponseGroupField = 1;
constexpr int kURLField = 2;
constexpr int kResponseCodeField = 3;
constexpr int kHashField = 4;
constexpr int kBodyField = 6;
constexpr int kContentTypeField = 7;

}  // namespace

// Each byte is XORed in, then the hash is multiplied by the prime. An empty body returns the
// starting value unchanged.
uint64_t ResourceHash(const std::string& body) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

ResourceHandler::ResourceHandler() : state_(std::make_shared<State>()) {}

void ResourceHandler::install(BraidTestServer& server) {
  // The lambda owns this copy, which keeps State alive after the test's handler object is gone.
  ResourceHandler handler = *this;  // shares the state
  server.setMessageHandler(
      39, [handler](const std::string& message) mutable { return handler.handle(message); });
}

void ResourceHandler::setResource(const std::string& url, Resource resource) {
  std::lock_guard lock(state_->mutex);
  state_->resources[url] = std::move(resource);
}

std::vector<ResourceHandler::Request> ResourceHandler::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

size_t ResourceHandler::requestCount(const std::string& url) const {
  std::lock_guard lock(state_->mutex);
  size_t count = 0;
  // Counts only exact URL matches, duplicates included.
  for (const Request& request : state_->requests) count += request.url == url ? 1 : 0;
  return count;
}

std::string ResourceHandler::handle(const std::string& requestMessage) {
  Request request;
  // A repeated field overwrites the earlier one. A request without a URL is looked up as the empty
  // string.
  ForEachProtoField(requestMessage, [&](int field, std::string_view bytes, uint64_t) {
    if (field == kRequestURLField) request.url = std::string(bytes);
    if (field == kRequestRefererField) request.referer = std::string(bytes);
  });
  Resource resource;
  {
    std::lock_guard lock(state_->mutex);
    // Recorded before the lookup, so unknown URLs appear in requests() too.
    state_->requests.push_back(request);
    auto found = state_->resources.find(request.url);
    if (found == state_->resources.end()) {
      // The default Resource gives an empty body and the octet-stream content type alongside the
      // 404.
      resource.responseCode = 404;
    } else {
      resource = found->second;
    }
  }
  ProtoWriter writer;
  writer.startGroup(kResponseGroupField);
  writer.bytesField(kURLField, request.url);
  writer.varintField(kResponseCodeField, static_cast<uint64_t>(resource.responseCode));
  // A non-200 reply carries hash 0 and no body field, but still its content type.
  bool ok = resource.responseCode == 200;
  writer.fixed64Field(kHashField, ok ? ResourceHash(resource.body) : 0);
  if (ok) writer.bytesField(kBodyField, resource.body);
  writer.bytesField(kContentTypeField, resource.contentType);
  writer.endGroup(kResponseGroupField);
  return writer.bytes();
}

}  // namespace braid_server
