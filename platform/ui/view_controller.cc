/*
 * Loads a controller's view lazily and keeps each view's back pointer to its controller in step
 * with view_, clearing it when the view is replaced or the controller is destroyed.
 */
#include "platform/ui/view_controller.h"

namespace platform {

ViewController::~ViewController() { setView(nullptr); }

const std::shared_ptr<View>& ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(View::create());
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view == view_) return;
  if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->viewController_ = this;
}

void ViewController::loadView() { setView(View::create()); }

}  // namespace platform
