/*
 * Formats printf-style text into standard strings and builds the failure texts of string checks.
 * The three variadic entry points each start their own va_list and pass it to KRVx_StringAppendV,
 * which does all the formatting and appending. The four check functions share one equality rule
 * and one text builder. They differ only in case handling and in whether equality passes or fails
 * the check.
 */
#include "base/log_format.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

// Tries a 1024-byte stack buffer first. vsnprintf answers the length the whole text needs, so a
// 1500-character text returns 1500 and leads to a second pass into a 1501-byte heap buffer.
void KRVx_StringAppendV(std::string* dst, const char* format, va_list ap) {
  char space[1024];
  va_list backup;
  // Each vsnprintf pass consumes the va_list it is given, so both passes work on copies and ap
  // stays unread for the second one.
  va_copy(backup, ap);
  const int result = vsnprintf(space, sizeof(space), format, backup);
  va_end(backup);
  if (result < 0) return;  // a formatting error appends nothing
  // The terminator needs a byte: a result of 1023 fits, 1024 does not.
  if (result < static_cast<int>(sizeof(space))) {
    dst->append(space, static_cast<size_t>(result));
    return;
  }
  // Too long for the stack buffer: format again into a buffer of exactly the right size.
  const size_t length = static_cast<size_t>(result) + 1;
  char* buf = new char[length];
  va_copy(backup, ap);
  const int again = vsnprintf(buf, length, format, backup);
  va_end(backup);
  // Appends only when the second pass succeeds and is no longer than the first pass measured;
  // otherwise dst is left unchanged.
  if (again >= 0 && again <= result) dst->append(buf, static_cast<size_t>(again));
  delete[] buf;
}

std::string KRVx_StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  KRVx_StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

const std::string& KRVx_SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Cleared first, so dst holds only this text, and is empty after a formatting error.
  dst->clear();
  KRVx_StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void KRVx_StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  KRVx_StringAppendV(dst, format, ap);
  va_end(ap);
}

namespace {

// Pointer equality is tested before any dereference, so two nulls are equal; a single null never
// equals anything.
bool TextsEqual(const char* s1, const char* s2, bool ignore_case) {
  if (s1 == s2) return true;
  if (s1 == nullptr || s2 == nullptr) return false;
  return (ignore_case ? strcasecmp(s1, s2) : strcmp(s1, s2)) == 0;
}

// Builds start, the names, then " (s1 vs. s2)", with null names left out and null texts written as
// NULL.
std::unique_ptr<std::string> CheckFailure(const char* start, const char* s1, const char* s2,
                                          const char* names) {
  auto text = std::make_unique<std::string>(start);
  text->append(names != nullptr ? names : "");
  text->append(" (");
  text->append(s1 != nullptr ? s1 : "NULL");
  text->append(" vs. ");
  text->append(s2 != nullptr ? s2 : "NULL");
  text->append(")");
  return text;
}

}  // namespace

std::unique_ptr<std::string> KRVx_CheckstrcmptrueImpl(const char* s1, const char* s2,
                                                      const char* names) {
  if (TextsEqual(s1, s2, false)) return nullptr;
  return CheckFailure("CHECK_STREQ failed: ", s1, s2, names);
}

std::unique_ptr<std::string> KRVx_CheckstrcmpfalseImpl(const char* s1, const char* s2,
                                                       const char* names) {
  if (!TextsEqual(s1, s2, false)) return nullptr;
  return CheckFailure("CHECK_STRNE failed: ", s1, s2, names);
}

std::unique_ptr<std::string> KRVx_CheckstrcasecmptrueImpl(const char* s1, const char* s2,
                                                          const char* names) {
  if (TextsEqual(s1, s2, true)) return nullptr;
  return CheckFailure("CHECK_STRCASEEQ failed: ", s1, s2, names);
}

std::unique_ptr<std::string> KRVx_CheckstrcasecmpfalseImpl(const char* s1, const char* s2,
                                                           const char* names) {
  if (!TextsEqual(s1, s2, true)) return nullptr;
  return CheckFailure("CHECK_STRCASENE failed: ", s1, s2, names);
}
