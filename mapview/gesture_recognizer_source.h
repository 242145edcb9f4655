#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/foundation/exception.h"
#include "platform/ui/gesture_recognizer.h"

// A recogniser class as a source is asked for it: its name, its type and how to make a plain
// instance of it.
struct KRVGestureRecognizerClass {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::shared_ptr<platform::GestureRecognizer>()> make;

  template <typename T>
  static KRVGestureRecognizerClass of(std::string name) {
    return {std::move(name), typeid(T),
            [] { return std::static_pointer_cast<platform::GestureRecognizer>(std::make_shared<T>()); }};
  }
};

// Every recogniser of the gesture view is made through a source, so that a host can put its
// own recogniser classes in their place (a subclass of the class asked for).
class KRVGestureRecognizerSource {
 public:
  virtual ~KRVGestureRecognizerSource() = default;
  // A new recogniser of the class, whose action runs for as long as the target lives; a null
  // action adds no target.
  virtual std::shared_ptr<platform::GestureRecognizer> createGestureRecognizerWithType(
      const KRVGestureRecognizerClass& type, std::weak_ptr<void> target,
      platform::GestureRecognizer::Action action) = 0;
};

// Makes exactly the class asked for.
class KRVDefaultGestureRecognizerSource : public KRVGestureRecognizerSource {
 public:
  // One shared instance for the process.
  static std::shared_ptr<KRVDefaultGestureRecognizerSource> defaultSource();

  std::shared_ptr<platform::GestureRecognizer> createGestureRecognizerWithType(
      const KRVGestureRecognizerClass& type, std::weak_ptr<void> target,
      platform::GestureRecognizer::Action action) override;
};

// A recogniser of class T from the source. A source that answers something that is not a T
// breaks the gesture view's assumptions, so that raises "NSInternalInconsistencyException".
template <typename T>
std::shared_ptr<T> KRVCreateGestureRecognizer(KRVGestureRecognizerSource& source,
                                              const std::string& name, std::weak_ptr<void> target,
                                              platform::GestureRecognizer::Action action) {
  auto made = source.createGestureRecognizerWithType(KRVGestureRecognizerClass::of<T>(name),
                                                     std::move(target), std::move(action));
  auto typed = std::dynamic_pointer_cast<T>(made);
  if (!typed) {
    throw platform::Exception(platform::kInternalInconsistencyException,
                              "The gesture recogniser source made no " + name);
  }
  return typed;
}
