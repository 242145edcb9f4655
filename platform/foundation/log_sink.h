#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where every diagnostic line of the SDK goes. There is one process-wide sink; standard error
// by default. A message with embedded new lines is written as several lines, so a reader (or a
// test) always sees whole lines and never half of a message interleaved with another.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // Receives one line without its line break. Called from any thread, one line at a time.
  virtual void writeLine(std::string_view line) = 0;

  // Writes the message to the current sink, one call of writeLine per line. A trailing line
  // break is dropped; an empty message is written as one empty line.
  static void Log(std::string_view message);

  // The sink in use.
  static std::shared_ptr<LogSink> Current();

  // Makes sink the process-wide sink (null restores standard error) and returns the one it
  // replaced, so that the caller can put it back.
  static std::shared_ptr<LogSink> Install(std::shared_ptr<LogSink> sink);
};

// Writes each line to standard error with one write call, so lines from several threads or
// processes sharing the descriptor do not mix.
class StandardErrorLogSink : public LogSink {
 public:
  void writeLine(std::string_view line) override;
};

// Collects lines in memory, for tests that check what was logged.
class CapturingLogSink : public LogSink {
 public:
  void writeLine(std::string_view line) override;

  std::vector<std::string> lines() const;
  // Whether some line contains the text.
  bool contains(std::string_view text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a capturing sink for the life of the object and restores the previous sink after.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<std::string> lines() const { return sink_->lines(); }
  bool contains(std::string_view text) const { return sink_->contains(text); }
  void clear() { sink_->clear(); }

 private:
  std::shared_ptr<CapturingLogSink> sink_;
  std::shared_ptr<LogSink> previous_;
};

}  // namespace platform
