#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"
#include "platform/foundation/value.h"

// Tags put on a forwarded animation and on the caller's animation it came from, so that the
// two can be matched when one of them stops early.
inline constexpr const char kKRVAnimationIdKey[] = "__KRVAnimationId";
inline constexpr const char kKRVAnimationKeyKey[] = "__KRVAnimationKey";

// A layer in front of another layer, the wrapped layer, forwarding a fixed set of animatable
// keys to it: values written to those keys and animations of them reach the wrapped layer, and
// reads come back from it. A public view can so expose animatable keys while the work happens
// in an inner view. Abstract: each subclass names its keys.
class KRVCALayer : public platform::Layer, public platform::AnimationDelegate {
 public:
  ~KRVCALayer() override = default;

  const std::shared_ptr<platform::Layer>& wrapped() const { return wrapped_; }
  void setWrapped(std::shared_ptr<platform::Layer> wrapped) { wrapped_ = std::move(wrapped); }
  const std::set<std::string>& propertiesToForward() const { return propertiesToForward_; }
  // Whether forwarded values go to the wrapped layer's delegate instead of the wrapped layer.
  virtual bool assignToDelegate() const { return false; }

  void wrappedSetValue(const std::string& key, platform::Value value);
  platform::Value wrappedValueForKey(const std::string& key) const;
  platform::Value valueForKey(const std::string& key) const override;
  void setValue(const std::string& key, platform::Value value) override;

  void addAnimation(const std::shared_ptr<platform::Animation>& animation,
                    const std::string& key) override;
  // The copy of a property animation that goes to the wrapped layer; null for a key that is not
  // forwarded.
  std::shared_ptr<platform::PropertyAnimation> updatePropertyAnimation(
      const platform::PropertyAnimation& animation) const;
  void removeAnimationForKey(const std::string& key) override;
  void removeAllAnimations() override;
  std::shared_ptr<platform::Layer> presentationLayer() const override;
  void display() override;
  bool needsDisplayForKey(const std::string& key) const override;
  // Posts the will- and did-screenshot notifications around the drawing, the second one also
  // when drawing raises.
  void renderInContext(platform::BitmapContext& context) const override;

  // Keyed forwarded animations report here.
  void animationDidStart(const std::shared_ptr<platform::Animation>& animation) override;
  void animationDidStop(const std::shared_ptr<platform::Animation>& animation,
                        bool finished) override;

 protected:
  explicit KRVCALayer(std::set<std::string> propertiesToForward)
      : propertiesToForward_(std::move(propertiesToForward)) {}
  KRVCALayer(const KRVCALayer& other, PresentationCopy)
      : platform::Layer(other, PresentationCopy{}),
        propertiesToForward_(other.propertiesToForward_) {}

  // Hooks on the way to and from the wrapped layer; identities here.
  virtual platform::Value wrapValue(const platform::Value& value, const std::string& /*key*/) const {
    return value;
  }
  virtual platform::Value unwrapValue(const platform::Value& value,
                                      const std::string& /*key*/) const {
    return value;
  }
  virtual std::string wrappedKeyPathForKeyPath(const std::string& keyPath) const {
    return keyPath;
  }
  // Writes a forwarded value on the wrapped layer's delegate (when assignToDelegate holds).
  virtual void assignValueToDelegate(platform::LayerDelegate& /*delegate*/,
                                     const std::string& /*key*/, const platform::Value& /*value*/) {}

 private:
  bool forwards(const std::string& key) const { return propertiesToForward_.count(key) != 0; }
  std::shared_ptr<platform::Animation> forwardedAnimation(
      const std::shared_ptr<platform::Animation>& animation) const;

  std::shared_ptr<platform::Layer> wrapped_;
  std::set<std::string> propertiesToForward_;
};
