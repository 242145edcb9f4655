/*
 * Completes a basic animation's from and to values from its by value or from the layer it runs on.
 */
#include "mapview/prefill_basic_animation.h"

void KRVPrefillCABasicAnimation(const platform::Layer& layer,
                                platform::BasicAnimation& animation) {
  const std::string& key = animation.keyPath();
  const auto& by = animation.byValue();
  if (!animation.fromValue()) {
    if (by && animation.toValue()) {
      animation.setFromValue(platform::Value(animation.toValue()->doubleValue() -
                                             by->doubleValue()));
    } else if (auto presentation = layer.presentationLayer()) {
      animation.setFromValue(presentation->valueForKey(key));
    } else {
      animation.setFromValue(layer.valueForKey(key));
    }
  }
  // The from value is filled first, so a missing to becomes from + by even when from came from the
  // layer.
  if (!animation.toValue()) {
    if (by) {
      animation.setToValue(platform::Value(animation.fromValue()->doubleValue() +
                                           by->doubleValue()));
    } else {
      animation.setToValue(layer.valueForKey(key));
    }
  }
}
