/*
 * Keeps, for each label it has taken, a record of the icon sprites it put into one shared
 * multi-sprite group, and moves sprites into or out of that group only inside PrepareToDraw.
 * AddLabel and RemoveLabel only edit two pending sets and flip the label's in-batch flag at once.
 * PrepareToDraw adds the group to the renderer on the first call, applies the pending removals and
 * then the pending additions, swaps the sprites of any label whose sprite version moved, copies
 * each label's alpha, and finally lets the group update against the camera. Subclasses say which
 * labels fit and how sprites, version and flag are read from a label.
 */
#include "labels/gl_base_label_icon_batch.h"

#include "labels/gl_point_label.h"
#include "labels/label_drawing_access.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

GLBaseLabelIconBatch::GLBaseLabelIconBatch(renderer::PassID pass, const std::string& name,
                                           bool pixel_align, SpritePlane plane)
    : pass_(pass),
      sprite_group_(base::MakeReffed<MultiSpriteEntityGroup>(pass, name, pixel_align, plane)) {}

void GLBaseLabelIconBatch::AddLabel(const base::reffed_ptr<GLLabel>& label) {
  // Given up since the last frame, the label still has its record and its sprites in the group:
  // they stay, and the next frame's version check catches sprites rebuilt meanwhile.
  if (labels_to_remove_.erase(label) == 0) {
    // A label already recorded or already waiting to join returns here without touching its flag;
    // only a first insert into the pending additions reaches the flag.
    if (records_.contains(label) || !labels_to_add_.insert(label).second) return;
  }
  // Set right away, so the label stops drawing its own icons from now on, although its sprites
  // join the group only at the next PrepareToDraw.
  SetLabelIconsAreRenderedInBatch(label, true);
}

bool GLBaseLabelIconBatch::RemoveLabel(const base::reffed_ptr<GLLabel>& label) {
  // A recorded label leaves at the next frame; one still waiting to join leaves at once.
  const bool removed = records_.contains(label) ? labels_to_remove_.insert(label).second
                                                : labels_to_add_.erase(label) > 0;
  // Both a label the batch does not know and a recorded label already queued for removal give
  // false, and their flags stay as they are.
  if (!removed) return false;
  // The flag is cleared now, so the label draws its own icons again, while its sprites stay in the
  // group until the next PrepareToDraw.
  SetLabelIconsAreRenderedInBatch(label, false);
  return true;
}

// Only recorded labels are tested, not pending additions. Each refused one is queued for removal
// and leaves the group at the next frame.
void GLBaseLabelIconBatch::RemoveNonRenderableLabels() {
  std::vector<base::reffed_ptr<GLLabel>> refused;
  for (const auto& [label, record] : records_) {
    if (!CanRenderLabel(label)) refused.push_back(label);
  }
  for (const auto& label : refused) RemoveLabel(label);
}

bool GLBaseLabelIconBatch::UpdateAlpha(const base::reffed_ptr<GLLabel>& label,
                                       LabelRecord* record) const {
  // Exact float comparison: any difference, however small, counts as a change.
  if (record->alpha == label->alpha()) return false;
  record->alpha = label->alpha();
  return true;
}

void GLBaseLabelIconBatch::AddSprites(const std::vector<base::reffed_ptr<Sprite>>& sprites,
                                      renderer::Behavior* behavior) {
  for (const auto& sprite : sprites) sprite_group_->AddSprite(sprite, behavior);
}

void GLBaseLabelIconBatch::RemoveSprites(const std::vector<base::reffed_ptr<Sprite>>& sprites,
                                         renderer::Behavior* behavior) {
  for (const auto& sprite : sprites) sprite_group_->RemoveSprite(sprite, behavior);
}

// The camera_changed argument is not read here; only the camera handed to the group drives the
// sprite update.
bool GLBaseLabelIconBatch::PrepareToDraw(renderer::EntityRenderer* renderer,
                                         const base::reffed_ptr<Camera>& camera, bool,
                                         GLLabel::RenderingFlags flags,
                                         const renderer::Behavior* behavior) {
  renderer::Behavior* mutable_behavior = Mutable(behavior);
  bool changed = false;
  // The group joins the renderer on the first call only, and that call always reports a change.
  if (!group_added_) {
    sprite_group_->AddToRenderer(renderer, mutable_behavior);
    group_added_ = changed = true;
  }
  // Any pending edit counts as a change, even one that turns out to do nothing below.
  if (!labels_to_add_.empty() || !labels_to_remove_.empty()) changed = true;
  for (const auto& label : labels_to_remove_) {
    auto found = records_.find(label);
    // A label queued for removal had a record when it was queued; the lookup still skips one that
    // has none.
    if (found == records_.end()) continue;
    RemoveSprites(found->second->sprites, mutable_behavior);
    records_.erase(found);
  }
  for (const auto& label : labels_to_add_) {
    if (records_.contains(label)) continue;
    // The record keeps the sprites, version and alpha as they were on joining, so that later
    // frames compare against them.
    auto record = base::MakeReffed<LabelRecord>();
    record->sprites = GetLabelIconSprites(label);
    record->sprites_version = GetLabelIconSpritesVersion(label);
    record->alpha = label->alpha();
    AddSprites(record->sprites, mutable_behavior);
    records_.emplace(label, record);
  }
  // Both sets are empty after every call, so each pending edit is applied once.
  labels_to_add_.clear();
  labels_to_remove_.clear();
  // On a version change, all of the old sprites leave the group and the whole new list joins it.
  // For example, a record at version 3 with the label now at 4 swaps the sprites and keeps 4.
  for (auto& [label, record] : records_) {
    const uint32_t version = GetLabelIconSpritesVersion(label);
    if (version != record->sprites_version) {
      RemoveSprites(record->sprites, mutable_behavior);
      record->sprites = GetLabelIconSprites(label);
      record->sprites_version = version;
      AddSprites(record->sprites, mutable_behavior);
      changed = true;
    }
    // An alpha change alone also marks the frame as changed.
    if (UpdateAlpha(label, record.get())) changed = true;
  }
  // Pixel alignment is suppressed only while navigating, and only in batches whose subclass opts
  // in; the billboarded batch does.
  const bool suppress = (flags & GLLabel::kRenderingFlagNavigating) != 0 &&
                        ShouldSuppressPixelAlignmentIfNavigating();
  // Without a camera the group is not updated, and only the record changes above count.
  const bool sprites_changed = camera ? sprite_group_->UpdateSprites(*camera, suppress) : false;
  return changed || sprites_changed;
}

const IconSpriteLabel* GLSpriteListLabelIconBatch::IconsOf(const base::reffed_ptr<GLLabel>& label,
                                                           int32_t type) const {
  // A null label, a label of another type, one that is not an IconSpriteLabel, or one whose icons
  // belong to another pass all give nullptr.
  if (!label || label->label_type() != type) return nullptr;
  const auto* icons = dynamic_cast<const IconSpriteLabel*>(label.get());
  return icons != nullptr && icons->icons_pass() == pass() ? icons : nullptr;
}

std::vector<base::reffed_ptr<Sprite>> GLSpriteListLabelIconBatch::GetLabelIconSprites(
    const base::reffed_ptr<GLLabel>& label) const {
  // A dynamic_cast to a reference throws std::bad_cast when the label is not an IconSpriteLabel.
  return dynamic_cast<const IconSpriteLabel&>(*label).icon_sprites();
}

uint32_t GLSpriteListLabelIconBatch::GetLabelIconSpritesVersion(
    const base::reffed_ptr<GLLabel>& label) const {
  return dynamic_cast<const IconSpriteLabel&>(*label).icon_sprites_version();
}

void GLSpriteListLabelIconBatch::SetLabelIconsAreRenderedInBatch(
    const base::reffed_ptr<GLLabel>& label, bool in_batch) const {
  // The method is const on the batch but changes the label's flag.
  dynamic_cast<IconSpriteLabel&>(*label).set_icons_rendered_in_batch(in_batch);
}

// Screen-plane sprites with pixel alignment on.
GLBillboardedLabelIconBatch::GLBillboardedLabelIconBatch(renderer::PassID pass)
    : GLSpriteListLabelIconBatch(pass, "GLBillboardedLabelIconBatch", true, kSpritePlaneScreen) {}

// Accepts only a point label of this pass that is upright and at scale exactly 1.
bool GLBillboardedLabelIconBatch::CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const {
  if (IconsOf(label, GLLabel::kPointLabel) == nullptr) return false;
  const auto& point = static_cast<const GLPointLabel&>(*label);
  return !point.IsRotated() && point.scale() == 1.0f;
}

// Ground-plane sprites with pixel alignment off.
GLGroundPlaneLabelIconBatch::GLGroundPlaneLabelIconBatch(renderer::PassID pass)
    : GLSpriteListLabelIconBatch(pass, "GLGroundPlaneLabelIconBatch", false, kSpritePlaneGround) {}

bool GLGroundPlaneLabelIconBatch::CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const {
  // Any line label whose icons are in this batch's pass fits.
  return IconsOf(label, GLLabel::kLineLabel) != nullptr;
}

}  // namespace vector
}  // namespace krvcore
