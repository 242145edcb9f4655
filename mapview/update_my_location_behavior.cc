/*
 * Keeps the renderer's my-location entities in step with the latest position, bearing, accuracy
 * and mode. setLocation and setMode only store inputs and set dirty_. Initialize builds the
 * accuracy-circle entities and the sprites. Commit, when the inputs or the camera changed, asks
 * KRVMyLocationPlace for transforms and for the groups to draw, then adds or removes whole groups
 * through showGroup and hideGroup, which keep shownGroups_ as a bitmask of the groups in the
 * renderer. Cleanup removes every shown group and drops the entities, after which Commit does
 * nothing until Initialize runs again.
 */
#include "mapview/update_my_location_behavior.h"

#include "base/class_name.h"
#include "base/string_printf.h"
#include "mapview/my_location_circle.h"
#include "mapview/vector_map_view.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/entity_renderer.h"
#include "renderer/vector_map_passes.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::EntityRenderer;
using krvcore::renderer::KRVVectorMap::kPassIDMyLocationAccuracyCircle;
using krvcore::renderer::KRVVectorMap::kPassIDMyLocationDot;

const char kKRVUpdateMyLocationBehaviorID[] = "UpdateMyLocationBehavior";

const char kKRVMyLocationDotIcon[] = "KRVSpritesBlue_dot_off";
const char kKRVMyLocationGreyDotIcon[] = "KRVSpritesGray_dot_old_location";
const char kKRVMyLocationChevronDiscIcon[] = "KRVNavSpritesChevron_navigation_disc";
const char kKRVMyLocationChevronIcon[] = "KRVNavSpritesChevron_navigation_chevron";
const char kKRVMyLocationChevronDiscNightIcon[] =
    "KRVNavNightModeSpritesChevron_navigation_disc_night";
const char kKRVMyLocationChevronNightIcon[] =
    "KRVNavNightModeSpritesChevron_navigation_chevron_night";
const char kKRVMyLocationDirectionPointerIcon[] = "KRVSpritesDirection_pointer";

namespace {

// Every group, in the order groups are shown and hidden.
constexpr uint32_t kGroupOrder[] = {kKRVMyLocationGroupDot,           kKRVMyLocationGroupGreyDot,
                                    kKRVMyLocationGroupChevron,       kKRVMyLocationGroupChevronNight,
                                    kKRVMyLocationGroupAccuracyCircle, kKRVMyLocationGroupDirectionPointer};

}  // namespace

// cameraTracker_ is built from camera_ after it has been moved in, which holds because camera_ is
// declared before cameraTracker_; the camera passed must be non-null.
UpdateMyLocationBehavior::UpdateMyLocationBehavior(
    std::shared_ptr<KRVSharedResources> sharedResources,
    reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases,
    reffed_ptr<krvcore::vector::Camera> camera)
    : Behavior(kKRVUpdateMyLocationBehaviorID, kKRVUpdateMyLocationBehaviorPriority, 0),
      sharedResources_(std::move(sharedResources)),
      atlases_(std::move(atlases)),
      camera_(std::move(camera)),
      cameraTracker_(camera_->camera_token()) {}

// Nothing reaches the renderer before the next Commit. A bearing equal to kKRVAngleInvalid is
// stored as is and later tells the placement that there is no bearing.
void UpdateMyLocationBehavior::setLocation(const krvcore::model::Point2D& location,
                                           double bearing, double accuracy) {
  location_ = location;
  bearing_ = bearing;
  accuracy_ = accuracy;
  dirty_ = true;
}

void UpdateMyLocationBehavior::setMode(uint64_t mode) {
  mode_ = mode;
  dirty_ = true;
}

// Without an atlas context or icon cache the entity is still made, around a null sprite. Every
// sprite, dot or chevron, draws in the dot pass.
reffed_ptr<krvcore::vector::SpriteEntity> UpdateMyLocationBehavior::makeSprite(const char* icon,
                                                                               const char* name) {
  reffed_ptr<krvcore::renderer::SpriteIcon> sprite;
  if (atlases_ && atlases_->icon_texture_cache()) {
    sprite = atlases_->icon_texture_cache()->IconForName(icon);
  }
  // Atlas regions count rows from the sheet's bottom while the texture's rows run from its top:
  // the sprite is cut flipped, as every other sprite of an atlas is.
  return MakeReffed<krvcore::vector::SpriteEntity>(sprite, krvcore::math::Vector2f{0, 0}, true,
                                                   kPassIDMyLocationDot, name);
}

bool UpdateMyLocationBehavior::Initialize(EntityRenderer* /*renderer*/) {
  // Both circles share one recipe: the vertex data and a colour state on the accuracy-circle pass,
  // plus the shared blend state only when shared resources were given.
  auto circle = [this](reffed_ptr<krvcore::renderer::InterleavedVertexData> data,
                       krvcore::math::Vector4f colour) {
    auto entity = MakeReffed<krvcore::renderer::Entity>();
    entity->SetVertexData(data, kPassIDMyLocationAccuracyCircle);
    if (sharedResources_) entity->SetState(sharedResources_->basicBlend(), kPassIDMyLocationAccuracyCircle);
    entity->SetState(MakeReffed<krvcore::renderer::ColoredShaderState>(colour),
                     kPassIDMyLocationAccuracyCircle);
    return entity;
  };
  accuracyFill_ = circle(KRVCreateCircleFillData(), {0.546875f, 0.7734375f, 0.93359375f, 0.19921875f});
  accuracyOutline_ =
      circle(KRVCreateCircleOutlineData(), {0.12890625f, 0.48046875f, 0.8046875f, 0.44921875f});
  chevron_ = makeSprite(kKRVMyLocationChevronIcon, "GLMyLocation.Chevron");
  chevronDisc_ = makeSprite(kKRVMyLocationChevronDiscIcon, "GLMyLocation.ChevronDisc");
  chevronNight_ = makeSprite(kKRVMyLocationChevronNightIcon, "GLMyLocation.ChevronNight");
  chevronDiscNight_ = makeSprite(kKRVMyLocationChevronDiscNightIcon, "GLMyLocation.ChevronDiscNight");
  dot_ = makeSprite(kKRVMyLocationDotIcon, "GLMyLocation.DotOff");
  greyDot_ = makeSprite(kKRVMyLocationGreyDotIcon, "GLMyLocation.Grey");
  pointer_ = makeSprite(kKRVMyLocationDirectionPointerIcon, "GLMyLocation.DirectionPointer");
  return false;
}

// Maps one group bit to its entities; the chevron groups list the disc before the chevron, so the
// disc is added first. A value that is not exactly one known group bit yields an empty list.
UpdateMyLocationBehavior::EntityList UpdateMyLocationBehavior::groupEntities(
    uint32_t group) const {
  switch (group) {
    case kKRVMyLocationGroupDot:
      return {dot_};
    case kKRVMyLocationGroupGreyDot:
      return {greyDot_};
    case kKRVMyLocationGroupChevron:
      return {chevronDisc_, chevron_};
    case kKRVMyLocationGroupChevronNight:
      return {chevronDiscNight_, chevronNight_};
    case kKRVMyLocationGroupAccuracyCircle:
      return {accuracyFill_, accuracyOutline_};
    case kKRVMyLocationGroupDirectionPointer:
      return {pointer_};
    default:
      return {};
  }
}

// Returns early when the group is already shown, so repeated commits never add an entity twice;
// null entities are skipped, but the bit is still set.
void UpdateMyLocationBehavior::showGroup(EntityRenderer* renderer, uint32_t group) {
  if ((shownGroups_ & group) != 0) return;
  for (const auto& entity : groupEntities(group)) {
    if (entity) renderer->BehaviorAddEntity(this, entity);
  }
  shownGroups_ |= group;
}

// Mirror of showGroup. queued selects the renderer's RemoveEntity instead of BehaviorRemoveEntity;
// Cleanup is the only caller that passes true.
void UpdateMyLocationBehavior::hideGroup(EntityRenderer* renderer, uint32_t group, bool queued) {
  if ((shownGroups_ & group) == 0) return;
  for (const auto& entity : groupEntities(group)) {
    if (!entity) continue;
    if (queued) {
      renderer->RemoveEntity(entity);
    } else {
      renderer->BehaviorRemoveEntity(this, entity);
    }
  }
  shownGroups_ &= ~group;
}

bool UpdateMyLocationBehavior::Commit(EntityRenderer* renderer) {
  // A camera change moves every transform even when the inputs stayed the same. Before Initialize
  // or after Cleanup dot_ is null, so the method returns with dirty_ still set, and the first
  // commit with entities places them.
  if (cameraTracker_.CheckAndUpdate()) dirty_ = true;
  if (!dirty_ || !dot_) return false;
  dirty_ = false;

  const bool navigating =
      mode_ == kKRVMyLocationModeChevronDay || mode_ == kKRVMyLocationModeChevronNight;
  KRVMyLocationInputs inputs;
  inputs.location = location_;
  inputs.bearing = bearing_;
  inputs.accuracy = accuracy_;
  inputs.mode = mode_;
  // The placement is sized by the sprite on show: the chevron's width when navigating, the dot's
  // otherwise.
  inputs.referenceWidthPx = navigating ? chevron_->width() : dot_->width();
  inputs.pointerWidthPx = pointer_->width();
  const KRVMyLocationPlacement placement =
      KRVMyLocationPlace(inputs, camera_->GetSpriteCameraValues(), bearing_ != kKRVAngleInvalid);

  // The accuracy circle follows the placement alone, whatever the mode.
  if ((placement.groups & kKRVMyLocationGroupAccuracyCircle) != 0) {
    showGroup(renderer, kKRVMyLocationGroupAccuracyCircle);
    accuracyFill_->SetTransform(placement.circle);
    accuracyOutline_->SetTransform(placement.circle);
  } else {
    hideGroup(renderer, kKRVMyLocationGroupAccuracyCircle);
  }

  // Navigating hides every non-chevron group and the other lighting's chevron before showing its
  // own, so at most one chevron group is in the renderer. Only that chevron and its disc get new
  // transforms; the dots keep their old ones.
  if (navigating) {
    const bool day = mode_ == kKRVMyLocationModeChevronDay;
    for (uint32_t group : {kKRVMyLocationGroupDot, kKRVMyLocationGroupGreyDot,
                           kKRVMyLocationGroupDirectionPointer}) {
      hideGroup(renderer, group);
    }
    hideGroup(renderer, day ? kKRVMyLocationGroupChevronNight : kKRVMyLocationGroupChevron);
    showGroup(renderer, day ? kKRVMyLocationGroupChevron : kKRVMyLocationGroupChevronNight);
    (day ? chevron_ : chevronNight_)->SetTransform(placement.chevron);
    (day ? chevronDisc_ : chevronDiscNight_)->SetTransform(placement.disc);
    return true;
  }

  constexpr uint32_t kDotAndPointer = kKRVMyLocationGroupDot | kKRVMyLocationGroupDirectionPointer;
  if (mode_ == kKRVMyLocationModeStale) {
    for (uint32_t group : {kKRVMyLocationGroupDot, kKRVMyLocationGroupChevron,
                           kKRVMyLocationGroupChevronNight, kKRVMyLocationGroupDirectionPointer}) {
      hideGroup(renderer, group);
    }
    showGroup(renderer, kKRVMyLocationGroupGreyDot);
  } else {
    for (uint32_t group : {kKRVMyLocationGroupGreyDot, kKRVMyLocationGroupChevron,
                           kKRVMyLocationGroupChevronNight}) {
      hideGroup(renderer, group);
    }
    // The pointer is always added after the dot, so it draws on top.
    if (mode_ == kKRVMyLocationModeFollowing && (shownGroups_ & kDotAndPointer) != kDotAndPointer) {
      hideGroup(renderer, kKRVMyLocationGroupDot);
      hideGroup(renderer, kKRVMyLocationGroupDirectionPointer);
    }
    showGroup(renderer, kKRVMyLocationGroupDot);
    showGroup(renderer, kKRVMyLocationGroupDirectionPointer);
    pointer_->SetTransform(placement.pointer);
  }
  // Both dots take the same transform whichever is shown, so a switch between stale and live shows
  // the right spot at once.
  dot_->SetTransform(placement.dot);
  greyDot_->SetTransform(placement.dot);
  return true;
}

// Removes the groups in kGroupOrder with queued removal, then releases every entity; the null dot_
// makes later commits return at once.
bool UpdateMyLocationBehavior::Cleanup(EntityRenderer* renderer) {
  for (uint32_t group : kGroupOrder) hideGroup(renderer, group, true);
  dot_ = greyDot_ = chevronDisc_ = chevron_ = chevronDiscNight_ = chevronNight_ = pointer_ = nullptr;
  accuracyFill_ = accuracyOutline_ = nullptr;
  return false;
}

// mode_ is cast because %llu expects unsigned long long, which uint64_t need not be.
std::string UpdateMyLocationBehavior::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("<%s: mode=%llu groups=%u>",
                                                     KRV_SHORT_CLASS_NAME().c_str(),
                                                     static_cast<unsigned long long>(mode_),
                                                     shownGroups_);
}
