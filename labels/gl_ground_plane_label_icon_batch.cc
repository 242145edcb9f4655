/*
 * Ties the ground-plane icon batch to line labels. It accepts line labels whose icons are in the
 * batch's pass, and it reads sprites, sprite version and the in-batch flag directly from the line
 * label.
 */
#include "labels/gl_ground_plane_label_icon_batch.h"

#include "labels/gl_line_label.h"

namespace krvcore {
namespace vector {

namespace {

// Unchecked static cast: it is valid only for labels of type kLineLabel. CanRenderLabel tests that
// type, and the other accessors rely on it.
GLLineLabel& AsLineLabel(const base::reffed_ptr<GLLabel>& label) {
  return static_cast<GLLineLabel&>(*label);
}

}  // namespace

// Ground-plane sprites without pixel alignment.
GLGroundPlaneLabelIconBatch::GLGroundPlaneLabelIconBatch(renderer::PassID pass)
    : GLBaseLabelIconBatch(pass, "GLGroundPlaneLabelIconBatch", false, kSpritePlaneGround) {}

bool GLGroundPlaneLabelIconBatch::CanRenderLabel(const base::reffed_ptr<GLLabel>& label) const {
  return label && label->label_type() == GLLabel::kLineLabel &&
         AsLineLabel(label).icon_pass() == pass();
}

std::vector<base::reffed_ptr<Sprite>> GLGroundPlaneLabelIconBatch::GetLabelIconSprites(
    const base::reffed_ptr<GLLabel>& label) const {
  return AsLineLabel(label).icon_sprites();
}

uint32_t GLGroundPlaneLabelIconBatch::GetLabelIconSpritesVersion(
    const base::reffed_ptr<GLLabel>& label) const {
  return AsLineLabel(label).icon_sprites_version();
}

void GLGroundPlaneLabelIconBatch::SetLabelIconsAreRenderedInBatch(
    const base::reffed_ptr<GLLabel>& label, bool in_batch) const {
  AsLineLabel(label).set_icons_rendered_in_batch(in_batch);
}

}  // namespace vector
}  // namespace krvcore
