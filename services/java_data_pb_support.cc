/*
 * Reads and writes length-prefixed protocol-buffer frames, in which a negative length marks a
 * compressed payload. ReadFrameLength decodes the prefix for both DataForSubdata and SkipSubdata,
 * so reading a frame and skipping it consume the same bytes. ReadProtocolBufferOfClass adds
 * parsing on top of DataForSubdata. A process-wide atomic caps how large an inflated frame may
 * grow.
 */
#include "services/java_data_pb_support.h"

#include <atomic>
#include <climits>

#include "base/internal_report.h"
#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/exception.h"

namespace krvcore::braid {
namespace {

// This value is shared by every reader and can be changed at run time through
// SetMaxInflatedLength. It is atomic so that a read on another thread sees a whole value.
std::atomic<size_t> gMaxInflatedLength{JavaDataInputPBSupport::kDefaultMaxInflatedLength};

}  // namespace

size_t JavaDataInputPBSupport::MaxInflatedLength() { return gMaxInflatedLength.load(); }

void JavaDataInputPBSupport::SetMaxInflatedLength(size_t bytes) {
  // A cap of zero would reject every compressed frame, so zero is taken as a request for the
  // default.
  gMaxInflatedLength.store(bytes == 0 ? kDefaultMaxInflatedLength : bytes);
}

size_t JavaDataInputPBSupport::ReadFrameLength(bool* compressed) {
  const int32_t length = input_->ReadInt();
  // -2^31 has no positive counterpart in int32_t, so negating it below would overflow. It is
  // treated instead as the stream running out.
  if (length == INT32_MIN) {
    KRVCLog("Frame length %d has no size", length);
    throw utils::DataInputProvider::NotEnoughDataException();
  }
  *compressed = length < 0;
  // A prefix of -5 gives 5 with compressed set; a prefix of 5 gives 5, plain.
  return static_cast<size_t>(length < 0 ? -length : length);
}

std::optional<platform::Data> JavaDataInputPBSupport::DataForSubdata(
    std::optional<platform::Error>* error) {
  bool compressed = false;
  const size_t length = ReadFrameLength(&compressed);
  // The payload is read before inflation, so a frame that fails to inflate has still been consumed
  // whole.
  platform::Data payload = input_->ReadDataOfLength(length);
  if (!compressed) return payload;
  std::optional<platform::Error> inflateError;
  std::optional<platform::Data> inflated =
      KRVx_qxb_dataByInflatingData(payload, &inflateError, MaxInflatedLength());
  if (!inflated) {
    // Empty input inflates to nothing without an error; a frame still owes us a message.
    if (error)
      *error = inflateError.value_or(
          platform::Error(kKRVx_QXBNSDataZlibErrorDomain, kKRVx_QXBNSDataZlibErrorInternal));
    return std::nullopt;
  }
  return inflated;
}

KRVx_PBMessagePtr JavaDataInputPBSupport::ReadProtocolBufferOfClass(
    const KRVx_PBDescriptor* messageClass, const KRVx_PBExtensionRegistry* extensionRegistry,
    std::optional<platform::Error>* error) {
  std::optional<platform::Error> frameError;
  std::optional<platform::Data> data = DataForSubdata(&frameError);
  if (!data) {
    if (error) *error = frameError;
    return nullptr;
  }
  return KRVx_PBGeneratedMessage::parseFromData(messageClass, *data, extensionRegistry, error);
}

void JavaDataInputPBSupport::SkipSubdata() {
  bool compressed = false;
  const size_t length = ReadFrameLength(&compressed);
  // A zero-length frame has nothing to skip.
  if (length > 0) input_->SkipBytes(length);
}

void JavaDataOutputPBSupport::WriteProtocolBuffer(const KRVx_PBGeneratedMessage& message) {
  const platform::Data bytes = message.data();
  // A larger message could not be given a non-negative int32 length prefix.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    throw platform::Exception(platform::kInvalidArgumentException, "Message too large for a frame");
  }
  output_->WriteInt(static_cast<int32_t>(bytes.size()));
  if (!bytes.empty()) output_->WriteData(bytes);
}

}  // namespace krvcore::braid
