#pragma once

#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/screen_edge_pan_gesture_recognizer.h"

// One way to read any of the map's pan recognisers, in the recogniser's own view.
class KRVPanGesture {
 public:
  virtual ~KRVPanGesture() = default;
  virtual platform::Point translation() const = 0;
  virtual void setTranslation(const platform::Point& translation) = 0;
  // Points per second.
  virtual platform::Point velocity() const = 0;
};

// KRVPanGesture over a platform pan recogniser class.
template <typename Pan>
class KRVPanGestureOver : public Pan, public KRVPanGesture {
 public:
  using Pan::setTranslation;
  platform::Point translation() const override {
    return this->translationInView(this->view().get());
  }
  void setTranslation(const platform::Point& translation) override {
    this->setTranslation(translation, this->view().get());
  }
  platform::Point velocity() const override { return this->velocityInView(this->view().get()); }
};

class KRVPanGestureRecognizer : public KRVPanGestureOver<platform::PanGestureRecognizer> {};

// A one-finger pan from the left edge of the screen, which every other recogniser waits for.
class KRVScreenLeftEdgePanGestureRecognizer
    : public KRVPanGestureOver<platform::ScreenEdgePanGestureRecognizer> {
 public:
  KRVScreenLeftEdgePanGestureRecognizer() {
    setMaximumNumberOfTouches(1);
    setEdges(platform::kRectEdgeLeft);
  }
  bool shouldBeRequiredToFailBy(platform::GestureRecognizer& /*other*/) override { return true; }
};
