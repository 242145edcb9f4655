/*
 * Drives one cache limited to two images through hits, eviction, replacement, removal, limit
 * changes and clearing.
 */
#include "platform/graphics/image_cache.h"

#include <doctest/doctest.h>

namespace platform {
namespace {

TEST_CASE("The image cache evicts the least recently used image past its limit") {
  ImageCache cache;
  cache.setCountLimit(2);
  auto image = [] { return Image::withPixels(1, 1, PixelFormat::Gray8, {7}); };
  auto a = image(), b = image(), c = image();
  cache.setImage("a", a);
  cache.setImage("b", b);
  CHECK(cache.imageForKey("a") == a);  // a is now the most recent
  cache.setImage("c", c);
  // Adding c past the limit evicts b, which became least recently used once a was looked up.
  CHECK(cache.imageForKey("b") == nullptr);
  CHECK(cache.imageForKey("a") == a);
  CHECK(cache.imageForKey("c") == c);
  // Replacing and removing.
  cache.setImage("a", b);
  CHECK(cache.imageForKey("a") == b);
  // Replacing a keeps a single entry for that key, so a and c are the two entries.
  CHECK(cache.count() == 2);
  cache.setImage("a", nullptr);
  CHECK(cache.imageForKey("a") == nullptr);
  // Lowering the limit evicts at once, and a limit of 0 evicts everything.
  cache.setCountLimit(0);
  CHECK(cache.count() == 0);
  cache.setCountLimit(4);
  cache.setImage("d", a);
  cache.removeAll();
  CHECK(cache.imageForKey("d") == nullptr);
}

}  // namespace
}  // namespace platform
