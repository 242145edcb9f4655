#pragma once

#include <functional>
#include <memory>

#include "examples/map_demo/demo_options.h"

namespace platform {
class Image;
class Window;
}  // namespace platform

// The demo's panorama mode: a panorama view near the options' coordinate, looking along their
// heading and pitch, in the SDK's window; its frame is written to the options' PNG once the
// panorama is shown and every tile it asked for is settled. The local map server makes up a
// street wherever it is asked, so any coordinate shows one.
namespace map_demo {

using FrameSource = std::function<std::shared_ptr<platform::Image>()>;
// Shows frames from the source in a desktop window until it is closed.
using FrameShower = std::function<void(const FrameSource&)>;

// The exit status: 0 once the PNG is written; 1 when no panorama was complete within the
// time-out or the file could not be written (then nothing is written).
int RunPanoramaDemo(const DemoOptions& options, const std::shared_ptr<platform::Window>& window,
                    const FrameShower& show);

}  // namespace map_demo
