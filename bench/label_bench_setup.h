#pragma once

// What the label benchmarks set up before they measure: label font 0 registered from the bundle
// of the run, and a GL context of the system share group current on this thread.

#include <cstdio>
#include <memory>
#include <string>

#include "labels/label_font.h"
#include "platform/foundation/bundle.h"
#include "platform/text/font_registry.h"
#include "renderer/gl_context_pool.h"
#include "renderer/ios_gl_context.h"

namespace bench {

// Registers label font 0 from the bundle named by the run's first argument, else from
// `default_bundle`; prints why and returns false when it cannot.
inline bool RegisterLabelFont(int argc, char** argv, const char* default_bundle) {
  const std::string bundle_path = argc > 1 ? argv[1] : default_bundle;
  const auto bundle = platform::Bundle::bundleWithPath(bundle_path);
  const std::string font_name = krvcore::vector::GetFontNameForLabelFont(0);
  if (!bundle || !platform::FontRegistry::registerFont(*bundle, font_name)) {
    std::fprintf(stderr, "label font 0 (%s) is not registered from %s\n", font_name.c_str(),
                 bundle_path.c_str());
    return false;
  }
  return true;
}

// A context of the system share group made current, so that the atlases' textures are made where
// drawing finds them; null (with the reason printed) when there is none.
inline std::shared_ptr<KRVIOSGLContext> MakeCurrentGLContext() {
  auto context = KRVIOSGLContext::initWithAPISharegroup(
      kKRVRenderingAPIOpenGLES2,
      krvcore::renderer::GLContextPool::GetGLContextPool()->GetSystemSharegroup());
  if (!context || !KRVIOSGLContext::setCurrentContext(context)) {
    std::fprintf(stderr, "no GL context\n");
    return nullptr;
  }
  return context;
}

}  // namespace bench
