/*
 * Keeps the process-wide sink in a heap-allocated shared pointer guarded by a mutex that only
 * Current and Install take. Log copies the pointer out before splitting and writing, so writeLine
 * runs without that lock and a sink replaced mid-message stays alive until the message is done.
 */
#include "platform/foundation/log_sink.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Never destroyed: worker threads (a URL transfer finishing, a logger task) may still log while
// the process's static objects are destroyed at exit.
std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Starts out as a standard error sink and, like the mutex, is never destroyed.
std::shared_ptr<LogSink>& SinkSlot() {
  static auto* sink = new std::shared_ptr<LogSink>(std::make_shared<StandardErrorLogSink>());
  return *sink;
}

}  // namespace

void LogSink::Log(std::string_view message) {
  std::shared_ptr<LogSink> sink = Current();
  // Only one trailing break is dropped: "a\n\nb" gives "a", "", "b", and "x\n\n" gives "x", "".
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  while (true) {
    size_t end = message.find('\n');
    sink->writeLine(message.substr(0, end));
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
}

std::shared_ptr<LogSink> LogSink::Current() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return SinkSlot();
}

std::shared_ptr<LogSink> LogSink::Install(std::shared_ptr<LogSink> sink) {
  if (!sink) sink = std::make_shared<StandardErrorLogSink>();
  std::lock_guard<std::mutex> lock(SinkMutex());
  // The previous sink is moved out under the lock, so the caller receives the reference the slot
  // held.
  std::shared_ptr<LogSink> previous = std::move(SinkSlot());
  SinkSlot() = std::move(sink);
  return previous;
}

void StandardErrorLogSink::writeLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  // Appending the break to the same buffer lets a single write usually carry the whole line.
  text.push_back('\n');
  const char* bytes = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // Nowhere else to report a failing standard error.
    bytes += written;
    left -= static_cast<size_t>(written);
  }
}

void CapturingLogSink::writeLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> CapturingLogSink::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

bool CapturingLogSink::contains(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void CapturingLogSink::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

// sink_ is declared before previous_, so it already exists when Install is given it.
ScopedLogCapture::ScopedLogCapture()
    : sink_(std::make_shared<CapturingLogSink>()), previous_(LogSink::Install(sink_)) {}

// Nested captures restore the right sink only when they are destroyed in reverse order of
// creation.
ScopedLogCapture::~ScopedLogCapture() { LogSink::Install(previous_); }

}  // namespace platform
