#include "platform/ui/view_controller.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace platform {
namespace view_controller_test {

// Records the hooks in the order they run.
class RecordingController : public ViewController {
 public:
  std::vector<std::string> calls;

  void viewDidLoad() override {
    calls.push_back("viewDidLoad");
    // The view is in place by now, and asking again does not load it twice.
    CHECK(isViewLoaded());
    CHECK(view()->frame() == Rect(0, 0, 100, 50));
  }
  void viewDidLayoutSubviews() override { calls.push_back("viewDidLayoutSubviews"); }

 protected:
  void loadView() override {
    calls.push_back("loadView");
    setView(View::create(Rect(0, 0, 100, 50)));
  }
};

TEST_CASE("a view controller loads its view once, on first use, and hears each layout of it") {
  RecordingController controller;
  CHECK_FALSE(controller.isViewLoaded());
  CHECK(controller.viewIfLoaded() == nullptr);
  CHECK(controller.calls.empty());

  auto view = controller.view();
  CHECK(controller.view() == view);
  CHECK(controller.viewIfLoaded() == view);
  CHECK(view->viewController() == &controller);
  CHECK(controller.calls == std::vector<std::string>{"loadView", "viewDidLoad"});

  view->layoutIfNeeded();  // the first layout of the new view
  controller.calls.clear();
  view->layoutIfNeeded();  // nothing marked: no layout, no call
  CHECK(controller.calls.empty());
  view->setNeedsLayout();
  view->layoutIfNeeded();
  CHECK(controller.calls == std::vector<std::string>{"viewDidLayoutSubviews"});

  // A subview's layout is not the controller's view's.
  auto subview = View::create(Rect(0, 0, 10, 10));
  view->addSubview(subview);
  controller.calls.clear();
  subview->setNeedsLayout();
  view->layoutIfNeeded();
  CHECK(controller.calls.empty());
}

TEST_CASE("a view outlives its controller and a replaced view forgets it") {
  auto view = View::create(Rect(0, 0, 10, 10));
  auto replacement = View::create(Rect(0, 0, 10, 10));
  {
    RecordingController controller;
    controller.setView(view);
    CHECK(controller.calls.empty());  // a view given is not loaded by the controller
    CHECK(view->viewController() == &controller);
    controller.setView(replacement);
    CHECK(view->viewController() == nullptr);
    CHECK(replacement->viewController() == &controller);
  }
  CHECK(replacement->viewController() == nullptr);
  replacement->setNeedsLayout();
  replacement->layoutIfNeeded();  // a controller gone is not called
}

}  // namespace view_controller_test
}  // namespace platform
