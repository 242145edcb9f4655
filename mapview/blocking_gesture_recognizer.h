#pragma once

#include "platform/ui/gesture_recognizer.h"

// Recognises every touch at once and holds it until it lifts, so that the recognisers of
// enclosing views (a surrounding scroll view) never get to recognise a touch on the map.
class KRVBlockingGestureRecognizer : public platform::GestureRecognizer {
 public:
  KRVBlockingGestureRecognizer() { touches_.reserve(10); }

  // The fingers currently held.
  const platform::TouchList& touches() const { return touches_; }

  void touchesBegan(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesMoved(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesEnded(const platform::TouchList& touches, const platform::TouchEvent& event) override;
  void touchesCancelled(const platform::TouchList& touches,
                        const platform::TouchEvent& event) override;
  void reset() override { touches_.clear(); }

 private:
  platform::TouchList touches_;
};
