/*
 * Implements the marker layer: four own keys (latitude, longitude, rotation, opacity) trigger a
 * display when they change, get an implicit animation from the presented value, and have their
 * basic animations rewritten before they are added. addAnimation copies a basic animation, fills
 * its ends, sends rotation and longitude the shorter way round and stamps the two no-flick
 * timestamps. display reads those timestamps and skips a display when the presentation layer shows
 * exactly the model values. Presentation copies carry the timestamps but never display themselves.
 */
#include "overlays/marker_layer.h"

#include <array>
#include <algorithm>
#include <cmath>

#include "mapview/follow_along.h"
#include "mapview/prefill_basic_animation.h"
#include "mapview/shortest_arc.h"
#include "platform/animation/transaction.h"
#include "platform/foundation/time_source.h"

namespace {

// The list isMarkerLayerKey searches; equalsLayer compares the same four keys, so the two lists
// must stay in step.
constexpr std::array<std::string_view, 4> kOwnKeys = {
    kKRVMarkerLayerLatitudeKey, kKRVMarkerLayerLongitudeKey, kKRVMarkerLayerRotationKey,
    kKRVMarkerLayerOpacityKey};

double Number(const platform::Layer& layer, const char* key) {
  return layer.valueForKey(key).doubleValue();
}

}  // namespace

// std::fmod keeps the sign of its dividend, so the first fmod can be negative; adding 360 and
// taking fmod again lands in [0, 360) before the shift. Example: 190 gives fmod(370, 360) = 10,
// then 10 - 180 = -170; -190 gives fmod(-10, 360) = -10, then fmod(350, 360) - 180 = 170.
double KRVMarkerWrapLongitude(double x) {
  if (x >= -180 && x < 180) return x;
  return std::fmod(std::fmod(x + 180, 360) + 360, 360) - 180;
}

// Same double fmod. Example: -90 gives fmod(-90, 360) = -90, then fmod(270, 360) = 270; 725 gives
// 5.
double KRVMarkerWrapRotation(double r) {
  if (r >= 0 && r < 360) return r;
  return std::fmod(std::fmod(r, 360) + 360, 360);
}

bool KRVMarkerLayer::isMarkerLayerKey(std::string_view key) {
  return std::find(kOwnKeys.begin(), kOwnKeys.end(), key) != kOwnKeys.end();
}

KRVMarkerLayer::KRVMarkerLayer(const KRVMarkerLayer& other, PresentationCopy)
    : platform::Layer(other, PresentationCopy{}),
      noFlickCheckBefore_(other.noFlickCheckBefore_),
      noFlickCheckAfter_(other.noFlickCheckAfter_) {}

std::shared_ptr<platform::Layer> KRVMarkerLayer::makePresentationCopy() const {
  return std::make_shared<KRVMarkerLayer>(*this, PresentationCopy{});
}

// Own keys and follow-along keys ask for a display on change, in addition to whatever the base
// layer asks for.
bool KRVMarkerLayer::needsDisplayForKey(const std::string& key) const {
  return isMarkerLayerKey(key) || KRVLayerNeedsDisplayForKeyFollowAlong(key) ||
         platform::Layer::needsDisplayForKey(key);
}

void KRVMarkerLayer::setValue(const std::string& key, platform::Value value) {
  platform::Layer::setValue(key, std::move(value));
  // The hint follows the base store, so a display it causes already reads the new value.
  if (isMarkerLayerKey(key)) KRVLayerHintDidChangeValueForDisplayKey(*this);
}

std::shared_ptr<platform::Animation> KRVMarkerLayer::actionForKey(const std::string& key) {
  // An action supplied by the base layer takes precedence; an implicit animation is built only
  // when it supplies none.
  if (auto action = platform::Layer::actionForKey(key)) return action;
  // Outside a layer tree the value changes at once. This is why a marker's first position, set
  // before its layer joins the map's tree, does not animate.
  if (!superlayer() || !isMarkerLayerKey(key)) return nullptr;
  auto animation = platform::BasicAnimation::withKeyPath(key);
  const auto presentation = presentationLayer();
  // The animation starts where the marker currently appears, so it can interrupt another running
  // animation without a jump. The to value is left empty here.
  animation->setFromValue((presentation ? presentation.get() : this)->valueForKey(key));
  animation->setDuration(platform::Transaction::animationDuration());
  return animation;
}

void KRVMarkerLayer::addAnimation(const std::shared_ptr<platform::Animation>& animation,
                                  const std::string& key) {
  // A null animation goes straight to the base, which raises.
  if (!animation) {
    platform::Layer::addAnimation(animation, key);  // raises
    return;
  }
  // An opacity animation keeps the layer displaying for as long as it runs.
  KRVLayerHintBrokenDisplayAnimation(*this, animation, {kKRVMarkerLayerOpacityKey});
  auto added = animation;
  // Only basic animations are rewritten. The changes go to the object copy() returns, not to the
  // animation the caller passed.
  if (dynamic_cast<const platform::BasicAnimation*>(animation.get()) != nullptr) {
    added = animation->copy();
    auto& basic = static_cast<platform::BasicAnimation&>(*added);
    KRVPrefillCABasicAnimation(*this, basic);
    // A missing end reads as 0 for the angle choice.
    const double from = basic.fromValue() ? basic.fromValue()->doubleValue() : 0;
    const double to = basic.toValue() ? basic.toValue()->doubleValue() : 0;
    // For example, a rotation from 350 to 10 passes through 0 rather than going back round through
    // 180.
    if (basic.keyPath() == kKRVMarkerLayerRotationKey) {
      KRVSetBearingAnimationAnglesForAngles(basic, from, to);
    } else if (basic.keyPath() == kKRVMarkerLayerLongitudeKey) {
      KRVSetLongitudeAnimationAnglesForAngles(basic, from, to);
    }
    const double now = platform::TimeSource::mediaTimeSeconds();
    // Worked trace at now = 10 s: a 0.01 s animation sets both timestamps to 10.05, so the check
    // in display holds only at 10.05. A 1 s animation leaves the start where it was (initially 0)
    // and moves the end to 10.05, so the check holds until 10.05.
    if (basic.duration() < kKRVMarkerLayerNoFlickWindow) {
      noFlickCheckBefore_ = now + kKRVMarkerLayerNoFlickWindow;
    }
    noFlickCheckAfter_ = now + kKRVMarkerLayerNoFlickWindow;
  }
  platform::Layer::addAnimation(added, key);
}

void KRVMarkerLayer::display() {
  // A presentation copy only holds presented values; only the model layer hands the marker on.
  if (isPresentationCopy()) return;
  const double now = platform::TimeSource::mediaTimeSeconds();
  if (now >= noFlickCheckBefore_ && now <= noFlickCheckAfter_) {
    const auto presentation = presentationLayer();
    // When the distinct presentation layer equals the model on all four keys, there is nothing new
    // to show, so the display is skipped.
    if (presentation && presentation.get() != this && equalsLayer(*presentation)) return;
  }
  platform::Layer::display();
}

void KRVMarkerLayer::setLatitude(double latitude) {
  setValue(kKRVMarkerLayerLatitudeKey, platform::Value(latitude));
}

void KRVMarkerLayer::setLongitude(double longitude) {
  setValue(kKRVMarkerLayerLongitudeKey, platform::Value(longitude));
}

void KRVMarkerLayer::setRotation(double rotation) {
  setValue(kKRVMarkerLayerRotationKey, platform::Value(rotation));
}

KRVCoordinate KRVMarkerLayer::coord() const {
  // Only the longitude is wrapped; the latitude is returned as stored.
  return {latitude(), KRVMarkerWrapLongitude(longitude())};
}

bool KRVMarkerLayer::equalsLayer(const platform::Layer& other) const {
  for (const char* key : {kKRVMarkerLayerLatitudeKey, kKRVMarkerLayerLongitudeKey,
                          kKRVMarkerLayerRotationKey, kKRVMarkerLayerOpacityKey}) {
    // Exact comparison with no tolerance; a value that differs only by rounding counts as a
    // change.
    if (Number(*this, key) != Number(other, key)) return false;
  }
  return true;
}
