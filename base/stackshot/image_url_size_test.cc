#include "base/stackshot/image_url_size.h"

#include <doctest/doctest.h>

#include "platform/foundation/device.h"

namespace {

TEST_CASE("Image URLs take their size in screen pixels") {
  auto device = platform::Device::current();
  struct Case {
    double scale;
    std::string url;
    platform::Size size;
    std::string expected;
  };
  const Case cases[] = {
      {2.0, "https://i.example/p.png?x=1", {100, 40}, "https://i.example/p.png?x=1&size=200"},
      {2.0, "https://i.example/p.png", {100.9, 40}, "https://i.example/p.png?size=200"},
      {2.0, "https://i.example/w$w-h$h/$w.png", {10, 20}, "https://i.example/w20-h40/20.png"},
      {2.0, "https://i.example/w$w/p.png", {10, 20}, "https://i.example/w20/p.png"},
      {3.0, "https://i.example/$w", {33.5, 1}, "https://i.example/100"},
      // The scale is truncated before it multiplies a replaced size.
      {2.5, "https://i.example/$h", {1, 10}, "https://i.example/20"},
      // A far too large size saturates instead of overflowing.
      {2.0, "https://i.example/$w", {1e300, 1}, "https://i.example/2147483647"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    device->setScreenScale(c.scale);
    CHECK(KRVx_TVCSStringBySettingSizeInImageURLString(c.url, c.size) == c.expected);
  }
  // Appending uses the scale as it is.
  device->setScreenScale(2.5);
  CHECK(KRVx_TVCSStringByAppendingSizeToImageURLString(3, "u") == "u?size=7");
  device->reset();
}

}  // namespace
