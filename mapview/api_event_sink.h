#pragma once

#include <memory>
#include <string>

// Where public calls count their usage events. Every event is counted twice, by its short text
// code and by its number: on the registered sink when there is one (a host or a test), else on
// the live service graph; with neither nothing is counted.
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
