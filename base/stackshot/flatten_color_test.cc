/*
 * Checks the flattened grey for two translucent greys, and that the colour comes back unchanged
 * for a non-grey colour or background, or a background that is not fully opaque.
 */
#include "base/stackshot/flatten_color.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("A grey flattened on an opaque grey background") {
  using platform::Color;
  CHECK(KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(Color::white(1, 0.5), Color::white(0)) ==
        Color::white(0.5));
  // (0.2 - 0.6) * 0.25 + 0.6 gives 0.5.
  CHECK(KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(
            Color::white(0.2, 0.25), Color::white(0.6)) == Color::white((0.2 - 0.6) * 0.25 + 0.6));
  // A translucent background or a colour that is not grey is left alone.
  const Color tint{1, 0, 0, 0.5};
  CHECK(KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(tint, Color::white(0)) == tint);
  // An alpha of 0.99 is not exactly 1, so no blending happens.
  CHECK(KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(
            Color::white(1, 0.5), Color::white(0, 0.99)) == Color::white(1, 0.5));
  // A blue background is not grey.
  CHECK(KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(
            Color::white(1, 0.5), Color{0, 0, 1, 1}) == Color::white(1, 0.5));
}

}  // namespace
