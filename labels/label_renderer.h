#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "base/engine_mutex.h"
#include "base/reffed_ptr.h"
#include "labels/gl_base_label_batch.h"
#include "labels/gl_label.h"
#include "labels/label_renderer_base.h"
#include "labels/label_update_delegate.h"
#include "model/point_2d.h"
#include "renderer/render_pass.h"
#include "vector/mutable_state.h"

namespace krvcore {
namespace renderer {
class EntityRenderer;
}
namespace vector {

class Camera;
class TextureAtlasesContext;

// The render-side owner of the labels a labelling behaviour publishes: it keeps one label per
// identifier, runs their per-frame update (camera, draw mode, fades, visibility by zoom), hands
// their text and icons to the shared batches or leaves them to the labels' own entities, and
// reports every label that enters or leaves. Rendering thread only.
//
// The mutex guards the set and the identifier map against CopyLabels and
// GetRenderedLabelForFeature. It is not recursive: AddLabels, RemoveLabels and
// RemoveLabelsWithIdentifiers take it, and nothing they call takes it again; UpdateLabels,
// FadeOutLabelsWithIdentifiers and PrepareToDraw do not hold it, so that they may reach the
// removals.
class LabelRenderer : public LabelRendererBase {
 public:
  using LabelCallback = std::function<void(const base::reffed_ptr<GLLabel>&)>;
  using LabelSet = std::set<base::reffed_ptr<GLLabel>>;
  using BatchList = std::vector<base::reffed_ptr<GLBaseLabelBatch>>;

  LabelRenderer(renderer::EntityRenderer* entity_renderer, const base::reffed_ptr<Camera>& camera,
                const base::reffed_ptr<TextureAtlasesContext>& atlases);
  ~LabelRenderer() override;
  LabelRenderer(const LabelRenderer&) = delete;
  LabelRenderer& operator=(const LabelRenderer&) = delete;

  bool PrepareToDraw(bool camera_changed, GLLabel::RenderingFlags flags) override;
  void AddLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) override;
  void RemoveLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels) override;
  void RemoveLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers) override;
  void SetActiveBehavior(const renderer::Behavior* behavior) override {
    active_behavior_ = behavior;
  }
  virtual void FadeOutLabelsWithIdentifiers(const std::vector<uintptr_t>& identifiers);
  virtual void UpdateLabels(const std::vector<base::reffed_ptr<GLLabel>>& labels);

  void SetDrawMode(LabelDrawMode mode);
  bool AreLabelsStable() const;
  std::vector<base::reffed_ptr<GLLabel>> CopyLabels() const;
  base::reffed_ptr<GLLabel> GetRenderedLabelForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const;
  base::reffed_ptr<GLLabel> FindLabelWithIdentifier(uintptr_t identifier) const;

  void set_label_added_callback(LabelCallback callback) { added_ = std::move(callback); }
  void set_label_removed_callback(LabelCallback callback) { removed_ = std::move(callback); }
  void set_label_update_delegate(base::reffed_ptr<LabelUpdateDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void set_animation_enabled(bool enabled) { animation_enabled_ = enabled; }
  bool animation_enabled() const { return animation_enabled_; }

  const LabelSet& labels() const { return labels_; }
  const base::reffed_ptr<MutableState>& labels_mutable_state() const { return mutable_state_; }
  const BatchList& text_batches() const { return text_batches_; }
  const std::map<renderer::PassID, BatchList>& icon_batches() const { return icon_batches_; }
  LabelDrawMode draw_mode() const { return draw_mode_; }
  // Puts wrap(batch) in place of every batch, keeping the order and the passes.
  void WrapBatchesForTesting(
      const std::function<base::reffed_ptr<GLBaseLabelBatch>(base::reffed_ptr<GLBaseLabelBatch>)>&
          wrap);
  const model::Point2D& last_camera_target() const { return last_camera_target_; }

 private:
  void AddOrReplaceLabel(const base::reffed_ptr<GLLabel>& label);
  void RemoveLabelWithIdentifier(uintptr_t identifier);
  void TryToAddLabelToBatches(const base::reffed_ptr<GLLabel>& label);
  void RemoveLabelFromBatches(const base::reffed_ptr<GLLabel>& label);
  void PerformBatchAssignment();
  // The icon pass and the icons-in-batch flag of a point or line label; false for other kinds.
  static bool IconPassOf(const GLLabel& label, renderer::PassID* pass, bool* in_batch);
  template <class F>
  void ForEachBatch(F&& f);

  renderer::EntityRenderer* const entity_renderer_;
  base::reffed_ptr<Camera> camera_;
  LabelCallback added_;
  LabelCallback removed_;
  LabelSet labels_;
  bool labels_added_ = false;
  base::reffed_ptr<MutableState> mutable_state_;
  mutable base::KRVx_Mutex mutex_;
  std::map<uintptr_t, base::reffed_ptr<GLLabel>> labels_by_identifier_;
  const renderer::Behavior* active_behavior_ = nullptr;
  BatchList text_batches_;
  std::map<renderer::PassID, BatchList> icon_batches_;
  LabelDrawMode draw_mode_ = kDefaultLabelDrawMode;
  bool draw_mode_changed_ = false;
  model::Point2D last_camera_target_;
  base::reffed_ptr<LabelUpdateDelegate> delegate_;
  bool animation_enabled_ = true;
};

}  // namespace vector
}  // namespace krvcore
