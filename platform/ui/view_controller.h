#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

namespace platform {

// What a view controller hears of a change of its view's size (a rotation): how long the
// change animates, and blocks to run once it is over.
class ViewControllerTransitionCoordinator {
 public:
  explicit ViewControllerTransitionCoordinator(double transitionDuration)
      : transitionDuration_(transitionDuration) {}

  double transitionDuration() const { return transitionDuration_; }
  void animateAlongsideTransition(std::function<void()> completion) {
    completions_.push_back(std::move(completion));
  }
  // The transition ended: the blocks run once, in the order given.
  void completeTransition() {
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& completion : completions) {
      if (completion) completion();
    }
  }

 private:
  double transitionDuration_;
  std::vector<std::function<void()>> completions_;
};

// The owner of a view: makes it on first use (loadView, then viewDidLoad), hears when it is
// about to appear or disappear, when it has been laid out and when its size is about to
// change. Whoever puts the view on screen or takes it off calls the appearance and transition
// methods. Main thread only.
class ViewController {
 public:
  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The view, loaded on first use.
  const std::shared_ptr<View>& view();
  bool isViewLoaded() const { return view_ != nullptr; }
  // The view without loading it.
  const std::shared_ptr<View>& viewIfLoaded() const { return view_; }
  void setView(std::shared_ptr<View> view);

  // Once, right after the view has been made.
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  // After each layout pass of the view itself (its layoutSubviews).
  virtual void viewDidLayoutSubviews() {}
  virtual void viewWillTransitionToSize(const Size& /*size*/,
                                        ViewControllerTransitionCoordinator& /*coordinator*/) {}

 protected:
  // Makes the view with setView; a plain view by default.
  virtual void loadView();

 private:
  std::shared_ptr<View> view_;
};

}  // namespace platform
