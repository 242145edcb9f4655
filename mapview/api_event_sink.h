#pragma once

#include <memory>
#include <string>

// Where public calls count their usage events: the live service graph implements this and
// registers itself while it is live. Every event is counted twice, by its short text code and
// by its number. With no graph registered nothing is counted.
class KRVAPIEventSink {
 public:
  virtual ~KRVAPIEventSink() = default;

  virtual void addAPIEvent(const std::string& code) = 0;
  virtual void addAPIEventSkylog(int number) = 0;

  // The registered sink, held weakly: a graph that goes away stops counting without having to
  // unregister. Any thread.
  static std::shared_ptr<KRVAPIEventSink> active();
  static void setActive(const std::shared_ptr<KRVAPIEventSink>& sink);
};

// Counts one event on the active sink, by code then by number; nothing without one.
void KRVRecordAPIEvent(const std::string& code, int number);
