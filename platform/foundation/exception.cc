/*
 * Stores the exception's name and reason, both moved in by the constructor.
 */
#include "platform/foundation/exception.h"

#include <utility>

namespace platform {

Exception::Exception(std::string name, std::string reason)
    : name_(std::move(name)), reason_(std::move(reason)) {}

}  // namespace platform
