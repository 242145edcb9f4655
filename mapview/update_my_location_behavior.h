#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "mapview/my_location_placement.h"
#include "mapview/vector_map_resources.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"
#include "vector/camera.h"
#include "vector/mutable_state.h"
#include "vector/sprite_entity.h"

extern const char kKRVUpdateMyLocationBehaviorID[];
inline constexpr int32_t kKRVUpdateMyLocationBehaviorPriority = 1;

// Icon names of the my-location sprites in the map's icon atlas.
extern const char kKRVMyLocationDotIcon[];
extern const char kKRVMyLocationGreyDotIcon[];
extern const char kKRVMyLocationChevronDiscIcon[];
extern const char kKRVMyLocationChevronIcon[];
extern const char kKRVMyLocationChevronDiscNightIcon[];
extern const char kKRVMyLocationChevronNightIcon[];
extern const char kKRVMyLocationDirectionPointerIcon[];

// Draws the user's position: it owns the dot, grey dot, chevrons, pointer and accuracy circle,
// shows the groups the mode asks for and places them whenever the camera or the inputs change.
// Render side; the inputs arrive through block behaviours queued by the provider.
class UpdateMyLocationBehavior : public krvcore::renderer::Behavior {
 public:
  UpdateMyLocationBehavior(std::shared_ptr<KRVSharedResources> sharedResources,
                           krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases,
                           krvcore::base::reffed_ptr<krvcore::vector::Camera> camera);

  // Sets the inputs and marks them for the next commit.
  void setLocation(const krvcore::model::Point2D& location, double bearing, double accuracy);
  void setMode(uint64_t mode);
  uint64_t mode() const { return mode_; }
  // The groups in the renderer.
  uint32_t shownGroups() const { return shownGroups_; }
  // The dot's and the chevron's widths in pixels; 0 without their sprite.
  float dotWidthPx() const { return dot_ ? dot_->width() : 0; }
  float chevronWidthPx() const { return chevron_ ? chevron_->width() : 0; }
  bool hasDot() const { return static_cast<bool>(dot_); }
  const krvcore::base::reffed_ptr<krvcore::renderer::Entity>& accuracyFill() const {
    return accuracyFill_;
  }

  bool Initialize(krvcore::renderer::EntityRenderer* renderer) override;
  bool Commit(krvcore::renderer::EntityRenderer* renderer) override;
  bool Cleanup(krvcore::renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

 protected:
  ~UpdateMyLocationBehavior() override = default;

 private:
  using EntityList = std::vector<krvcore::base::reffed_ptr<krvcore::renderer::BaseEntity>>;
  EntityList groupEntities(uint32_t group) const;
  void showGroup(krvcore::renderer::EntityRenderer* renderer, uint32_t group);
  void hideGroup(krvcore::renderer::EntityRenderer* renderer, uint32_t group, bool queued = false);
  krvcore::base::reffed_ptr<krvcore::vector::SpriteEntity> makeSprite(const char* icon,
                                                                      const char* name);

  std::shared_ptr<KRVSharedResources> sharedResources_;
  krvcore::base::reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases_;
  krvcore::base::reffed_ptr<krvcore::vector::Camera> camera_;
  krvcore::vector::MutableStateTracker cameraTracker_;
  krvcore::model::Point2D location_;
  double bearing_ = 0;
  double accuracy_ = 0;
  uint64_t mode_ = kKRVMyLocationModeFollowing;
  bool dirty_ = true;
  uint32_t shownGroups_ = 0;
  krvcore::base::reffed_ptr<krvcore::vector::SpriteEntity> dot_, greyDot_, chevronDisc_, chevron_,
      chevronDiscNight_, chevronNight_, pointer_;
  krvcore::base::reffed_ptr<krvcore::renderer::Entity> accuracyFill_, accuracyOutline_;
};
