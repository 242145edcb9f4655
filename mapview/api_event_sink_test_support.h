#pragma once

#include <string>
#include <vector>

#include "mapview/api_event_sink.h"

// Stands in for the service graph: keeps the API events it is told.
class RecordingAPIEventSink : public KRVAPIEventSink {
 public:
  void addAPIEvent(const std::string& code) override { codes.push_back(code); }
  void addAPIEventSkylog(int number) override { numbers.push_back(number); }
  std::vector<std::string> codes;
  std::vector<int> numbers;
};
