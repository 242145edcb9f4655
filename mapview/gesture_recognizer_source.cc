/*
 * Supplies the default recogniser source: one shared instance created on first use. It builds each
 * recogniser with the class's own maker and adds the target and action only when an action is
 * given.
 */
#include "mapview/gesture_recognizer_source.h"

std::shared_ptr<KRVDefaultGestureRecognizerSource>
KRVDefaultGestureRecognizerSource::defaultSource() {
  static const auto source = std::make_shared<KRVDefaultGestureRecognizerSource>();
  return source;
}

std::shared_ptr<platform::GestureRecognizer>
KRVDefaultGestureRecognizerSource::createGestureRecognizerWithType(
    const KRVGestureRecognizerClass& type, std::weak_ptr<void> target,
    platform::GestureRecognizer::Action action) {
  auto recognizer = type.make();
  // With an empty action, no target is added, so the target is dropped and the recogniser fires
  // nothing.
  if (action) recognizer->addTarget(std::move(target), std::move(action));
  return recognizer;
}
