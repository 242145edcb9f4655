#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace platform {

// A spinner that says work is under way. Minimal: it keeps its animating state and colour, and
// hides itself when stopped if asked to; it draws nothing of its own. Main thread only.
class ActivityIndicatorView : public View {
 public:
  enum class Style { kWhite, kGray };

  static std::shared_ptr<ActivityIndicatorView> create(const Rect& frame = {},
                                                       Style style = Style::kWhite) {
    auto view = View::make<ActivityIndicatorView>(frame);
    view->style_ = style;
    view->setHidden(view->hidesWhenStopped_);
    return view;
  }

  Style style() const { return style_; }
  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

 private:
  Style style_ = Style::kWhite;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

}  // namespace platform
