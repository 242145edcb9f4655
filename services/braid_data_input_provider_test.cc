/*
 * Drives the streamed byte source from two sides: a feeder thread appends and finishes while the
 * test thread reads. The cases cover waiting, the end, failure, the idle limit and the dropping of
 * read bytes.
 */
#include "services/braid_data_input_provider.h"

#include <doctest/doctest.h>

#include <thread>

#include "services/braid_test_support.h"

using krvcore::braid::BRAIDDataInputProvider;
using NotEnoughData = krvcore::utils::DataInputProvider::NotEnoughDataException;
using services_test::Bytes;

TEST_CASE("The streamed byte source waits for bytes, and its end and failure end the wait") {
  SUBCASE("a read waits until another thread appends what it needs") {
    BRAIDDataInputProvider source(30);
    // The bytes come in two chunks, so the two-byte read may have to wait between them.
    std::thread feeder([&] {
      source.AddData(Bytes({0x00}));
      source.AddData(Bytes({0x18, 0x2A}));
      source.FinishAdding(false);
    });
    CHECK(source.ReadBEUnsignedShort() == 0x1800);  // the bytes as they lie: 00 18
    CHECK(source.ReadUnsignedByte() == 0x2A);
    feeder.join();
    // After join, FinishAdding has run and all three bytes are read, so the source is at its end
    // and one more read throws.
    CHECK(source.IsAtEnd());
    CHECK(source.BytesConsumed() == 3);
    CHECK_THROWS_AS(source.ReadUnsignedByte(), NotEnoughData);
  }
  SUBCASE("a failed reply fails the waiting read even with bytes left") {
    BRAIDDataInputProvider source(30);
    source.AddData(Bytes({1, 2}));
    // Whether FinishAdding runs before or during the wait, the read throws, because the failure
    // flag is tested on every pass.
    std::thread feeder([&] { source.FinishAdding(true); });
    CHECK_THROWS_AS(source.ReadBEInt(), NotEnoughData);
    feeder.join();
  }
  SUBCASE("a reply that stalls ends the wait after the idle limit") {
    BRAIDDataInputProvider source(0.05);
    source.AddData(Bytes({1}));
    // The read gives up after about 50 ms, since the one byte never grows into the bytes it needs.
    CHECK_THROWS_AS(source.ReadBEInt(), NotEnoughData);
    // The position stayed where it was.
    CHECK(source.ReadUnsignedByte() == 1);
  }
  SUBCASE("read bytes are dropped from a long reply without moving the count") {
    BRAIDDataInputProvider source(30);
    source.AddData(platform::Data(std::vector<uint8_t>(200000, 7)));
    // This skip crosses the 64 KiB threshold while the read part is the larger one, so the buffer
    // is compacted before the count is checked.
    source.SkipBytes(150000);
    CHECK(source.BytesConsumed() == 150000);
    uint8_t last[50000];
    source.ReadBytes(last, sizeof last);
    CHECK(last[49999] == 7);
    CHECK(source.BytesConsumed() == 200000);
    source.FinishAdding(false);
    CHECK(source.IsAtEnd());
  }
}
