#pragma once

// What the fuzz targets share: a check that ends the run where the fuzzing engine sees it, and the
// exceptions that malformed input may raise by design.

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/exception.h"
#include "proto/pb_exceptions.h"

// Aborts with the condition's text when it is false; the engine keeps the input that did it.
#define KRV_FUZZ_CHECK(condition)                                                             \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

// The protocol-buffer runtime answers malformed input with these two and nothing else.
inline bool KRVFuzzIsParseException(const platform::Exception& e) {
  return e.name() == kPBParseErrorException || e.name() == kPBInvalidArgumentException;
}
