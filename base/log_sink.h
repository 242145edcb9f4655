#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/logging.h"

namespace KRVx_orvane {

// A receiver of written log messages. The library registers none of its own; applications add
// theirs. A sink must not log from its own Deliver.
class LogSink {
 public:
  struct Entry {
    KRVx_LogSeverity severity;
    const char* full_filename;
    const char* base_filename;
    int line;
    const struct ::tm* tm_time;  // local time of writing
    const char* message;
    uint64_t message_len;

    // "%c%02d%02d %02d:%02d:%02d %s:%d] %s"
    std::string ToString() const;
  };

  virtual ~LogSink();
  // Receives one message. The entry and what it points to live only during the call.
  virtual void Deliver(const Entry& entry) = 0;
  // Kept for sinks that batch; the logger never calls it.
  virtual void Flush();
  // Called after every sink has received a message, outside the send lock.
  virtual void WaitUntilDelivered();
};

void AddLogSink(LogSink* sink);
// Removes the first registration of sink; an unknown sink changes nothing.
void RemoveLogSink(LogSink* sink);

}  // namespace KRVx_orvane
