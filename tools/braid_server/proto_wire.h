#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Just enough of the protocol-buffer wire format for the test server's handlers, written apart
// from the SDK's message code so that the server checks the client instead of agreeing with it.
namespace braid_server {

class ProtoWriter {
 public:
  const std::string& bytes() const { return bytes_; }

  void varintField(int field, uint64_t value);
  void fixed64Field(int field, uint64_t value);
  void bytesField(int field, std::string_view bytes);
  void startGroup(int field);
  void endGroup(int field);

 private:
  void varint(uint64_t value);
  void tag(int field, int wireType);

  std::string bytes_;
};

// Calls `visit` with each field's number, its bytes for length-delimited fields and its value
// for varints (the other is empty or 0). Throws WireError on malformed input.
using ProtoFieldVisitor = std::function<void(int field, std::string_view bytes, uint64_t value)>;
void ForEachProtoField(std::string_view message, const ProtoFieldVisitor& visit);

}  // namespace braid_server
