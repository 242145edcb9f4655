#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/logging.h"

#if defined(__GLIBC__)
// With _GNU_SOURCE (always on under g++) <string.h> gives the GNU strerror_r, which never fails
// and writes its own "Unknown error" text. The XSI form behind it reports unknown numbers, which
// is what lets us write our own text for them.
extern "C" int __xpg_strerror_r(int errnum, char* buf, size_t buflen);
#endif

namespace base {
namespace KRVx_internal {

namespace {

// Non-zero when the platform has no text for errnum.
int XsiStrError(int errnum, char* buf, size_t len) {
#if defined(__GLIBC__)
  return __xpg_strerror_r(errnum, buf, len);
#else
  return strerror_r(errnum, buf, len);
#endif
}

}  // namespace

std::string StrError(int errnum) {
  char buf[100] = {};
  const int saved = errno;
  errno = 0;
  const int rc = XsiStrError(errnum, buf, sizeof(buf));
  const bool failed = rc != 0 || errno != 0;
  // The caller's error number survives in both outcomes; it may be about to log it.
  errno = saved;
  if (failed) {
    char text[40];
    snprintf(text, sizeof(text), "Error number %d", errnum);
    return text;
  }
  buf[sizeof(buf) - 1] = '\0';
  return buf;
}

}  // namespace KRVx_internal
}  // namespace base
