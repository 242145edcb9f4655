#include "base/log_sink.h"

#include <algorithm>
#include <vector>

#include "base/log_format.h"
#include "base/synchronization/mutex.h"

namespace {

// Both locks are zero-filled statics: they work before any constructor has run and their
// exit-time destructors do nothing, so messages written during start-up or shutdown are safe.
constinit base::KRVx_Mutex sink_mutex(base::KRVx_kLinkerInitialized);
constinit base::KRVx_Mutex send_mutex(base::KRVx_kLinkerInitialized);
// Created on the first registration and kept for the life of the process.
std::vector<KRVx_orvane::LogSink*>* sinks = nullptr;

}  // namespace

namespace KRVx_orvane {

LogSink::~LogSink() = default;
void LogSink::Flush() {}
void LogSink::WaitUntilDelivered() {}

std::string LogSink::Entry::ToString() const {
  int severity_index = severity < KRVx_LOG_INFO ? KRVx_LOG_INFO : severity;
  if (severity_index > KRVx_LOG_FATAL) severity_index = KRVx_LOG_FATAL;
  const std::string text(message, static_cast<size_t>(message_len));
  return KRVx_StringPrintf("%c%02d%02d %02d:%02d:%02d %s:%d] %s",
                           KRVx_base_logging::LogSeverityNames[severity_index][0],
                           tm_time->tm_mon + 1, tm_time->tm_mday, tm_time->tm_hour, tm_time->tm_min,
                           tm_time->tm_sec, base_filename, line, text.c_str());
}

void AddLogSink(LogSink* sink) {
  base::MutexLock lock(&sink_mutex);
  if (sinks == nullptr) sinks = new std::vector<LogSink*>();
  sinks->push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  base::MutexLock lock(&sink_mutex);
  if (sinks == nullptr) return;
  auto it = std::find(sinks->begin(), sinks->end(), sink);
  if (it != sinks->end()) sinks->erase(it);
}

}  // namespace KRVx_orvane

void KRVx_LogMessage::LogToSinks(KRVx_LogSeverity severity) {
  base::ReaderMutexLock lock(&sink_mutex);
  if (sinks == nullptr || sinks->empty()) return;
  const time_t now = time(nullptr);
  struct tm tm_time = {};
  localtime_r(&now, &tm_time);
  const std::string message = text();
  KRVx_orvane::LogSink::Entry entry{severity, full_filename().c_str(), base_filename(), line(),
                                    &tm_time, message.c_str(),         message.size()};
  {
    base::MutexLock send_lock(&send_mutex);
    for (KRVx_orvane::LogSink* sink : *sinks) sink->Deliver(entry);
  }
  for (KRVx_orvane::LogSink* sink : *sinks) sink->WaitUntilDelivered();
}
