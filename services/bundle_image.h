#pragma once

#include <memory>
#include <string_view>

namespace platform {
class Bundle;
class Image;
}  // namespace platform

// The PNG image of that name in the bundle, the variant for the screen's scale first: on a 2x
// screen "name@2x.png", then the other scales down to "name.png", then the larger ones. The
// image carries the scale of the file it came from. Null when the bundle has no such image or
// it does not decode.
std::shared_ptr<platform::Image> KRVBundleImageNamed(const platform::Bundle& bundle,
                                                     std::string_view name);
