#pragma once

#include <concepts>
#include <sstream>
#include <string>

namespace krvcore::utils::krvutils {

namespace detail {

template <typename T>
concept HasStringValue = requires(const T& element) {
  { element.StringValue() } -> std::convertible_to<std::string>;
};

// An element's own StringValue text when it has one; numbers and strings through the standard
// stream output (16-bit integers print in decimal, strings as they are).
template <typename T>
std::string ElementText(const T& element) {
  if constexpr (HasStringValue<T>) {
    return element.StringValue();
  } else {
    std::ostringstream text;
    text << element;
    return text.str();
  }
}

}  // namespace detail

// The engine's debug text of a list: "[", the element texts, "]". The separator goes in front
// of an element only once the text holds more than the opening bracket, so an empty text at the
// front is followed by no ", " (the debug lists have always printed that way).
template <typename Container>
std::string CommaDelimitedStringValues(const Container& container) {
  std::string text = "[";
  for (const auto& element : container) {
    if (text.size() >= 2) text += ", ";
    text += detail::ElementText(element);
  }
  text += "]";
  return text;
}

}  // namespace krvcore::utils::krvutils
