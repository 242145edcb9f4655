/*
 * Implements the stream messages declared in the header. Construction saves errno and the
 * location, the stream collects text, and only fatal severity makes the destructor write and
 * abort. Flush turns location, text and an optional error text into one line. It sends that line
 * either to a caller's vector or to standard error and then to the sinks. LogMessageFatal always
 * writes and aborts, while the raw logger and KRVx_OutputToLog ignore everything below fatal.
 */
#include "base/logging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/internal_report.h"
#include "base/log_format.h"

namespace KRVx_base_logging {
const char* const LogSeverityNames[4] = {"INFO", "WARNING", "ERROR", "FATAL"};
}  // namespace KRVx_base_logging

namespace {

// Clamps to the table's ends, so -1 gives INFO and 7 gives FATAL; the four-entry table is never
// indexed outside.
const char* SeverityName(KRVx_LogSeverity severity) {
  if (severity < KRVx_LOG_INFO) severity = KRVx_LOG_INFO;
  if (severity > KRVx_LOG_FATAL) severity = KRVx_LOG_FATAL;
  return KRVx_base_logging::LogSeverityNames[severity];
}

}  // namespace

KRVx_LogMessage::KRVx_LogMessage(const char* file, int line, const char* source_kind,
                                 KRVx_LogSeverity severity) {
  Init(file, line, source_kind, severity);
}

KRVx_LogMessage::KRVx_LogMessage(const char* file, int line, KRVx_LogSeverity severity) {
  Init(file, line, "native", severity);
}

void KRVx_LogMessage::Init(const char* file, int line, const char* source_kind,
                           KRVx_LogSeverity severity) {
  // The error number is taken first: building the stream may itself change it.
  preserved_errno_ = errno;
  // A null file becomes an empty path, and base_filename_ points into full_filename_, so it stays
  // valid only while that member is unchanged.
  full_filename_ = file != nullptr ? file : "";
  base_filename_ = Basename(full_filename_.c_str());
  line_ = line;
  source_kind_ = source_kind != nullptr ? source_kind : "";
  severity_ = severity;
  has_error_text_ = false;
  outvec_ = nullptr;
}

KRVx_LogMessage::~KRVx_LogMessage() {
  // Severities above 3 are written, but the process continues.
  if (severity_ >= KRVx_LOG_FATAL) {
    Flush();
    if (severity_ == KRVx_LOG_FATAL) abort();
  }
}

KRVx_LogMessage& KRVx_LogMessage::SetPerror() {
  has_error_text_ = true;
  return *this;
}

KRVx_LogMessage& KRVx_LogMessage::OutputOnlyToStringVector(std::vector<std::string>* outvec) {
  outvec_ = outvec;
  return *this;
}

const char* KRVx_LogMessage::Basename(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  return base;
}

void KRVx_LogMessage::Flush() {
  // The error text uses the errno saved at construction, not the current one, and appends it as ":
  // <text> [number]".
  if (has_error_text_) {
    stream_ << ": " << base::KRVx_internal::StrError(preserved_errno_) << " [" << preserved_errno_
            << "]";
  }
  const std::string text =
      KRVx_StringPrintf("%s:%i %s\n", base_filename_, line_, stream_.str().c_str());
  if (outvec_ != nullptr) {
    outvec_->push_back(text);
    return;
  }
  // One formatted write, so lines of different threads do not mix.
  fprintf(stderr, "[%s]%s : %s", SeverityName(severity_), source_kind_.c_str(), text.c_str());
  // Messages above INFO are flushed at once so they reach standard error before anything that
  // follows.
  if (severity_ > KRVx_LOG_INFO) fflush(stderr);
  LogToSinks(severity_);
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : KRVx_LogMessage(file, line, KRVx_LOG_FATAL) {}

// The process aborts here, so the base destructor never runs and the message is written only once.
LogMessageFatal::~LogMessageFatal() {
  Flush();
  abort();
}

namespace base_raw_logging {

void RawLog(KRVx_LogSeverity severity, const char*, int, const char*, ...) {
  // Only exactly fatal severity acts; the format arguments are never read.
  if (severity == KRVx_LOG_FATAL) abort();
}

}  // namespace base_raw_logging

void KRVx_OutputToLog(KRVx_LogSeverity severity, const char* first, const char* second) {
  // Only severity 3 is named "fatal error"; higher severities are written with their number as the
  // name.
  if (severity < KRVx_LOG_FATAL) return;
  const std::string name =
      severity == KRVx_LOG_FATAL ? std::string("fatal error") : std::to_string(severity);
  KRVCLog("ORVANE3 (%s) %s: %s", first != nullptr ? first : "", name.c_str(),
          second != nullptr ? second : "");
}
