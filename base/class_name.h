#pragma once

#include <string>

namespace krvcore {
namespace base {
namespace detail {

// Engine objects name themselves in their debug text from the compiler's pretty-function text of
// one of their member functions, since they carry no run-time type information.
//
// FullClassName("virtual std::string krvcore::vector::Camera::StringValue() const") is
// "krvcore::vector::Camera"; a text without "(" gives "<UnknownClassMemberFormat>"; a member
// text without "::" before its "(" gives the empty text.
std::string FullClassName(const char* pretty_function);

// The full class name without its namespaces: "Camera" for the example above.
std::string ShortClassName(const char* pretty_function);

}  // namespace detail
}  // namespace base
}  // namespace krvcore

// The short class name of the enclosing member function's class, for StringValue texts.
#define KRV_SHORT_CLASS_NAME() ::krvcore::base::detail::ShortClassName(__PRETTY_FUNCTION__)
