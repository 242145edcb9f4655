#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "proto/pb_generated_message.h"
#include "services/java_data_input.h"
#include "services/java_data_output.h"

class KRVx_PBExtensionRegistry;

namespace krvcore::braid {

// The framing of protocol-buffer messages on the server stream: a signed 32-bit big-endian
// length L, then |L| bytes. L >= 0: the serialized message (L = 0 is an empty message).
// L < 0: compressed bytes (zlib or gzip, told apart by their header) that inflate to it.
// Writers always write the plain form; only servers compress.
class JavaDataInputPBSupport {
 public:
  // Inflated frames larger than this fail like a frame that does not inflate: a reply of a few
  // bytes must not be able to make us allocate gigabytes.
  static constexpr size_t kDefaultMaxInflatedLength = size_t{32} << 20;
  static size_t MaxInflatedLength();
  // 0 restores the default.
  static void SetMaxInflatedLength(size_t bytes);

  explicit JavaDataInputPBSupport(utils::JavaDataInput* input) : input_(input) {}

  // The payload of the next frame, inflated when compressed. Nothing, with the inflater's
  // error, when it does not inflate (its bytes are consumed all the same). A length of -2^31
  // has no size: the stream cannot be followed any further, which is reported as running out
  // (NotEnoughDataException).
  std::optional<platform::Data> DataForSubdata(std::optional<platform::Error>* error);
  // DataForSubdata, then the message parsed as messageClass; nothing with the inflater's or
  // the parser's error.
  KRVx_PBMessagePtr ReadProtocolBufferOfClass(const KRVx_PBDescriptor* messageClass,
                                              const KRVx_PBExtensionRegistry* extensionRegistry,
                                              std::optional<platform::Error>* error);
  // Moves past the next frame without looking at it.
  void SkipSubdata();

 private:
  // |L| of the next frame, and whether it is compressed.
  size_t ReadFrameLength(bool* compressed);

  utils::JavaDataInput* input_;
};

class JavaDataOutputPBSupport {
 public:
  explicit JavaDataOutputPBSupport(utils::JavaDataOutput* output) : output_(output) {}

  // The length, then the serialized message unless it is empty.
  void WriteProtocolBuffer(const KRVx_PBGeneratedMessage& message);

 private:
  utils::JavaDataOutput* output_;
};

}  // namespace krvcore::braid
