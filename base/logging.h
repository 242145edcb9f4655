#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Stream logging of the general base library. A message collects its text through an output
// stream and is written when it is destroyed; only fatal messages are ever written (to standard
// error and the registered sinks), and a fatal message then ends the process. Messages of lower
// severity are collected and dropped, so logging in hot paths costs nothing visible.

namespace KRVx_base_logging {
// "INFO", "WARNING", "ERROR", "FATAL", indexed by severity.
extern const char* const LogSeverityNames[4];
}  // namespace KRVx_base_logging

using KRVx_LogSeverity = int32_t;
inline constexpr KRVx_LogSeverity KRVx_LOG_INFO = 0;
inline constexpr KRVx_LogSeverity KRVx_LOG_WARNING = 1;
inline constexpr KRVx_LogSeverity KRVx_LOG_ERROR = 2;
inline constexpr KRVx_LogSeverity KRVx_LOG_FATAL = 3;

class KRVx_LogMessage {
 public:
  KRVx_LogMessage(const char* file, int line, const char* source_kind, KRVx_LogSeverity severity);
  // The source kind is "native".
  KRVx_LogMessage(const char* file, int line, KRVx_LogSeverity severity);
  // Severity 3 and above is written; exactly 3 then aborts.
  ~KRVx_LogMessage();

  KRVx_LogMessage(const KRVx_LogMessage&) = delete;
  KRVx_LogMessage& operator=(const KRVx_LogMessage&) = delete;

  std::ostream& stream() { return stream_; }
  // The text written into the stream so far.
  std::string text() const { return stream_.str(); }

  // Appends the text of the error number saved at construction when the message is written.
  KRVx_LogMessage& SetPerror();
  // Sends the written text only to the vector: nothing reaches standard error or the sinks.
  KRVx_LogMessage& OutputOnlyToStringVector(std::vector<std::string>* outvec);

  // Writes the message: to the output vector when one is set, otherwise to standard error and
  // then to every sink.
  void Flush();
  void LogToSinks(KRVx_LogSeverity severity);

  // The part of the path after its last '/', or the path itself.
  static const char* Basename(const char* path);

  KRVx_LogSeverity severity() const { return severity_; }
  const std::string& full_filename() const { return full_filename_; }
  const char* base_filename() const { return base_filename_; }
  int line() const { return line_; }

 protected:
  void Init(const char* file, int line, const char* source_kind, KRVx_LogSeverity severity);

 private:
  std::string full_filename_;
  const char* base_filename_ = nullptr;
  int line_ = 0;
  std::string source_kind_;
  std::ostringstream stream_;
  KRVx_LogSeverity severity_ = KRVx_LOG_INFO;
  int preserved_errno_ = 0;
  bool has_error_text_ = false;
  std::vector<std::string>* outvec_ = nullptr;
};

// A message that is always written and always ends the process, whatever its severity field.
class LogMessageFatal : public KRVx_LogMessage {
 public:
  LogMessageFatal(const char* file, int line);
  [[noreturn]] ~LogMessageFatal();
};

// Turns a stream expression into a statement of type void so it can sit in a conditional.
struct KRVx_LogMessageVoidify {
  void operator&(std::ostream&) {}
};

#define KRVx_LOG(severity) KRVx_LogMessage(__FILE__, __LINE__, KRVx_LOG_##severity).stream()

// A failed check writes "Check failed: " and the expression, then whatever the caller streams.
#define KRVx_CHECK(condition)                                                           \
  (condition) ? (void)0                                                                 \
              : KRVx_LogMessageVoidify() & LogMessageFatal(__FILE__, __LINE__).stream() \
                                               << "Check failed: " #condition " "

// The library's own checks give a fixed file and line, which are part of the written line.
#define KRVx_CHECK_AT(condition, file, line, text) \
  (condition)                                      \
      ? (void)0                                    \
      : KRVx_LogMessageVoidify() & LogMessageFatal(file, line).stream() << "Check failed: " text

namespace base {
namespace KRVx_internal {
// The platform's text for an error number; "Error number %d" when the platform knows none.
std::string StrError(int errnum);
}  // namespace KRVx_internal
}  // namespace base

namespace base_raw_logging {
// The raw logger writes nothing; severity 3 ends the process.
void RawLog(KRVx_LogSeverity severity, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
}  // namespace base_raw_logging

#define KRVx_RAW_CHECK_AT(condition, file, line, message)                                     \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      base_raw_logging::RawLog(KRVx_LOG_FATAL, file, line, "Check %s failed: %s", #condition, \
                               message);                                                      \
    }                                                                                         \
  } while (0)

// Writes "ORVANE3 (first) <severity name>: second" to the system log for severity 3 and above;
// lower severities are dropped.
void KRVx_OutputToLog(KRVx_LogSeverity severity, const char* first, const char* second);
