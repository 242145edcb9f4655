// Message frames on the server stream: plain, zlib and gzip compressed, empty, and the frames
// that must fail (bad compressed bytes, an inflation past the cap, a length with no size).

#include "services/java_data_pb_support.h"

#include <doctest/doctest.h>

#include <climits>
#include <string>

#include "fetcher/data_zlib_additions.h"
#include "platform/foundation/log_sink.h"
#include "proto/messages/client_properties.pb.h"
#include "services/braid_test_support.h"

using krvcore::braid::JavaDataInputPBSupport;
using krvcore::braid::JavaDataOutputPBSupport;
using krvcore::utils::DataInputProvider;
using krvcore::utils::JavaDataInput;
using krvcore::utils::JavaDataOutput;
using krvcore::utils::PtrDataInputProvider;

namespace {

// Builds a message with the given cohort and a fixed time, so tests can tell frames apart by their
// content.
std::shared_ptr<KRVx_PXHClientPropertiesResponseProto> PropertiesResponse(
    const std::string& cohort) {
  auto message = KRVx_PXHClientPropertiesResponseProto::message();
  message->setNewCohort(cohort);
  message->setRequestFulfillmentTimeMs(42);
  return message;
}

// Writes a frame the way a compressed one arrives: the negated size, then the bytes.
void WriteCompressedFrame(JavaDataOutput& out, const platform::Data& compressed) {
  out.WriteInt(-static_cast<int32_t>(compressed.size()));
  out.WriteData(compressed);
}

// Owns the bytes and the reader chain over them, in declaration order, because provider points
// into data and each later member wraps the one before it.
struct FrameReader {
  explicit FrameReader(platform::Data bytes)
      : data(std::move(bytes)),
        provider(data.bytes(), data.size()),
        input(&provider),
        frames(&input) {}
  KRVx_PBMessagePtr Read(std::optional<platform::Error>* error) {
    return frames.ReadProtocolBufferOfClass(KRVx_PXHClientPropertiesResponseProto::descriptor(),
                                            nullptr, error);
  }
  // This must stay the first member: provider, input and frames are initialized from it in
  // declaration order.
  platform::Data data;
  PtrDataInputProvider provider;
  JavaDataInput input;
  JavaDataInputPBSupport frames;
};

}  // namespace

TEST_CASE("Frames read back plain, compressed and empty") {
  const auto message = PropertiesResponse("cohort-a");
  const platform::Data serialized = message->data();
  JavaDataOutput out;
  JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*message);
  JavaDataOutputPBSupport(&out).WriteProtocolBuffer(
      *KRVx_PXHClientPropertiesResponseProto::message());
  // The same serialized bytes go in once deflated and once gzipped, so both compressed forms must
  // read back as the original message.
  WriteCompressedFrame(out, KRVx_qxb_dataByDeflatingData(serialized).value());
  WriteCompressedFrame(out, KRVx_qxb_dataByGzippingData(serialized).value());
  // The plain frame is the length and the bytes, nothing else; the empty one only a length.
  CHECK(out.data().slice(0, 4) ==
        services_test::Bytes({0, 0, 0, static_cast<uint8_t>(serialized.size())}));
  // The four zero bytes right after the plain frame's length and payload are the empty message's
  // whole frame.
  CHECK(out.data().slice(4 + serialized.size(), 4) == services_test::Bytes({0, 0, 0, 0}));

  FrameReader reader(out.data());
  // Frames are read back in the order they were written.
  const char* forms[] = {"plain", "empty", "zlib", "gzip"};
  for (const char* form : forms) {
    CAPTURE(form);
    std::optional<platform::Error> error;
    KRVx_PBMessagePtr read = reader.Read(&error);
    REQUIRE(read);
    CHECK_FALSE(error.has_value());
    if (std::string(form) == "empty") {
      CHECK(read->serializedSize() == 0);
    } else {
      CHECK(read->isEqual(*message));
    }
  }
  // After four frames every byte has been consumed, so no frame left bytes behind.
  CHECK(reader.input.IsAtEnd());
}

TEST_CASE("Frames that fail leave the stream in step") {
  platform::ScopedLogCapture log;
  const auto next = PropertiesResponse("next");

  SUBCASE("bytes that do not inflate, and skipping a compressed frame") {
    JavaDataOutput out;
    // Two compressed frames of five bytes each, which the test expects not to inflate, followed by
    // one good frame.
    out.WriteInt(-5);
    out.WriteBytes("\x01\x02\x03\x04\x05", 5);
    out.WriteInt(-5);
    out.WriteBytes("\x01\x02\x03\x04\x05", 5);
    JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*next);
    FrameReader reader(out.data());
    std::optional<platform::Error> error;
    CHECK_FALSE(reader.frames.DataForSubdata(&error).has_value());
    REQUIRE(error.has_value());
    CHECK(error->domain == kKRVx_QXBNSDataZlibErrorDomain);
    // 4 bytes of length plus 5 of payload, so the failed frame was consumed whole.
    CHECK(reader.input.BytesConsumed() == 9);
    reader.frames.SkipSubdata();
    // SkipSubdata passes the second compressed frame without inflating it, which is 9 more bytes.
    CHECK(reader.input.BytesConsumed() == 18);
    error.reset();
    KRVx_PBMessagePtr read = reader.Read(&error);
    REQUIRE(read);
    CHECK(read->isEqual(*next));
  }

  SUBCASE("an inflation beyond the cap fails like a bad frame") {
    // A 5000-character cohort serializes to more than the 1000-byte cap set below, while the
    // gzipped frame itself stays small.
    auto big = PropertiesResponse(std::string(5000, 'c'));
    JavaDataOutput out;
    WriteCompressedFrame(out, KRVx_qxb_dataByGzippingData(big->data()).value());
    JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*next);
    // The cap is process-wide, so it is lowered only around this read and restored with 0, which
    // the last check confirms means the default.
    JavaDataInputPBSupport::SetMaxInflatedLength(1000);
    FrameReader reader(out.data());
    std::optional<platform::Error> error;
    CHECK_FALSE(reader.Read(&error));
    JavaDataInputPBSupport::SetMaxInflatedLength(0);
    REQUIRE(error.has_value());
    CHECK(error->code == kKRVx_QXBNSDataZlibErrorOutputTooLarge);
    error.reset();
    // The oversized frame was consumed, so the next read finds the following frame.
    KRVx_PBMessagePtr read = reader.Read(&error);
    REQUIRE(read);
    CHECK(read->isEqual(*next));
    CHECK(JavaDataInputPBSupport::MaxInflatedLength() ==
          JavaDataInputPBSupport::kDefaultMaxInflatedLength);
  }

  SUBCASE("bytes that do not parse") {
    JavaDataOutput out;
    // A plain frame of three bytes that the parser rejects, followed by one good frame.
    out.WriteInt(3);
    out.WriteBytes("\xFF\xFF\xFF", 3);
    JavaDataOutputPBSupport(&out).WriteProtocolBuffer(*next);
    FrameReader reader(out.data());
    std::optional<platform::Error> error;
    CHECK_FALSE(reader.Read(&error));
    REQUIRE(error.has_value());
    CHECK(error->domain == kKRVx_PBGeneratedMessageErrorDomain);
    error.reset();
    // Parsing failed only after the frame was read, so the stream is still in step for the next
    // frame.
    CHECK(reader.Read(&error));
  }

  SUBCASE("a length of -2^31 cannot be followed") {
    JavaDataOutput out;
    // Four more bytes follow, so the exception comes from the length itself and not from a short
    // stream.
    out.WriteInt(INT32_MIN);
    out.WriteBytes("\x00\x00\x00\x00", 4);
    FrameReader reader(out.data());
    std::optional<platform::Error> error;
    CHECK_THROWS_AS(reader.Read(&error), DataInputProvider::NotEnoughDataException);
    // A fresh reader is needed because the first one has already consumed the length.
    FrameReader skipper(out.data());
    CHECK_THROWS_AS(skipper.frames.SkipSubdata(), DataInputProvider::NotEnoughDataException);
  }

  SUBCASE("a frame longer than the stream runs out") {
    JavaDataOutput out;
    // The length claims far more bytes than the two that follow.
    out.WriteInt(INT32_MAX);
    out.WriteBytes("\x08\x01", 2);
    FrameReader reader(out.data());
    std::optional<platform::Error> error;
    CHECK_THROWS_AS(reader.Read(&error), DataInputProvider::NotEnoughDataException);
  }
}
