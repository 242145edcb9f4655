#pragma once

#include <memory>
#include <string_view>

#include "platform/graphics/image.h"

namespace platform {

class Bundle;

// The application's image of the name: "<name>@<scale>x.png" for the screen's whole scale when
// the bundle has it, else "<name>.png" at scale 1, from the main bundle unless another is given.
// Null when there is none or the name would leave the bundle. Images are decoded on every call;
// callers keep what they show.
std::shared_ptr<const Image> ImageNamed(std::string_view name,
                                        const std::shared_ptr<const Bundle>& bundle = nullptr);

}  // namespace platform
