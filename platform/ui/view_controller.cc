#include "platform/ui/view_controller.h"

namespace platform {

const std::shared_ptr<View>& ViewController::view() {
  if (!view_) loadView();
  if (!view_) view_ = View::create();
  return view_;
}

void ViewController::loadView() { view_ = View::create(); }

}  // namespace platform
