/*
 * Turns click-tracking messages into text codes and back, and reads server and client event ids.
 * Encoders build a fresh click-tracking message and write "0" plus web-safe base64, either through
 * the shared unpadded prefix helper or through PaddedWebsafe. KRVDecodeVZC dispatches on the
 * leading character: "0" goes to base64 proto decoding after restoring padding, and "1" goes to
 * DecodeItems. The client event id decoder splits on ':' and hands its first part to the server
 * decoder.
 */
#include "services/click_tracking.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/internal_report.h"
#include "fetcher/string_encoding.h"
#include "platform/foundation/exception.h"
#include "proto/coded_input_stream.h"
#include "proto/messages/click_tracking_cgi.pb.h"
#include "proto/messages/eventid.pb.h"
#include "proto/proto_files.h"
#include "services/string_components.h"

namespace {

// Sentinel style value meaning that no style is set on the message.
constexpr uint32_t kNoStyle = 0xFFFFFFFF;
// Added to the decoded low address part to form the server address.
constexpr uint32_t kEventIdNetwork = 0x0A000000;  // 10.0.0.0

std::string PaddedWebsafe(const KRVx_LOGClickTrackingCGI& message) {
  auto codec = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding();
  // When the encoder yields no text, the result is just "0".
  return "0" + codec->encode(message.data()).value_or("");
}

// The platform's integer value of a text: leading spaces and a sign, then digits; 0 when the
// text does not start with a number, clamped to the 32-bit range.
int32_t IntegerValue(const std::string& text) {
  // No end pointer is checked, so trailing text is ignored: " 12abc" gives 12 and "x" gives 0. A
  // value beyond the long long range arrives saturated and is then clamped like any other.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::shared_ptr<KRVx_LOGClickTrackingCGI> DecodeItems(const std::string& items) {
  auto message = KRVx_LOGClickTrackingCGI::message();
  for (const auto& item : ComponentsSeparatedByCharacter(items, ',')) {
    // Each item needs a letter, a colon and at least one more character. "t:" (too short) and "t5"
    // (no colon) reject the whole code, as does the empty item left by the bare code "1".
    if (item.size() < 3 || item[1] != ':') return nullptr;
    // A non-numeric value is accepted as 0, so "t:x" sets veType to 0.
    const int32_t value = IntegerValue(item.substr(2));
    switch (item[0]) {
      case 'r':
        message->setResultIndex(value);
        break;
      case 's':
        message->setPageStart(value);
        break;
      case 't':
        message->setVeType(value);
        break;
      case 'y':
        message->setStyle(value);
        break;
      case 'e':
        message->setElementIndex(value);
        break;
      case 'i':
        message->setVeIndex(value);
        break;
      default:
        break;  // Letters of other fields are accepted and ignored.
    }
  }
  // Fields whose letters never appear keep the message's defaults.
  return message;
}

}  // namespace

std::string KRVEncodeVZC(const KRVx_LOGClickTrackingCGI& message) {
  return KRVWebsafeEncodeAndPrefixProto(message);
}

std::string KRVMakeVZC(int32_t veType) {
  auto message = KRVx_LOGClickTrackingCGI::message();
  message->setVeType(veType);
  return KRVEncodeVZC(*message);
}

std::string KRVOffroadVzc(int32_t veIndex, int32_t veType) {
  auto message = KRVx_LOGClickTrackingCGI::message();
  message->setVeIndex(veIndex);
  message->setVeType(veType);
  return PaddedWebsafe(*message);
}

std::string KRVLocalVzc(int32_t veType, int32_t veIndex, int32_t elementIndex, uint32_t style) {
  auto message = KRVx_LOGClickTrackingCGI::message();
  // pageStart is set explicitly to 0 so that it reads back as present.
  message->setPageStart(0);
  message->setElementIndex(elementIndex);
  message->setVeIndex(veIndex);
  message->setVeType(veType);
  // Any other value, 7 for example, is stored with its bits reinterpreted as a signed 32-bit
  // integer.
  if (style != kNoStyle) message->setStyle(static_cast<int32_t>(style));
  return PaddedWebsafe(*message);
}

std::shared_ptr<KRVx_LOGClickTrackingCGI> KRVDecodeVZC(const std::string& code) {
  if (code.empty()) return nullptr;
  if (code[0] == '0') {
    std::string text = code.substr(1);
    // Pads up to a multiple of four characters. Six characters get two '=', and eight get none
    // because of the outer % 4.
    text.append((4 - text.size() % 4) % 4, '=');
    try {
      // Decoding failures surface as platform::Exception and become null below.
      return std::static_pointer_cast<KRVx_LOGClickTrackingCGI>(
          KRVDeprecatedWebsafeDecodeProto(KRVx_LOGClickTrackingCGI::descriptor(), text));
    } catch (const platform::Exception&) {
      return nullptr;
    }
  }
  if (code[0] == '1') return DecodeItems(code.substr(1));
  // Only an unknown leading character is reported; an empty code has already returned null.
  KRV_REPORT_ERROR_INTERNAL("Unknown leading character attempting to parse VZC %s", code.c_str());
  return nullptr;
}

std::shared_ptr<KRVx_EIDEventIdMessage> KRVx_DecodeEventIdMessage(const std::string& text) {
  // Text containing ':' is the client form and is refused here.
  if (text.empty() || text.find(':') != std::string::npos) return nullptr;
  auto bytes = KRVx_QXBStringEncoding::rfc4648Base64WebsafeStringEncoding()->decode(text);
  if (!bytes || bytes->empty()) return nullptr;
  try {
    KRVx_PBCodedInputStream input(*bytes);
    // Field order is fixed: a little-endian 32-bit seconds value, then three varints. A stream
    // exception from any read ends in null.
    const uint32_t seconds = input.readFixed32();
    const int32_t micros = input.readInt32();
    const int32_t address = input.readInt32();
    const int32_t process = input.readInt32();
    // Trailing bytes make the id invalid, so exactly these four fields must fill the bytes.
    if (!input.isAtEnd()) return nullptr;
    auto message = KRVx_EIDEventIdMessage::message();
    // Seconds are widened to 64 bits before multiplying, so a large seconds value cannot overflow
    // 32-bit arithmetic.
    message->setTimeUsec(int64_t{seconds} * 1000000 + micros);
    message->setServerIp(static_cast<uint32_t>(address) + kEventIdNetwork);
    message->setProcessId(static_cast<uint32_t>(process));
    return message;
  } catch (const platform::Exception&) {
    return nullptr;
  }
}

std::shared_ptr<KRVx_EIDClientEventIdMessage> KRVx_DecodeClientEventIdMessage(
    const std::string& text) {
  if (text.empty()) return nullptr;
  const auto parts = ComponentsSeparatedByCharacter(text, ':');
  // Three or more parts, as in "a:b:c", are refused.
  if (parts.size() >= 3) return nullptr;
  auto message = KRVx_EIDClientEventIdMessage::message();
  // An empty base part is allowed, so ":7" gives a message with only a counter.
  if (!parts[0].empty()) {
    auto base = KRVx_DecodeEventIdMessage(parts[0]);
    if (!base) return nullptr;
    message->setBase(base);
  }
  // Without a colon, or with nothing after it, the counter stays unset.
  if (parts.size() == 2 && !parts[1].empty()) {
    const std::string& counter = parts[1];
    char* end = nullptr;
    // errno is cleared first so that ERANGE can only come from this strtoll call.
    errno = 0;
    const long long value = std::strtoll(counter.c_str(), &end, 10);
    // The whole counter must be consumed ("12x" fails), and its first character must be a sign or
    // digit, which refuses the leading spaces strtoll would skip (" 1"). Out-of-range values fail
    // through ERANGE.
    if (errno == ERANGE || end != counter.c_str() + counter.size() ||
        !(counter[0] == '-' || counter[0] == '+' || (counter[0] >= '0' && counter[0] <= '9'))) {
      return nullptr;
    }
    message->setClientCounter(value);
  }
  return message;
}

bool KRVGetVisualElementParameters(const KRVVisualElementRoles& object, std::string* ei,
                                   std::string* vzc, int32_t* veType) {
  bool applied = false;
  // Both roles can be present at once; each role writes only its own outputs, and null output
  // pointers are skipped.
  if (object.server) {
    if (ei) *ei = object.server->ei();
    if (vzc) *vzc = object.server->vzc();
    applied = true;
  }
  if (object.client) {
    if (veType) *veType = object.client->veType();
    applied = true;
  }
  return applied;
}
