#pragma once

#include <memory>
#include <string>

#include "platform/animation/layer.h"
#include "platform/foundation/value.h"
#include "platform/gl/gl_layer.h"

// The layer of a GL view: an ordinary layer whose GL drawable (the colour renderbuffer's pixel
// size, and where presented frames go) follows the layer's bounds and contents scale.
class KRVEAGLLayer : public platform::Layer {
 public:
  static std::shared_ptr<KRVEAGLLayer> create() { return std::make_shared<KRVEAGLLayer>(); }

  KRVEAGLLayer();

  void setValue(const std::string& key, platform::Value value) override;

  const std::shared_ptr<platform::GLLayer>& drawable() const { return drawable_; }

 private:
  void updateDrawable();

  const std::shared_ptr<platform::GLLayer> drawable_;
};
