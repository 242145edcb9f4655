#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/touch.h"

namespace platform {

class Window;

// Routes touches from the screen to views and recognisers. A touch that goes down is hit-tested
// in its window; the recognisers attached to the hit view and its ancestors receive it first,
// then the nearest TouchResponder on that chain. Later phases of the touch go to the same
// receivers. Main thread only.
class TouchDispatcher {
 public:
  static TouchDispatcher& shared();

  // Delivers one change of the given touches, all in the same phase, already updated.
  void sendTouches(const std::shared_ptr<Window>& window, TouchPhase phase,
                   const TouchList& touches);
  // Every touch currently down.
  TouchList activeTouches() const;

  // Called when a recogniser that cancels touches in its view recognises: the views that
  // received its touches are told they were cancelled and hear no more of them.
  void cancelTouchesInViews(const GestureRecognizer& recognizer);
  // Delivers touch ends the views were kept waiting for, once no recogniser that delays them is
  // still undecided.
  void flushDelayedEnds();

 private:
  struct Record {
    std::shared_ptr<Touch> touch;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
    std::weak_ptr<View> responderView;
    bool cancelledForView = false;
    bool endDelayed = false;
  };

  TouchEvent makeEvent(double timestamp) const;
  static std::shared_ptr<View> responderFor(const std::shared_ptr<View>& hit);
  void beginTouches(const std::shared_ptr<Window>& window, const TouchList& touches);
  void deliverToRecognizers(TouchPhase phase, const TouchList& touches, const TouchEvent& event);
  void deliverToViews(TouchPhase phase, const TouchList& touches, const TouchEvent& event);
  bool endStillDelayed(const Record& record) const;

  std::map<const Touch*, Record> records_;
};

}  // namespace platform
