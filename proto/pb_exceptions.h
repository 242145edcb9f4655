#pragma once

#include <string>

#include "platform/foundation/exception.h"

// Names of the exceptions the protocol-buffer runtime raises. Malformed input and misuse are
// exceptions; only the parse entries that take an error out-parameter turn them into errors.
inline constexpr const char kPBParseErrorException[] = "NSParseErrorException";
inline constexpr const char kPBInvalidArgumentException[] = "NSInvalidArgumentException";
inline constexpr const char kPBRangeException[] = "NSRangeException";
inline constexpr const char kPBGenericException[] = "NSGenericException";
inline constexpr const char kPBOutOfSpaceException[] = "OutOfSpace";
inline constexpr const char kPBWriteFailedException[] = "WriteFailed";
inline constexpr const char kPBArrayTypeMismatchException[] = "KRVx_PBArrayTypeMismatchException";
inline constexpr const char kPBArrayAllocationFailureException[] =
    "KRVx_PBArrayAllocationFailureException";

[[noreturn]] inline void PBRaise(const char* name, std::string reason = {}) {
  throw platform::Exception(name, std::move(reason));
}
