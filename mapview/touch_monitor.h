#pragma once

#include <memory>

#include "mapview/multi_touch_gesture_recognizer.h"

class KRVTouchMonitor;

// Finger events of a touch monitor.
enum KRVTouchMonitorEvent : int {
  kKRVTouchMonitorEventNone = 0,
  kKRVTouchMonitorEventFirstDown = 1,
  kKRVTouchMonitorEventSecondDown = 2,
  kKRVTouchMonitorEventBackToOne = 3,
  kKRVTouchMonitorEventLastUp = 4,
};

class KRVTouchMonitorDelegate {
 public:
  virtual ~KRVTouchMonitorDelegate() = default;
  virtual void touchMonitor(KRVTouchMonitor& monitor, int event) = 0;
};

// Counts the fingers on a view (at most two) and reports when the first or second goes down,
// when one of two lifts and when the last lifts. It begins with the first finger so that it
// keeps hearing every touch of the interaction, and is cancelled when the last one lifts.
class KRVTouchMonitor : public KRVMultiTouchGestureRecognizer {
 public:
  int lastEvent() const { return lastEvent_; }
  std::shared_ptr<KRVTouchMonitorDelegate> touchMonitorDelegate() const {
    return delegate_.lock();
  }
  void setTouchMonitorDelegate(std::weak_ptr<KRVTouchMonitorDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The centroid of the followed fingers.
  platform::Point locationInView(const platform::View* view) const override;

 protected:
  void touchDown(const std::shared_ptr<platform::Touch>& touch) override;
  void touchUp(const std::shared_ptr<platform::Touch>& touch) override;

 private:
  void report(int event);

  int lastEvent_ = kKRVTouchMonitorEventNone;
  std::weak_ptr<KRVTouchMonitorDelegate> delegate_;
};
