#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

// A headless window under manual time with one full-size view that takes the recognisers under
// test, an injector playing fingers into it, and a log of the states every action saw.
struct RecognizerTestScene {
  RecognizerTestScene() : time(1'700'000'000.0, 500.0) {
    window->setHidden(false);
    window->addSubview(view);
  }

  template <typename R>
  std::shared_ptr<R> add(const std::string& name, std::shared_ptr<R> recognizer = nullptr) {
    if (!recognizer) recognizer = std::make_shared<R>();
    recognizer->addAction([this, name](platform::GestureRecognizer& r) {
      log.push_back(name + ":" + std::to_string(static_cast<int>(r.state())));
    });
    platform::AddGestureRecognizer(view, recognizer);
    return recognizer;
  }

  platform::ManualTimeScope time;
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 400, 400});
  std::shared_ptr<platform::View> view = platform::View::create({0, 0, 400, 400});
  platform::TouchInjector fingers{window};
  std::vector<std::string> log;
};
