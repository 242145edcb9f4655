#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "labels/gl_base_label_batch.h"
#include "labels/icon_sprite_label.h"
#include "vector/multi_sprite_entity_group.h"
#include "vector/sprite.h"

namespace krvcore {
namespace vector {

// Draws the icon sprites of many labels through one group of multi-sprite entities, one per
// icon atlas texture. Taking a label or giving it up tells the label at once, so that it stops
// (or starts) drawing its own icon entities; the sprites move at the next PrepareToDraw.
class GLBaseLabelIconBatch : public GLBaseLabelBatch {
 public:
  class LabelRecord : public base::ReferenceCounted {
   public:
    std::vector<base::reffed_ptr<Sprite>> sprites;
    uint32_t sprites_version = 0;
    float alpha = 0;

   protected:
    ~LabelRecord() override = default;
  };

  GLBaseLabelIconBatch(renderer::PassID pass, const std::string& name, bool pixel_align,
                       SpritePlane plane);

  void AddLabel(const base::reffed_ptr<GLLabel>& label) override;
  bool RemoveLabel(const base::reffed_ptr<GLLabel>& label) override;
  bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                     bool camera_changed, GLLabel::RenderingFlags flags,
                     const renderer::Behavior* behavior) override;
  void InvalidateAllLabelCoordinates() override { sprite_group_->ForceRewriteVertexData(); }
  void RemoveNonRenderableLabels() override;
  // Takes the label's alpha into the record; true when it differed.
  bool UpdateAlpha(const base::reffed_ptr<GLLabel>& label, LabelRecord* record) const;

  virtual std::vector<base::reffed_ptr<Sprite>> GetLabelIconSprites(
      const base::reffed_ptr<GLLabel>& label) const = 0;
  virtual uint32_t GetLabelIconSpritesVersion(const base::reffed_ptr<GLLabel>& label) const = 0;
  virtual void SetLabelIconsAreRenderedInBatch(const base::reffed_ptr<GLLabel>& label,
                                               bool in_batch) const = 0;
  virtual bool ShouldSuppressPixelAlignmentIfNavigating() const { return false; }

  renderer::PassID pass() const { return pass_; }
  const base::reffed_ptr<MultiSpriteEntityGroup>& sprite_group() const { return sprite_group_; }
  const std::map<base::reffed_ptr<GLLabel>, base::reffed_ptr<LabelRecord>>& records() const {
    return records_;
  }

 protected:
  ~GLBaseLabelIconBatch() override = default;

 private:
  void AddSprites(const std::vector<base::reffed_ptr<Sprite>>& sprites,
                  renderer::Behavior* behavior);
  void RemoveSprites(const std::vector<base::reffed_ptr<Sprite>>& sprites,
                     renderer::Behavior* behavior);

  const renderer::PassID pass_;
  base::reffed_ptr<MultiSpriteEntityGroup> sprite_group_;
  bool group_added_ = false;
  std::set<base::reffed_ptr<GLLabel>> labels_to_add_;
  std::set<base::reffed_ptr<GLLabel>> labels_to_remove_;
  std::map<base::reffed_ptr<GLLabel>, base::reffed_ptr<LabelRecord>> records_;
};

// An icon batch over the labels' own sprite lists (IconSpriteLabel).
class GLSpriteListLabelIconBatch : public GLBaseLabelIconBatch {
 public:
  using GLBaseLabelIconBatch::GLBaseLabelIconBatch;

  std::vector<base::reffed_ptr<Sprite>> GetLabelIconSprites(
      const base::reffed_ptr<GLLabel>& label) const override;
  uint32_t GetLabelIconSpritesVersion(const base::reffed_ptr<GLLabel>& label) const override;
  void SetLabelIconsAreRenderedInBatch(const base::reffed_ptr<GLLabel>& label,
                                       bool in_batch) const override;

 protected:
  ~GLSpriteListLabelIconBatch() override = default;
  // The label's sprite list when it is a label of the type with icons in the batch's pass.
  const IconSpriteLabel* IconsOf(const base::reffed_ptr<GLLabel>& label, int32_t type) const;
};

// The icons of upright point labels, facing the camera and snapped to pixels unless navigating.
class GLBillboardedLabelIconBatch : public GLSpriteListLabelIconBatch {
 public:
  explicit GLBillboardedLabelIconBatch(renderer::PassID pass);

  bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const override;
  bool ShouldSuppressPixelAlignmentIfNavigating() const override { return true; }

 protected:
  ~GLBillboardedLabelIconBatch() override = default;
};

// The icons of line labels, lying on the ground.
class GLGroundPlaneLabelIconBatch : public GLSpriteListLabelIconBatch {
 public:
  explicit GLGroundPlaneLabelIconBatch(renderer::PassID pass);

  bool CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const override;

 protected:
  ~GLGroundPlaneLabelIconBatch() override = default;
};

}  // namespace vector
}  // namespace krvcore
