#pragma once

#include "platform/graphics/geometry.h"

// The opaque colour that a translucent grey shows over an opaque grey background. Colours here
// carry no colour space, so a grey is a colour whose red, green and blue are equal (as
// Color::white makes them). When either colour is not grey, or the background is not exactly
// opaque, the colour itself is answered.
platform::Color KRVx_TVCSFlattenMonochromeColorOnOpaqueBackground(
    const platform::Color& color, const platform::Color& background);
