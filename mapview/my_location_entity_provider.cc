/*
 * Keeps the my-location state (position, bearing, accuracy, mode and the two enabled flags) on the
 * provider. It mirrors that state into an UpdateMyLocationBehavior, which exists only while the
 * provider is enabled and holds a renderer with its resources and camera. didCreateRenderer and
 * willDestroyRenderer bracket that renderer, and setEnabled adds or removes the behaviour. Later
 * position and mode changes reach the behaviour through queued one-shot block behaviours. The tap
 * item is registered with the UI handler only while both flags are on, and it reads location,
 * flags, radius and delegate back through a weak pointer.
 */
#include "mapview/my_location_entity_provider.h"

#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "vector/camera.h"

using krvcore::base::MakeReffed;
using krvcore::renderer::Behavior;
using krvcore::renderer::EntityRenderer;

namespace {

constexpr char kSetMyLocationLocationID[] = "SetMyLocationLocation";
constexpr char kSetMyLocationModeID[] = "SetMyLocationMode";
// The tap radius when the sprites cannot tell, and the grey dot's reference width in pixels.
constexpr double kFallbackTapRadius = 10;
constexpr double kGreyDotReferenceWidthPx = 20;

// The handler as a weak reference when it is a view held by a shared pointer.
std::weak_ptr<KRVEntityUIHandler> WeakHandler(KRVEntityUIHandler& handler) {
  if (auto* view = dynamic_cast<platform::View*>(&handler)) {
    // Only a platform::View can supply a shared owner here; any other handler yields an empty weak
    // pointer, so tap entities are never added for it.
    return std::dynamic_pointer_cast<KRVEntityUIHandler>(view->shared_from_this());
  }
  return {};
}

}  // namespace

std::shared_ptr<KRVMyLocationEntityProvider> KRVMyLocationEntityProvider::create() {
  auto provider = std::make_shared<KRVMyLocationEntityProvider>();
  // The item needs a weak pointer to the provider, which exists only once the provider is owned by
  // a shared pointer, as create() arranges.
  provider->tappableItem_ = std::make_shared<KRVMyLocationTappableUIItem>(provider);
  return provider;
}

void KRVMyLocationEntityProvider::setLocation(const krvcore::model::Point2D& location,
                                              double bearing, double accuracy) {
  if (location == location_ && bearing == bearing_ && accuracy == accuracy_) return;
  location_ = location;
  bearing_ = bearing;
  accuracy_ = accuracy;
  // Before a behaviour exists the values are only stored; addBehaviorToRenderer later seeds a new
  // behaviour from them.
  if (!hasAddedBehaviorToRenderer_ || !renderer_ || !behavior_) return;
  // The lambda captures the behaviour pointer and the values by value, so it never reads the
  // provider when it runs.
  auto behavior = behavior_;
  renderer_->AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kSetMyLocationLocationID, 2, Behavior::kBlocking | Behavior::kOneShot,
      [behavior, location, bearing, accuracy](EntityRenderer*) {
        behavior->setLocation(location, bearing, accuracy);
        return false;
      }));
}

void KRVMyLocationEntityProvider::setLocationDotMode(int mode) {
  const auto value = static_cast<uint64_t>(mode);
  if (value == locationDotMode_) return;
  locationDotMode_ = value;
  if (!hasAddedBehaviorToRenderer_ || !renderer_ || !behavior_) return;
  auto behavior = behavior_;
  // Runs after the update behaviour of its frame: the new mode shows one frame later.
  renderer_->AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
      kSetMyLocationModeID, 0, Behavior::kBlocking | Behavior::kOneShot,
      [behavior, value](EntityRenderer*) {
        behavior->setMode(value);
        return false;
      }));
}

void KRVMyLocationEntityProvider::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Without a renderer only the flag changes; didCreateRenderer adds the behaviour later if the
  // provider is still enabled.
  if (renderer_) {
    if (enabled_) {
      addBehaviorToRenderer();
    } else {
      removeBehaviorFromRenderer();
    }
  }
  // Runs whether enabling or disabling, so the tap item follows the enabled flag too.
  addOrRemoveTapEntitiesIfNeeded();
}

void KRVMyLocationEntityProvider::setTapEnabled(bool enabled) {
  if (enabled == tapEnabled_) return;
  tapEnabled_ = enabled;
  addOrRemoveTapEntitiesIfNeeded();
}

void KRVMyLocationEntityProvider::didCreateRenderer(
    EntityRenderer& renderer, const KRVEntityProviderResources& resources,
    krvcore::base::reffed_ptr<krvcore::vector::Camera> camera) {
  renderer_ = &renderer;
  sharedResources_ = resources.sharedResources();
  textureAtlasesContext_ = resources.textureAtlasesContext();
  behaviorCamera_ = std::move(camera);
  // Anything set before this point reaches the behaviour through addBehaviorToRenderer, which
  // copies location and mode into it.
  if (enabled_) addBehaviorToRenderer();
}

void KRVMyLocationEntityProvider::willDestroyRenderer(EntityRenderer& /*renderer*/) {
  // Must run before renderer_ is cleared, because it removes the behaviour through renderer_.
  removeBehaviorFromRenderer();
  renderer_ = nullptr;
  sharedResources_.reset();
  textureAtlasesContext_.reset();
  behaviorCamera_.reset();
}

// Without every prerequisite no behaviour exists; the provider then only stores what it gets.
void KRVMyLocationEntityProvider::addBehaviorToRenderer() {
  // The flag is set even when no behaviour could be made, and a later call then does nothing until
  // removeBehaviorFromRenderer clears it.
  if (hasAddedBehaviorToRenderer_) return;
  if (renderer_ && sharedResources_ && textureAtlasesContext_ && behaviorCamera_) {
    behavior_ = MakeReffed<UpdateMyLocationBehavior>(sharedResources_, textureAtlasesContext_,
                                                     behaviorCamera_);
    behavior_->setLocation(location_, bearing_, accuracy_);
    behavior_->setMode(locationDotMode_);
    renderer_->AddBehavior(behavior_);
  }
  hasAddedBehaviorToRenderer_ = true;
}

void KRVMyLocationEntityProvider::removeBehaviorFromRenderer() {
  if (!hasAddedBehaviorToRenderer_) return;
  if (renderer_ && behavior_) renderer_->RemoveBehavior(behavior_);
  // Reset even without a renderer, so behavior() is null after disabling.
  behavior_.reset();
  hasAddedBehaviorToRenderer_ = false;
}

void KRVMyLocationEntityProvider::wasBoundToEntityUIHandler(KRVEntityUIHandler& handler) {
  uiHandler_ = WeakHandler(handler);
  addOrRemoveTapEntitiesIfNeeded();
}

void KRVMyLocationEntityProvider::wasReleasedFromEntityUIHandler(KRVEntityUIHandler& handler) {
  // Uses the handler passed in rather than uiHandler_, which may no longer lock.
  if (hasAddedTapEntities_) handler.removeTappableUIItem(tappableItem_);
  hasAddedTapEntities_ = false;
  uiHandler_.reset();
}

void KRVMyLocationEntityProvider::addOrRemoveTapEntitiesIfNeeded() {
  auto handler = uiHandler_.lock();
  if (!handler) return;
  if (tapEnabled_ && enabled_) {
    // The flag guards adding, so a repeated call never registers the item twice.
    if (!hasAddedTapEntities_) handler->addTappableUIItem(tappableItem_);
    hasAddedTapEntities_ = true;
  } else if (hasAddedTapEntities_) {
    handler->removeTappableUIItem(tappableItem_);
    hasAddedTapEntities_ = false;
  }
}

double KRVMyLocationEntityProvider::tapRadius() const {
  // No behaviour means no dot on screen and nothing to hit.
  if (!hasAddedBehaviorToRenderer_ || !behavior_) return 0;
  const double scale = platform::Screen::mainScreen()->scale();
  // A scale below 1, or a behaviour without a dot, falls back to 10 points.
  if (scale < 1 || !behavior_->hasDot()) return kFallbackTapRadius;
  double width = kGreyDotReferenceWidthPx;
  switch (behavior_->mode()) {
    case kKRVMyLocationModeFollowing:
    case kKRVMyLocationModeKnown:
      width = behavior_->dotWidthPx();
      break;
    case kKRVMyLocationModeChevronDay:
    case kKRVMyLocationModeChevronNight:
      width = behavior_->chevronWidthPx();
      break;
    // Any other mode, the grey dot among them, keeps the 20-pixel reference width.
    default:
      break;
  }
  // Converts pixels to points and halves the result: a 16-pixel dot on a scale-2 screen gives a
  // radius of 4 points.
  return width / (2 * scale);
}

// --- Tap item.

KRVEntityTapOrdering KRVMyLocationTappableUIItem::tapOrdering() const {
  KRVEntityTapOrdering ordering;
  // Every my-location tap uses this one priority class, with z order and rank left at zero.
  ordering.tapPriority = {kKRVTapClassMyLocation, 0};
  ordering.zOrder = {0, 0, 0};
  ordering.rank = 0;
  return ordering;
}

std::optional<platform::Point> KRVMyLocationTappableUIItem::tapEffectCenterForCamera(
    const krvcore::vector::Camera& camera) const {
  auto provider = provider_.lock();
  if (!provider) return std::nullopt;
  return camera.GetScreenCoordinatesPt(provider->location());
}

bool KRVMyLocationTappableUIItem::isHitByTap(const krvcore::model::WrappedFrustum2D& /*area*/,
                                             const platform::Point& coords,
                                             const krvcore::vector::Camera& camera) const {
  auto provider = provider_.lock();
  if (!provider || !provider->isEnabled() || !provider->isTapEnabled()) return false;
  bool inFront = false;
  const platform::Point centre = camera.GetScreenCoordinatesPt(provider->location(), &inFront);
  // A point not in front of the camera never counts as hit, whatever its projected coordinates.
  if (!inFront) return false;
  // With a radius of 0 the half-open ranges are empty, so nothing is hit.
  const double r = provider->tapRadius();
  // The platform's containment: left and top edges in, right and bottom edges out.
  return coords.x >= centre.x - r && coords.x < centre.x + r && coords.y >= centre.y - r &&
         coords.y < centre.y + r;
}

void KRVMyLocationTappableUIItem::wasTapped() {
  auto provider = provider_.lock();
  if (!provider) return;
  // The delegate is held weakly, so a released delegate hears nothing.
  if (auto delegate = provider->delegate()) delegate->myLocationEntityProviderWasTapped(*provider);
}
