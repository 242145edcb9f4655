#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "base/worker_thread.h"
#include "labels/caching_deduping_rule.h"
#include "labels/gl_label.h"
#include "labels/label_factories.h"
#include "labels/label_provider.h"
#include "labels/label_renderer.h"
#include "labels/label_snapshot.h"
#include "labels/label_theme.h"
#include "labels/label_update_delegate.h"
#include "labels/label_update_op.h"
#include "labels/labelable_feature_selector.h"
#include "labels/labeler.h"
#include "labels/labeling_params.h"
#include "labels/rank_merging_feature_iterator.h"
#include "renderer/behavior.h"
#include "renderer/model_renderer_value.h"
#include "vector/camera.h"
#include "vector/labelable_feature.h"
#include "vector/mutable_state.h"

class KRVCoreClientParameters;
class KRVServerResourceManager;

namespace krvcore {
namespace vector {

// The labelling engine of one map view. Once per frame, on the rendering thread, it applies the
// label changes its worker published, lets the label renderer prepare the frame and, when the
// camera, a provider or a setting changed, freezes a new labelling job. The job runs on the
// worker thread in slices of 20 ms; after each slice the worker publishes the difference between
// the labeller's labels and the labels published before, as operations carrying clones made for
// the rendering thread. A newer job replaces a running one at its next slice boundary.
class LabelingBehavior : public renderer::Behavior {
 public:
  using AdditionalFeatureCategory = int32_t;
  using FeatureSet = std::set<std::shared_ptr<LabelableFeature>>;
  using FeatureLabelingResults = Labeler::FeatureLabelingResults;
  using LabelSet = std::set<base::reffed_ptr<GLLabel>>;

  static constexpr int32_t kTimeSliceMs = 20;
  static constexpr int32_t kDefaultMinIconHeightForScalingPx = 64;
  static constexpr float kEnlargedLabelScale = 1.3f;
  static constexpr float kNormalLabelScale = 1.0f;
  static const char kWorkerThreadName[];

  // Told on the rendering thread, in set order, when a job starts, is replaced or cleared before
  // it finished, finishes, and when labelling has become stable. The behaviour's lock is not
  // held during the calls.
  class Listener : public base::ReferenceCounted {
   public:
    virtual void LabelingBehaviorStartedLabeling(LabelingBehavior*) {}
    virtual void LabelingBehaviorCancelledLabeling(LabelingBehavior*) {}
    virtual void LabelingBehaviorFinishedLabeling(LabelingBehavior*) {}
    virtual void LabelingBehaviorBecameStable(LabelingBehavior*) {}

   protected:
    ~Listener() override = default;
  };
  using ListenerSet = std::set<base::reffed_ptr<Listener>>;

  // Everything one job needs, frozen on the rendering thread.
  class LabelingJob : public base::ReferenceCounted {
   public:
    base::reffed_ptr<RankMergingFeatureIterator> iterator;
    FeatureSet additional_features;
    base::reffed_ptr<LabelingParams> params;
    LabelDrawMode draw_mode = kDefaultLabelDrawMode;
    // Set by the worker under the behaviour's lock once the pass is complete.
    bool finished = false;

   protected:
    ~LabelingJob() override = default;
  };

  LabelingBehavior(int32_t priority, renderer::EntityRenderer* renderer,
                   std::shared_ptr<KRVCoreClientParameters> client_parameters,
                   const base::reffed_ptr<Camera>& camera,
                   std::shared_ptr<KRVServerResourceManager> resource_manager,
                   const base::reffed_ptr<TextureAtlasesContext>& atlases,
                   std::shared_ptr<platform::RunLoop> rendering_thread);
  LabelingBehavior(const LabelingBehavior&) = delete;
  LabelingBehavior& operator=(const LabelingBehavior&) = delete;

  bool Cleanup(renderer::EntityRenderer* renderer) override;
  bool Commit(renderer::EntityRenderer* renderer) override;
  std::string StringValue() const override;

  // Settings: each runs on the rendering thread, at once when called there.
  void AddLabelProvider(const base::reffed_ptr<LabelProvider>& provider);
  void RemoveLabelProvider(const base::reffed_ptr<LabelProvider>& provider);
  void AddAdditionalFeatures(const LabelableFeatureList& features,
                             AdditionalFeatureCategory category);
  void RemoveAdditionalFeatures(const LabelableFeatureList& features,
                                AdditionalFeatureCategory category);
  void ClearAdditionalFeatures(AdditionalFeatureCategory category);
  void AddFilterForLabelableFeaturesMatchingSelector(
      const base::reffed_ptr<LabelableFeatureSelector>& selector);
  void RemoveFilterForLabelableFeaturesMatchingSelector(
      const base::reffed_ptr<LabelableFeatureSelector>& selector);
  void AddDedupingRule(const base::reffed_ptr<LabelDedupingRule>& rule);
  void RemoveDedupingRule(const base::reffed_ptr<LabelDedupingRule>& rule);
  void ClearDedupingRuleCache();
  void SetDrawMode(LabelDrawMode mode);
  void SetNavigating(bool navigating);
  void SetNavigationThemeAllowed(bool allowed);
  void SetCameraFollowingUser(bool following);
  void SetCameraMoving(bool moving);
  void SetPerformanceMode(bool performance_mode);
  void SetAnimationEnabled(bool enabled);
  void SetLabelUpdateDelegate(const base::reffed_ptr<LabelUpdateDelegate>& delegate);
  void SetPinnedLabelableFeatureSelector(const base::reffed_ptr<LabelableFeatureSelector>& selector);
  void EnlargeLabelableFeatureMatchingSelector(
      const base::reffed_ptr<LabelableFeatureSelector>& selector, bool animated);
  // The label kinds the jobs make (the GL point and line labels at first); a kind without a
  // factory gets no new labels.
  void SetLabelFactories(const base::reffed_ptr<PointLabelFactory>& point_factory,
                         const base::reffed_ptr<LineLabelFactory>& line_factory);

  // Mirrored values: set on the caller's thread, seen by the commit from the next frame on.
  void SetLabelingEnabled(bool enabled);
  void RefreshLabeling();
  void AddListener(const base::reffed_ptr<Listener>& listener);
  void RemoveListener(const base::reffed_ptr<Listener>& listener);

  // Any thread: asks for a new job at the next frame.
  void LabelableFeatureHasChanged(const LabelableFeature* feature);

  // Queries of the rendering thread.
  std::vector<base::reffed_ptr<GLLabel>> GetLabels() const;
  base::reffed_ptr<GLLabel> GetRenderedLabelForFeature(
      const std::shared_ptr<LabelableFeature>& feature) const;
  // Every clone added or updated since the last finished job; read it inside
  // LabelingBehaviorFinishedLabeling.
  const LabelSet& GetNewOrUpdatedLabels() const { return new_or_updated_labels_; }
  const base::reffed_ptr<MutableState>& GetLabelsMutableState() const;
  bool HasDelayedRendering() const;
  bool IsInCleanState() const;
  base::reffed_ptr<LabelSnapshot> last_stable_snapshot() const;
  bool is_stable() const { return stable_; }
  LabelRenderer* label_renderer() const { return label_renderer_.get(); }
  const base::reffed_ptr<LabelableFeatureSelector>& pinned_selector() const {
    return pinned_selector_;
  }
  renderer::EntityRenderer* entity_renderer() const { return renderer_; }
  // The settings as they stand on the rendering thread.
  bool navigating() const { return navigating_; }
  bool navigation_theme_allowed() const { return navigation_theme_allowed_; }
  bool performance_mode() const { return performance_mode_; }
  LabelDrawMode draw_mode() const { return draw_mode_; }
  const std::set<base::reffed_ptr<LabelProvider>>& label_providers() const {
    return label_providers_;
  }

  // The two label themes, made once for the process.
  static const LabelTheme* LabelThemeMapServerSideLabeled();
  static const LabelTheme* LabelThemeNavigationServerSideLabeled();

  // The hand-over of the slices, exposed for the worker and its tests. CreatePendingOperations
  // and ApplyPendingOperations expect the behaviour's lock to be held.
  void CreatePendingOperations(const LabelSet& published, const LabelSet& labels,
                               const LabelSet& updated_labels, LabelDrawMode draw_mode);
  bool ApplyPendingOperations();
  void ClearLabels(const renderer::Behavior* active);
  void ClearNewOrUpdatedLabels() { new_or_updated_labels_.clear(); }
  const std::vector<LabelUpdateOp>& pending_operations() const { return pending_operations_; }
  std::mutex& mutex() const { return mutex_; }
  // The labeller's labels as of the last published slice.
  LabelSet published_labels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_labels_;
  }
  KRVx_QXBSimpleWorkerThread* worker_thread() const { return worker_.get(); }

 protected:
  ~LabelingBehavior() override;

 private:
  class FeatureListener;
  using ListenerCall = void (Listener::*)(LabelingBehavior*);

  void PerformOnRenderingThread(std::function<void(LabelingBehavior*)> block);
  void TriggerLabeling() { needs_labeling_ = true; }
  bool CommitInternal(std::vector<ListenerCall>* calls);
  base::reffed_ptr<LabelingJob> CreateLabelingJob();
  void RunLabelingJob(const base::reffed_ptr<LabelingJob>& job);
  void PublishSlice(const base::reffed_ptr<LabelingJob>& job, bool finished);
  void ClearLabelsLocked(const renderer::Behavior* active, std::vector<ListenerCall>* calls);
  void NotifyListeners(const std::vector<ListenerCall>& calls);

  void LabelRendererAddedLabel(const base::reffed_ptr<GLLabel>& label);
  void LabelRendererRemovedLabel(const base::reffed_ptr<GLLabel>& label);
  bool ShouldPinLabel(const base::reffed_ptr<GLLabel>& label) const;
  static void SetLabelPinnedState(const base::reffed_ptr<GLLabel>& label, bool pinned);
  void EnlargeVisibleLabelMatchingSelector(
      const base::reffed_ptr<LabelableFeatureSelector>& selector, bool animated);
  void ShrinkAllEnlargedLabels(bool animated);

  renderer::EntityRenderer* renderer_;
  base::reffed_ptr<Camera> camera_;
  MutableStateTracker camera_tracker_;
  std::unique_ptr<LabelRenderer> label_renderer_;
  std::set<base::reffed_ptr<LabelProvider>> label_providers_;
  std::map<LabelProvider*, MutableStateTracker> provider_trackers_;
  FeatureSet additional_features_;
  std::map<AdditionalFeatureCategory, FeatureSet> features_by_category_;
  LabelableFeatureSelectorSet filters_;
  std::set<base::reffed_ptr<CachingDedupingRule>> deduping_rules_;
  base::reffed_ptr<PointLabelFactory> point_label_factory_;
  base::reffed_ptr<LineLabelFactory> line_label_factory_;
  std::shared_ptr<platform::RunLoop> rendering_thread_;
  std::unique_ptr<KRVx_QXBSimpleWorkerThread> worker_;
  std::shared_ptr<platform::RunLoop> worker_loop_;
  std::unique_ptr<Labeler> labeler_;
  // Guards the hand-over: the current job and its finished flag, the pending operations, the
  // published set, the results, the new-or-updated set and the last snapshot. Never held while
  // the listeners run.
  mutable std::mutex mutex_;
  base::reffed_ptr<LabelingJob> current_job_;
  std::vector<LabelUpdateOp> pending_operations_;
  LabelSet published_labels_;
  FeatureLabelingResults feature_labeling_results_;
  LabelSet new_or_updated_labels_;
  base::reffed_ptr<LabelSnapshot> last_stable_snapshot_;
  base::reffed_ptr<ModelRendererValue<ListenerSet>> listeners_;
  bool needs_labeling_ = false;
  LabelDrawMode draw_mode_ = kDefaultLabelDrawMode;
  bool navigating_ = false;
  bool navigation_theme_allowed_ = true;
  bool camera_moving_ = false;
  bool camera_following_user_ = false;
  std::shared_ptr<KRVCoreClientParameters> client_parameters_;
  std::shared_ptr<KRVServerResourceManager> resource_manager_;
  base::reffed_ptr<TextureAtlasesContext> atlases_;
  bool stable_ = false;
  bool performance_mode_ = false;
  base::reffed_ptr<ModelRendererValue<bool>> labeling_enabled_;
  base::reffed_ptr<ModelRendererValue<bool>> should_refresh_labeling_;
  base::reffed_ptr<LabelableFeatureSelector> pinned_selector_;
  base::reffed_ptr<LabelableFeatureSelector> enlarge_selector_;
  // What the features hold: it stops resolving when the behaviour starts going away, so a
  // feature reporting late reaches nothing.
  std::shared_ptr<FeatureListener> feature_listener_;
};

}  // namespace vector
}  // namespace krvcore
