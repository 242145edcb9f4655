/*
 * Keeps the glyph groups of batched labels in texture-keyed sub-batches, one manager for fill
 * groups and one for outline groups, and brings them up to date once per frame. AddLabel and
 * RemoveLabel only record pending changes. PrepareToDraw applies removals, then additions, then
 * compares each label with the LabelVersion stored when its groups went in, and re-adds the label
 * or rewrites its quads. Sub-batches come from the subclass through CreateEmptySubBatch, share the
 * batch origin, and are dropped with their entities once they hold no label.
 */
#include "labels/gl_label_text_batch.h"

#include "labels/gl_text.h"
#include "vector/camera.h"

namespace krvcore {
namespace vector {

namespace {

// Calls the function on each text's fill groups, then its outline groups, in order.
template <class Function>
void ForEachGroup(const std::vector<base::reffed_ptr<text::GLText>>& texts, Function&& function) {
  for (const auto& text : texts) {
    for (const auto& group : text->fill_groups()) function(group);
    for (const auto& group : text->outline_groups()) function(group);
  }
}

const std::vector<base::reffed_ptr<text::GLText>>& TextsOf(const GLLabel& label) {
  // The static empty vector lets callers loop over a label without texts, and the returned
  // reference stays valid.
  static const std::vector<base::reffed_ptr<text::GLText>> kNone;
  const auto* texts = label.GetGLTexts();
  return texts != nullptr ? *texts : kNone;
}

}  // namespace

// Versions are stored in the same order ForEachGroup walks, and Compare relies on that order.
GLLabelTextBatch::LabelVersion::LabelVersion(GLLabel& label)
    : vertex_data_version(label.GetTextVertexDataVersion()) {
  const auto& texts = TextsOf(label);
  for (const auto& text : texts) text_versions.push_back(text->groups_generation());
  ForEachGroup(texts, [this](const auto& group) { group_versions.push_back(group->quads_version()); });
}

GLLabelTextBatch::LabelVersion::Result GLLabelTextBatch::LabelVersion::Compare(
    GLLabel& label) const {
  // Checks run from coarse to fine: a change of vertex data, of text count or of a text's
  // generation means re-adding, while changed quad versions alone mean rewriting.
  if (label.GetTextVertexDataVersion() != vertex_data_version) return kReAdd;
  const auto& texts = TextsOf(label);
  if (texts.size() != text_versions.size()) return kReAdd;
  size_t groups = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i]->groups_generation() != text_versions[i]) return kReAdd;
    groups += texts[i]->fill_groups().size() + texts[i]->outline_groups().size();
  }
  // A text that reports other groups than were stored is laid out anew, whatever its
  // generation says; the walk below may then rely on the counts.
  if (groups != group_versions.size()) return kReAdd;
  size_t index = 0;
  Result result = kUnchanged;
  ForEachGroup(texts, [&](const auto& group) {
    // The first changed group decides, yet the index advances for every group.
    if (result == kUnchanged && group->quads_version() != group_versions[index]) {
      result = kRewriteQuads;
    }
    ++index;
  });
  return result;
}

void GLLabelTextBatch::SubbatchManager::AddGlyphGroup(
    const base::reffed_ptr<GLLabel>& label,
    const base::reffed_ptr<text::RenderableGlyphGroup>& group, renderer::PassID pass) {
  // Several sub-batches may share one texture; the group goes to the first that has room.
  const auto range = sub_batches_.equal_range(group->texture());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->CanAddGroup(group)) {
      it->second->AddGlyphGroup(label, group);
      return;
    }
  }
  base::reffed_ptr<SameTextureGlyphBatch> batch = owner_->CreateEmptySubBatch(group->texture(), pass);
  // A group too large for an empty sub-batch is left out rather than written past its buffer;
  // the batches refuse such labels, so this only meets a text that grew after it was taken.
  if (!batch || !batch->CanAddGroup(group)) return;
  // A new sub-batch takes the manager's current origin, so its coordinates agree with its
  // siblings.
  if (batch->origin() != origin_) batch->SetOrigin(origin_);
  // emplace places it after the sub-batches already under that texture, so the older ones are
  // tried first.
  sub_batches_.emplace(group->texture(), batch);
  batch->AddGlyphGroup(label, group);
}

void GLLabelTextBatch::SubbatchManager::RemoveGlyphGroupsForLabel(
    const base::reffed_ptr<GLLabel>& label) {
  // Every sub-batch is asked, since one label's groups may lie under several textures.
  for (auto& [texture, batch] : sub_batches_) batch->RemoveGlyphGroupsForLabel(label);
}

void GLLabelTextBatch::SubbatchManager::RewriteQuadsForLabel(
    const base::reffed_ptr<GLLabel>& label) {
  for (auto& [texture, batch] : sub_batches_) batch->RewriteQuadsForLabel(label);
}

void GLLabelTextBatch::SubbatchManager::Cleanup(renderer::EntityRenderer* renderer,
                                                const renderer::Behavior* behavior) {
  for (auto it = sub_batches_.begin(); it != sub_batches_.end();) {
    if (it->second->HasLabels()) {
      ++it;
      continue;
    }
    it->second->RemoveEntitiesFromRenderer(renderer, behavior);
    // erase returns the next iterator, which keeps the loop valid while it removes entries.
    it = sub_batches_.erase(it);
  }
}

bool GLLabelTextBatch::SubbatchManager::PrepareToDraw(renderer::EntityRenderer* renderer,
                                                      const base::reffed_ptr<Camera>& camera,
                                                      bool camera_changed,
                                                      const renderer::Behavior* behavior) {
  bool changed = false;
  for (auto& [texture, batch] : sub_batches_) {
    // Every sub-batch is prepared; the loop does not stop at the first change.
    if (batch->PrepareToDraw(renderer, camera, camera_changed, behavior)) changed = true;
  }
  return changed;
}

void GLLabelTextBatch::SubbatchManager::SetOrigin(const model::Point2D& origin) {
  origin_ = origin;
  for (auto& [texture, batch] : sub_batches_) batch->SetOrigin(origin);
}

void GLLabelTextBatch::SubbatchManager::InvalidateOrigin() {
  for (auto& [texture, batch] : sub_batches_) batch->MarkOriginChanged();
}

GLLabelTextBatch::GLLabelTextBatch(renderer::PassID strokes_pass, renderer::PassID outlines_pass)
    : strokes_(this), outlines_(this), strokes_pass_(strokes_pass), outlines_pass_(outlines_pass) {}

void GLLabelTextBatch::AddLabel(const base::reffed_ptr<GLLabel>& label) {
  // A label already in the batch is not queued twice.
  if (labels_in_batch_.contains(label)) return;
  labels_in_batch_.insert(label);
  label->set_batched(true);
  // Given up since the last frame, the label still has its glyph groups in the sub-batches:
  // they stay, and the next frame's version check catches a text changed meanwhile. Adding them
  // again would draw the label twice.
  if (labels_to_remove_.erase(label) > 0 && versions_.contains(label)) return;
  labels_to_add_.insert(label);
}

bool GLLabelTextBatch::RemoveLabel(const base::reffed_ptr<GLLabel>& label) {
  if (!labels_in_batch_.contains(label)) return false;
  labels_in_batch_.erase(label);
  labels_to_remove_.insert(label);
  // A label added and removed before the next frame never reaches the sub-batches.
  labels_to_add_.erase(label);
  label->set_batched(false);
  return true;
}

void GLLabelTextBatch::SetOrigin(const model::Point2D& origin) {
  if (origin == origin_) return;
  origin_ = origin;
  strokes_.SetOrigin(origin);
  outlines_.SetOrigin(origin);
}

void GLLabelTextBatch::InvalidateAllLabelCoordinates() {
  strokes_.InvalidateOrigin();
  outlines_.InvalidateOrigin();
}

void GLLabelTextBatch::RemoveNonRenderableLabels() {
  // Gathered first because RemoveLabel erases from labels_in_batch_, the set being walked.
  std::vector<base::reffed_ptr<GLLabel>> refused;
  for (const auto& label : labels_in_batch_) {
    if (!CanRenderLabel(label)) refused.push_back(label);
  }
  for (const auto& label : refused) RemoveLabel(label);
}

void GLLabelTextBatch::InternalAddLabel(const base::reffed_ptr<GLLabel>& label) {
  // insert_or_assign replaces the stale version when a label is re-added.
  versions_.insert_or_assign(label, LabelVersion(*label));
  for (const auto& text : TextsOf(*label)) {
    for (const auto& group : text->fill_groups()) strokes_.AddGlyphGroup(label, group, strokes_pass_);
    for (const auto& group : text->outline_groups()) {
      outlines_.AddGlyphGroup(label, group, outlines_pass_);
    }
  }
}

void GLLabelTextBatch::InternalRemoveLabel(const base::reffed_ptr<GLLabel>& label) {
  versions_.erase(label);
  strokes_.RemoveGlyphGroupsForLabel(label);
  outlines_.RemoveGlyphGroupsForLabel(label);
}

bool GLLabelTextBatch::PrepareToDraw(renderer::EntityRenderer* renderer,
                                     const base::reffed_ptr<Camera>& camera, bool camera_changed,
                                     GLLabel::RenderingFlags, const renderer::Behavior* behavior) {
  if (camera) {
    const model::Point2D target = camera->look_target();
    // Worked: with the origin at (0, 0), a target 1,000,001 away moves the origin to the target;
    // at exactly 1,000,000 it stays.
    if (target.distanceToPoint(origin_) > kMaxOriginDistance) SetOrigin(target);
  }
  bool changed = !labels_to_add_.empty() || !labels_to_remove_.empty();
  // Removals run first, so any room they free in sub-batches is open to the additions.
  for (const auto& label : labels_to_remove_) InternalRemoveLabel(label);
  for (const auto& label : labels_to_add_) InternalAddLabel(label);
  labels_to_add_.clear();
  labels_to_remove_.clear();

  std::vector<base::reffed_ptr<GLLabel>> re_add;
  std::vector<base::reffed_ptr<GLLabel>> rewrite;
  // Labels are collected first and changed after the walk, because re-adding erases from
  // versions_.
  for (const auto& [label, version] : versions_) {
    switch (version.Compare(*label)) {
      case LabelVersion::kReAdd:
        re_add.push_back(label);
        break;
      case LabelVersion::kRewriteQuads:
        rewrite.push_back(label);
        break;
      case LabelVersion::kUnchanged:
        break;
    }
  }
  if (!re_add.empty() || !rewrite.empty()) changed = true;
  for (const auto& label : re_add) {
    InternalRemoveLabel(label);
    InternalAddLabel(label);
  }
  for (const auto& label : rewrite) {
    strokes_.RewriteQuadsForLabel(label);
    outlines_.RewriteQuadsForLabel(label);
    // The version is stored anew, so the same quads are not rewritten next frame.
    versions_.insert_or_assign(label, LabelVersion(*label));
  }
  // Cleanup runs after all moves, so sub-batches emptied this frame are dropped before drawing.
  strokes_.Cleanup(renderer, behavior);
  outlines_.Cleanup(renderer, behavior);
  // Separate statements make sure the outlines are prepared even when the strokes report a change,
  // which an || would skip.
  const bool strokes_changed = strokes_.PrepareToDraw(renderer, camera, camera_changed, behavior);
  const bool outlines_changed = outlines_.PrepareToDraw(renderer, camera, camera_changed, behavior);
  return changed || strokes_changed || outlines_changed;
}

}  // namespace vector
}  // namespace krvcore
