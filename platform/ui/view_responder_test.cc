/*
 * Checks that a view takes focus only when it allows it, and that it keeps focus while it refuses
 * to resign.
 */
#include <doctest/doctest.h>

#include "platform/ui/interface_environment.h"
#include "platform/ui/view.h"

namespace {

class Field : public platform::View {
 public:
  bool canBecomeFirstResponder() const override { return true; }
  // Read on each resignation request, so the test can make the field refuse and then agree again.
  bool canResignFirstResponder() const override { return resigns; }
  bool resigns = true;
};

TEST_CASE("Views take the keyboard focus only when they can, and give it up unless they refuse") {
  auto plain = platform::View::create();
  auto field = platform::View::make<Field>({});
  // A plain View refuses focus, so nothing becomes the responder.
  CHECK_FALSE(plain->becomeFirstResponder());
  CHECK(platform::InterfaceEnvironment::firstResponder() == nullptr);

  CHECK(field->becomeFirstResponder());
  CHECK(field->isFirstResponder());
  CHECK(plain->resignFirstResponder());  // not the responder: the focus stays
  CHECK(field->isFirstResponder());

  field->resigns = false;
  CHECK_FALSE(field->resignFirstResponder());
  CHECK(field->isFirstResponder());
  field->resigns = true;
  CHECK(field->resignFirstResponder());
  CHECK_FALSE(field->isFirstResponder());
  CHECK(platform::InterfaceEnvironment::firstResponder() == nullptr);
}

}  // namespace
