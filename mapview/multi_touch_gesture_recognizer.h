#pragma once

#include <memory>

#include "platform/ui/gesture_recognizer.h"

// Follows up to a fixed number of fingers, in the order they went down, and tells subclasses of
// each one that arrives or leaves. Fingers beyond the limit are never followed, so lifting them
// is never reported either.
class KRVMultiTouchGestureRecognizer : public platform::GestureRecognizer {
 public:
  explicit KRVMultiTouchGestureRecognizer(int maximumTouches = 2) : maximumTouches_(maximumTouches) {
    reset();
  }

  // The followed fingers only (the platform's list holds every finger the recogniser heard).
  const platform::TouchList& touches() const { return tracked_; }
  int maximumTouches() const { return maximumTouches_; }

  void touchesBegan(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesEnded(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesCancelled(const platform::TouchList& touches,
                        const platform::TouchEvent& event) override;
  void reset() override { tracked_.clear(); }

 protected:
  // After a finger joined the list, and after one left it.
  virtual void touchDown(const std::shared_ptr<platform::Touch>& /*touch*/) {}
  virtual void touchUp(const std::shared_ptr<platform::Touch>& /*touch*/) {}

 private:
  platform::TouchList tracked_;
  const int maximumTouches_;
};
