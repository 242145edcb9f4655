#include "base/class_name.h"

#include <doctest/doctest.h>

namespace krvcore {
namespace vector {
namespace {
struct Camera {
  std::string StringValue() const { return KRV_SHORT_CLASS_NAME(); }
};
}  // namespace
}  // namespace vector

namespace base {
namespace detail {
namespace {

TEST_CASE("Class names come from pretty function texts") {
  struct Case {
    const char* text;
    const char* full;
    const char* short_name;
  };
  const Case cases[] = {
      {"virtual std::string krvcore::vector::Camera::StringValue() const",
       "krvcore::vector::Camera", "Camera"},
      {"no parenthesis at all", "<UnknownClassMemberFormat>", "<UnknownClassMemberFormat>"},
      {"int main(int, char**)", "", ""},
      {"Foo::Bar()", "Foo", "Foo"},
      // The last "::" lies before the last space: the name runs to the end of the cut text.
      {"a::b c()", "c", "c"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.text);
    CHECK(FullClassName(c.text) == c.full);
    CHECK(ShortClassName(c.text) == c.short_name);
  }
  CHECK(vector::Camera().StringValue() == "Camera");
}

}  // namespace
}  // namespace detail
}  // namespace base
}  // namespace krvcore
