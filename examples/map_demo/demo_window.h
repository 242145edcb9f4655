#pragma once

#include <memory>

#include "examples/map_demo/mouse_touch_mapper.h"

namespace platform {
class Image;
class Window;
}  // namespace platform

// The demo's desktop window: shows the map's frames (drawn by the SDK into its own offscreen
// target) and turns mouse drags and wheel steps into fingers on the SDK's headless window, so
// the map moves by its own gestures. GLFW with an OpenGL ES 2 context over EGL, like the SDK.
namespace map_demo {

class DemoWindow {
 public:
  // Null when there is no display or no GL ES context for it.
  static std::unique_ptr<DemoWindow> Open(int width, int height,
                                          std::shared_ptr<platform::Window> sdkWindow);
  ~DemoWindow();
  DemoWindow(const DemoWindow&) = delete;
  DemoWindow& operator=(const DemoWindow&) = delete;

  bool shouldClose() const;
  // Draws the frame scaled to the window and shows it.
  void present(const platform::Image& frame);
  // Delivers the mouse and wheel events that arrived since the last call.
  void pollEvents();

 private:
  struct State;
  explicit DemoWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace map_demo
