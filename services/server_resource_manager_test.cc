// Server resources over a connection that the test answers, under manual time: joined requests,
// refreshing with the hash, error resources, relative icon URLs, offline and "data:image/"
// resources, the archive, layered icons and the collector. The manager runs without a disk cache.

#include "services/server_resource_manager.h"

#include <doctest/doctest.h>

#include <atomic>

#include "base/system_clock.h"
#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/net/url_error.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/resourcerequest.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/braid_reply_test_support.h"
#include "services/braid_request_ids.h"
#include "services/core_client_parameters.h"
#include "services/layered_icon_compositor.h"
#include "services/server_resource_collector.h"

namespace {

using Resource = std::shared_ptr<KRVServerResource>;

// Builds a size×size pixel buffer with every byte set to the shade and every fourth byte, from
// index 3 on, set to 255, then returns it encoded as PNG. For example, PNG(2, 9) starts from 16
// bytes. Tests give their images different sizes so that they can tell them apart later by pixel
// width.
platform::Data PNG(int size, uint8_t shade) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), shade);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  auto image = platform::Image::withPixels(size, size, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(pixels));
  return *platform::EncodePNG(*image);
}

// Wraps a single response entry in the response array of a resource reply, which is the shape the
// manager decodes for request 39. An empty content type, an empty body or a zero hash leaves that
// field unset, so Reply(304, "", {}, 0) is a bare status with no hash.
std::shared_ptr<KRVx_PXHResourceResponseProto> Reply(int code, const std::string& contentType,
                                                     platform::Data body, uint64_t hash) {
  auto entry = KRVx_PXHResourceResponseProto_Response::message();
  entry->setResponseCode(code);
  if (!contentType.empty()) entry->setContentType(contentType);
  if (body.size()) entry->setBody(body);
  if (hash) entry->setHash_p(hash);
  auto reply = KRVx_PXHResourceResponseProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  array->addObject(entry);
  reply->setResponseArray(array);
  return reply;
}

// Stands in for the application's external cache. It records each URL it is asked for, with "
// layer" appended for layer requests, and returns a 2×2 image only for "offline.png". Every other
// URL gets null, so the manager goes on to the network.
class ImageLoader : public KRVOfflineResourceLoader {
 public:
  std::shared_ptr<const platform::Image> imageForStringURL(const std::string& url,
                                                           bool isLayer) override {
    asked.push_back(url + (isLayer ? " layer" : ""));
    return url == "offline.png" ? platform::DecodeImage(PNG(2, 9)) : nullptr;
  }
  std::vector<std::string> asked;
};

struct ManagerFixture {
  ManagerFixture() {
    // No object cache is passed, so the manager works from memory only. The core subclass is used
    // so that relative URLs resolve against the fixture's client parameters.
    manager = KRVCoreServerResourceManager::create(connection, loader, nullptr, clock, 64, 512,
                                                   parameters);
  }

  // Asks for the URL and keeps what arrives, with the label of the queue it arrived on.
  struct Answer {
    // The count is atomic because callbacks run on queueA or queueB while the main thread polls it
    // in WaitFor.
    std::atomic<int> calls{0};
    Resource resource;
    std::string queueLabel;
  };
  void Request(const std::string& url, Answer& answer,
               const std::shared_ptr<platform::DispatchQueue>& queue) {
    // The callback captures the Answer by reference, so every test waits for its calls before the
    // Answer goes out of scope.
    manager->requestResourceWithURLString(url, queue, [&answer](Resource resource) {
      answer.resource = std::move(resource);
      // The label is read inside the callback, so it names the queue that actually delivered the
      // resource.
      answer.queueLabel = platform::DispatchQueue::currentLabel();
      ++answer.calls;
    });
  }
  // Pumps the main run loop for up to 10 seconds. It returns false if the condition never held,
  // and each caller turns that into a failure with REQUIRE.
  bool WaitFor(const std::function<bool()>& condition) {
    return platform::RunLoop::main()->runUntil(condition, 10.0);
  }
  // Parses the index-th message the connection captured as a resource request, so tests can
  // inspect its URL, referer and hash.
  std::shared_ptr<KRVx_PXHResourceRequestProto> Sent(size_t index) {
    return connection->sentMessage<KRVx_PXHResourceRequestProto>(index);
  }

  // Time moves only when a test advances it, so staleness limits are crossed exactly at the
  // milliseconds the tests choose.
  platform::ManualTimeScope time{1.7e9, 1000.0};
  std::shared_ptr<KRVSystemClock> clock = KRVSystemClock::create();
  std::shared_ptr<services_test::AnsweringConnection> connection =
      std::make_shared<services_test::AnsweringConnection>();
  std::shared_ptr<ImageLoader> loader = std::make_shared<ImageLoader>();
  // These parameters start without a vector-maps group, so relative URLs go out unchanged until a
  // test installs an icon base URL.
  std::shared_ptr<KRVCoreClientParameters> parameters =
      KRVCoreClientParameters::create(connection, "", clock);
  std::shared_ptr<KRVServerResourceManager> manager;
  std::shared_ptr<platform::DispatchQueue> queueA = platform::DispatchQueue::createSerial("test.A");
  std::shared_ptr<platform::DispatchQueue> queueB = platform::DispatchQueue::createSerial("test.B");
};

}  // namespace

TEST_CASE("Two requests for one URL cost one request 39 and answer each on its own queue") {
  ManagerFixture f;
  ManagerFixture::Answer a, b;
  f.Request("https://maps.example.test/icon.png", a, f.queueA);
  f.Request("https://maps.example.test/icon.png", b, f.queueB);
  // Both callers join the chain for the same URL, so only one request is sent.
  REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 1; }));
  CHECK(f.connection->sent(0)->requestID() == kKRVBRAIDRequestIDServerResource);
  CHECK(f.Sent(0)->url() == "https://maps.example.test/icon.png");
  CHECK(f.Sent(0)->referer() == "serverResManInitial");
  CHECK_FALSE(f.Sent(0)->hasHash_p());

  // The hash 77 in this answer is what a later refresh must send back.
  REQUIRE(f.connection->answer(0, *Reply(200, "image/png", PNG(4, 100), 77)));
  REQUIRE(f.WaitFor([&] { return a.calls == 1 && b.calls == 1; }));
  CHECK(f.connection->sentCount() == 1);
  CHECK(a.queueLabel == "test.A");
  CHECK(b.queueLabel == "test.B");
  // The fetch is joined, so both waiters receive the very same shared object rather than two
  // copies.
  CHECK(a.resource == b.resource);
  CHECK(a.resource->type() == KRVServerResource::kTypeImage);
  REQUIRE(a.resource->image());
  CHECK(a.resource->image()->pixelWidth() == 4);

  // 86,400,001 ms is one millisecond past 24 hours, which makes the copy stale. The refresh
  // carries hash 77 and the refresh referer, and a 304 answer keeps the old bytes and image while
  // restamping the request time to the current time.
  SUBCASE("a resource 24 h + 1 ms old is refreshed with its hash; a 304 keeps its body") {
    const int64_t fetched = a.resource->requestTime();
    f.time.advanceMillis(86'400'001);
    ManagerFixture::Answer c;
    f.Request("https://maps.example.test/icon.png", c, f.queueA);
    REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 2; }));
    CHECK(f.Sent(1)->hash_p() == 77);
    CHECK(f.Sent(1)->referer() == "serverResManRefresh");
    REQUIRE(f.connection->answer(1, *Reply(304, "", {}, 0)));
    REQUIRE(f.WaitFor([&] { return c.calls == 1; }));
    CHECK(c.resource->data() == a.resource->data());
    CHECK(c.resource->image() != nullptr);
    // The new request time is exactly the old one plus the 86,400,001 ms that the manual clock was
    // advanced.
    CHECK(c.resource->requestTime() == fetched + 86'400'001);
    CHECK(c.resource->serverHash() == 77);
    // Fresh again: answered from memory.
    ManagerFixture::Answer d;
    // The refresh restamped the copy, so this third request is answered from memory and the send
    // count stays at 2.
    f.Request("https://maps.example.test/icon.png", d, f.queueA);
    REQUIRE(f.WaitFor([&] { return d.calls == 1; }));
    CHECK(f.connection->sentCount() == 2);
  }
  SUBCASE("a resource younger than 24 h comes from memory") {
    // Exactly 86,400,000 ms is not yet stale: the limit is crossed only when the age exceeds 24
    // hours.
    f.time.advanceMillis(86'400'000);
    ManagerFixture::Answer c;
    f.Request("https://maps.example.test/icon.png", c, f.queueA);
    REQUIRE(f.WaitFor([&] { return c.calls == 1; }));
    CHECK(f.connection->sentCount() == 1);
  }
}

TEST_CASE("A failed fetch gives an error resource, answered from memory for 5 minutes") {
  ManagerFixture f;
  struct Row {
    const char* name;
    std::function<void(services_test::AnsweringConnection&, size_t)> answer;
  };
  // Four different ways a fetch can fail, and each one must give an invalid error resource that
  // keeps the requested URL.
  const Row rows[] = {
      {"transport failure",
       [](auto& c, size_t i) {
         c.fail(i, platform::Error(platform::kURLErrorDomain, platform::kURLErrorTimedOut));
       }},
      {"status 404",
       [](auto& c, size_t i) { c.answer(i, *Reply(404, "image/png", PNG(1, 1), 1)); }},
      {"unknown content type",
       [](auto& c, size_t i) { c.answer(i, *Reply(200, "text/plain", PNG(1, 1), 1)); }},
      {"304 without a copy", [](auto& c, size_t i) { c.answer(i, *Reply(304, "", {}, 0)); }},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    // Each row has its own URL so that no chain or cached copy from an earlier row can answer it.
    const std::string url = std::string("https://maps.example.test/") + row.name;
    ManagerFixture::Answer a;
    // The send count is taken before the request, so each row answers its own message even though
    // the rows share one connection.
    const size_t index = f.connection->sentCount();
    f.Request(url, a, f.queueA);
    REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == index + 1; }));
    row.answer(*f.connection, index);
    REQUIRE(f.WaitFor([&] { return a.calls == 1; }));
    CHECK(a.resource->type() == KRVServerResource::kTypeError);
    CHECK_FALSE(a.resource->isValid());
    CHECK(a.resource->URLString() == url);
  }
  const std::string url = "https://maps.example.test/transport failure";
  // The clock has not moved during the loop. After exactly 300,000 ms (5 minutes) the error copy
  // still answers from memory, so the send count stays at 4, one per row.
  f.time.advanceMillis(300'000);
  ManagerFixture::Answer b;
  f.Request(url, b, f.queueA);
  REQUIRE(f.WaitFor([&] { return b.calls == 1; }));
  CHECK(f.connection->sentCount() == 4);
  // One more millisecond makes the error copy stale, so the fifth request goes to the network.
  f.time.advanceMillis(1);
  ManagerFixture::Answer c;
  f.Request(url, c, f.queueA);
  REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 5; }));
  // An error copy has no hash to offer.
  CHECK_FALSE(f.Sent(4)->hasHash_p());
}

TEST_CASE("A relative icon URL is fetched under the icon base URL and cached under its own") {
  ManagerFixture f;
  SUBCASE("with a base URL") {
    auto reply = KRVx_PXHClientParametersResponseProto::message();
    auto group = KRVx_PXHParameterGroupProto::message();
    group->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(8));
    group->setHash_p(1);
    auto vectorMaps = KRVx_PXHVectorMapsParametersProto::message();
    vectorMaps->setIconBaseUrl("https://icons.example.test/base/");
    group->setVectorMaps(vectorMaps);
    // Installs the group built above, which gives networkURLStringForURLString an icon base URL to
    // prepend.
    REQUIRE(f.parameters->updateParamGroup(group));
    ManagerFixture::Answer a;
    f.Request("shop/bakery.png", a, f.queueA);
    REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 1; }));
    // The request goes to the base URL with the relative path appended directly after it.
    CHECK(f.Sent(0)->url() == "https://icons.example.test/base/shop/bakery.png");
    REQUIRE(f.connection->answer(0, *Reply(200, "image/png", PNG(2, 50), 5)));
    REQUIRE(f.WaitFor([&] { return a.calls == 1; }));
    // The resource and its memory-cache key keep the relative URL. The expanded URL is only used
    // for the network request.
    CHECK(a.resource->URLString() == "shop/bakery.png");
    CHECK(f.manager->resourceFromMemCacheForKey("shop/bakery.png") == a.resource);
    CHECK(f.manager->resourceFromMemCacheForKey(
              "https://icons.example.test/base/shop/bakery.png") == nullptr);
  }
  SUBCASE("absolute URLs of either case and relative ones without a base go as they are") {
    ManagerFixture::Answer a, b;
    f.Request("HTTPS://maps.example.test/a.png", a, f.queueA);
    f.Request("b.png", b, f.queueA);
    REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 2; }));
    // The URLs are compared as a set, so the test does not depend on which of the two requests was
    // sent first.
    std::set<std::string> urls{f.Sent(0)->url(), f.Sent(1)->url()};
    CHECK(urls == std::set<std::string>{"HTTPS://maps.example.test/a.png", "b.png"});
  }
}

TEST_CASE("Offline images and data URLs never go to the server and never go stale") {
  ManagerFixture f;
  ManagerFixture::Answer a, b, bad;
  f.Request("offline.png", a, f.queueA);
  const std::string dataURL = "data:image/png;base64," + PNG(3, 70).base64String();
  f.Request(dataURL, b, f.queueA);
  REQUIRE(f.WaitFor([&] { return a.calls == 1 && b.calls == 1; }));
  CHECK(a.resource->image()->pixelWidth() == 2);
  // A request time of -1 marks an offline copy. Such copies are never stale, which the 30-day
  // advance below confirms.
  CHECK(a.resource->requestTime() == -1);
  CHECK(b.resource->image()->pixelWidth() == 3);
  f.time.advanceSeconds(86'400 * 30);
  CHECK_FALSE(f.manager->isResourceStale(*a.resource));
  CHECK_FALSE(f.manager->isResourceStale(*b.resource));
  // Neither the offline image nor the data URL reached the server.
  CHECK(f.connection->sentCount() == 0);
  CHECK(f.loader->asked.front() == "offline.png");

  // Data that is no image answers nil from then on; a data URL without bytes is no resource.
  auto garbage = KRVServerResource::resourceWithImageDataURLString("data:image/png;base64,AAAA");
  REQUIRE(garbage);
  CHECK(garbage->image() == nullptr);
  CHECK(garbage->image() == nullptr);
  CHECK(KRVServerResource::resourceWithImageDataURLString("data:image/png;base64,") == nullptr);
  CHECK(KRVServerResource::resourceWithImageDataURLString("data:text/plain,hi") == nullptr);
  // The encoded payload is twice kMaxEncodedImageBytes long, which is over the limit, so no
  // resource is made.
  const std::string huge =
      "data:image/png;base64," + std::string(KRVServerResource::kMaxEncodedImageBytes * 2, 'A');
  CHECK(KRVServerResource::resourceWithImageDataURLString(huge) == nullptr);
}

TEST_CASE("A resource archive reads back whole, and anything else reads as no copy") {
  // A negative hash checks that the signed value survives the archive round trip.
  KRVServerResource resource("https://maps.example.test/x", nullptr, PNG(2, 3),
                             KRVServerResource::kTypeImage, -42, 123456);
  const platform::Data archive = resource.archivedData();
  auto back = KRVServerResource::resourceWithArchivedData(archive);
  REQUIRE(back);
  CHECK(back->URLString() == resource.URLString());
  CHECK(back->data() == resource.data());
  CHECK(back->serverHash() == -42);
  CHECK(back->requestTime() == 123456);
  CHECK(back->image() != nullptr);
  // Every truncated prefix, from empty up to one byte short of the full archive, must read back as
  // null.
  for (size_t length : {size_t{0}, size_t{4}, archive.size() / 2, archive.size() - 1}) {
    CAPTURE(length);
    CHECK(KRVServerResource::resourceWithArchivedData(archive.slice(0, length)) == nullptr);
  }
  std::vector<uint8_t> lying(archive.bytes(), archive.bytes() + archive.size());
  // Changing a single byte while keeping the total size must also be rejected.
  lying[25] = 0x7f;  // the URL's length
  CHECK(KRVServerResource::resourceWithArchivedData(platform::Data(lying)) == nullptr);
}

TEST_CASE("A layered icon calls back once, with the composite or an error under its key") {
  ManagerFixture f;
  std::atomic<int> calls{0};
  Resource result;
  std::map<std::string, int> widths;
  // The composite records each layer's pixel width by URL and returns the first layer's image as
  // the composite result.
  auto composite = [&widths](const KRVLayeredIconCompositor::ImageMap& images) {
    for (const auto& [url, image] : images) widths[url] = image->pixelWidth();
    return images.begin()->second;
  };
  f.manager->requestLayeredResourceWithKey(
      "icon-key", {"https://maps.example.test/l1", "https://maps.example.test/l2"}, composite,
      f.queueA, [&](Resource resource) {
        result = std::move(resource);
        ++calls;
      });
  REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 2; }));
  // The offline loader is asked first for each layer, with the layer flag set, before the two
  // layer requests go out.
  CHECK(f.loader->asked.size() == 2);
  CHECK(f.loader->asked[0].find(" layer") != std::string::npos);

  SUBCASE("every layer loads") {
    f.connection->answer(0, *Reply(200, "image/png", PNG(5, 1), 1));
    f.connection->answer(1, *Reply(200, "image/png", PNG(6, 1), 1));
    REQUIRE(f.WaitFor([&] { return calls == 1; }));
    CHECK(result->type() == KRVServerResource::kTypeImage);
    CHECK(result->URLString() == "icon-key");
    CHECK(widths.size() == 2);
    // A successful composite is cached under the caller's key, not under any layer URL.
    CHECK(f.manager->resourceFromMemCacheForKey("icon-key") == result);
  }
  SUBCASE("one layer fails; the other's later answer changes nothing") {
    f.connection->fail(0, platform::Error(platform::kURLErrorDomain, platform::kURLErrorTimedOut));
    // One layer failing ends the whole request at once, with an error under the key.
    REQUIRE(f.WaitFor([&] { return calls == 1; }));
    f.connection->answer(1, *Reply(200, "image/png", PNG(6, 1), 1));
    // Draining the manager's queues and then the main run loop gives any late second callback the
    // chance to arrive before the checks. The composite never ran, so widths stays empty.
    REQUIRE(f.manager->waitForCompletionWithTimeout(10));
    platform::RunLoop::main()->runUntilIdle();
    CHECK(calls == 1);
    CHECK(result->type() == KRVServerResource::kTypeError);
    CHECK(result->URLString() == "icon-key");
    CHECK(widths.empty());
  }
  SUBCASE("a layer whose bytes are no image gives an error") {
    f.connection->answer(0, *Reply(200, "image/png", PNG(5, 1), 1));
    f.connection->answer(1,
                         *Reply(200, "image/png", platform::Data(std::vector<uint8_t>{1, 2}), 1));
    REQUIRE(f.WaitFor([&] { return calls == 1; }));
    CHECK(result->type() == KRVServerResource::kTypeError);
  }
}

TEST_CASE("The collector answers once with every resource") {
  ManagerFixture f;
  KRVServerResourceCollector collector(f.manager);
  std::atomic<int> calls{0};
  KRVServerResourceCollector::ResourceMap collected;
  // "offline.png" appears twice. The collector answers only after the one network fetch completes.
  collector.collectResourcesWithURLStrings(
      {"offline.png", "https://maps.example.test/c", "offline.png"}, f.queueB,
      [&](const KRVServerResourceCollector::ResourceMap& map) {
        collected = map;
        ++calls;
      });
  REQUIRE(f.WaitFor([&] { return f.connection->sentCount() == 1; }));
  CHECK(calls == 0);
  f.connection->answer(0, *Reply(200, "text/html", platform::Data(std::vector<uint8_t>{'<'}), 3));
  REQUIRE(f.WaitFor([&] { return calls == 1; }));
  // The duplicate URL is collapsed, so the map has two keys.
  CHECK(collected.size() == 2);
  // A text/html content type gives an HTML resource, not an error.
  CHECK(collected["https://maps.example.test/c"]->type() == KRVServerResource::kTypeHTML);

  std::atomic<int> emptyCalls{0};
  // An empty URL list still calls back exactly once, with an empty map.
  collector.collectResourcesWithURLStrings({}, f.queueB, [&](const auto& map) {
    CHECK(map.empty());
    ++emptyCalls;
  });
  REQUIRE(f.WaitFor([&] { return emptyCalls == 1; }));
}
