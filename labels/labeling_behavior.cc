/*
 * Runs map labelling as a renderer behaviour: setting changes are queued onto rendering_thread_,
 * and each Commit turns the gathered settings into a LabelingJob that a dedicated worker thread
 * runs in time slices. After each slice the worker diffs its labels against the last published set
 * and stores the difference as pending add, remove, fade-out and update operations, which the next
 * Commit applies to the LabelRenderer. mutex_ guards the state both threads touch: current_job_,
 * published_labels_, pending_operations_, feature_labeling_results_ and last_stable_snapshot_. A
 * job is superseded by replacing current_job_; the worker compares its own job with current_job_
 * after every slice and returns once they differ. Listener calls are collected while the lock is
 * held and delivered by NotifyListeners only after it is released.
 */
#include "labels/labeling_behavior.h"

#include <algorithm>
#include <utility>

#include "labels/gl_point_label.h"
#include "labels/gl_point_label_factory.h"
#include "labels/gl_line_label_factory.h"
#include "platform/foundation/run_loop.h"
#include "services/core_client_parameters.h"
#include "tiles/spotlight_params.h"

namespace krvcore {
namespace vector {

// Name given to the worker thread that the constructor starts.
const char LabelingBehavior::kWorkerThreadName[] = "com.orvane.Maps.LabelingBehavior";

namespace {
// Identifier passed to the renderer::Behavior base.
const char kLabelingBehaviorID[] = "LabelingBehavior";
}  // namespace

// The features' handle on the behaviour. A report only queues a block to the rendering thread
// that holds the handle weakly; the behaviour drops the handle first thing when it goes away, on
// that same thread, so a late report finds nothing to trigger.
class LabelingBehavior::FeatureListener : public LabelableFeatureListener {
 public:
  FeatureListener(LabelingBehavior* behavior, std::shared_ptr<platform::RunLoop> thread)
      : behavior_(behavior), thread_(std::move(thread)) {}

  // The changed feature is not looked at: any report asks for a whole relabel, and that request
  // runs on thread_ rather than on the reporting thread.
  void LabelableFeatureHasChanged(const LabelableFeature*) override {
    std::weak_ptr<FeatureListener> handle = weak_self_;
    KRVx_qxb_performBlock(thread_, [handle] {
      if (auto listener = handle.lock()) listener->behavior_->TriggerLabeling();
    });
  }

  // The only way to build a listener: weak_self_ can only be filled once a shared_ptr exists. If
  // it were left empty, every report would queue a block whose lock fails, and changes would be
  // lost silently.
  static std::shared_ptr<FeatureListener> Make(LabelingBehavior* behavior,
                                               std::shared_ptr<platform::RunLoop> thread) {
    auto listener = std::make_shared<FeatureListener>(behavior, std::move(thread));
    listener->weak_self_ = listener;
    return listener;
  }

 private:
  // Not owned; it is dereferenced only inside a block that has first locked weak_self_.
  LabelingBehavior* behavior_;
  std::shared_ptr<platform::RunLoop> thread_;
  std::weak_ptr<FeatureListener> weak_self_;
};

LabelingBehavior::LabelingBehavior(int32_t priority, renderer::EntityRenderer* renderer,
                                   std::shared_ptr<KRVCoreClientParameters> client_parameters,
                                   const base::reffed_ptr<Camera>& camera,
                                   std::shared_ptr<KRVServerResourceManager> resource_manager,
                                   const base::reffed_ptr<TextureAtlasesContext>& atlases,
                                   std::shared_ptr<platform::RunLoop> rendering_thread)
    : renderer::Behavior(kLabelingBehaviorID, priority, 0),
      renderer_(renderer),
      camera_(camera),
      camera_tracker_(camera->camera_token()),
      point_label_factory_(base::MakeReffed<GLPointLabelFactory>()),
      line_label_factory_(base::MakeReffed<GLLineLabelFactory>()),
      rendering_thread_(std::move(rendering_thread)),
      listeners_(base::MakeReffed<ModelRendererValue<ListenerSet>>("LabelingBehavior::listeners_",
                                                                    priority + 1)),
      client_parameters_(std::move(client_parameters)),
      resource_manager_(std::move(resource_manager)),
      atlases_(atlases),
      labeling_enabled_(base::MakeReffed<ModelRendererValue<bool>>(
          "LabelingBehavior::labeling_enabled_", priority + 1, true)),
      should_refresh_labeling_(base::MakeReffed<ModelRendererValue<bool>>(
          "LabelingBehavior::should_refresh_labeling_", priority + 1, false)),
      feature_listener_(FeatureListener::Make(this, rendering_thread_)) {
  worker_ = std::make_unique<KRVx_QXBSimpleWorkerThread>();
  worker_->setName(kWorkerThreadName);
  worker_->start();
  // Blocks until the block has run on the worker, so worker_loop_ is set before the Labeler below
  // is built on it.
  worker_->KRVx_qxb_performWaitingUntilDone(
      true, [this] { worker_loop_ = platform::RunLoop::current(); });

  // The callbacks capture a raw this; the destructor clears them before label_renderer_ is
  // destroyed.
  label_renderer_ = std::make_unique<LabelRenderer>(renderer, camera, atlases);
  label_renderer_->set_label_added_callback(
      [this](const base::reffed_ptr<GLLabel>& label) { LabelRendererAddedLabel(label); });
  label_renderer_->set_label_removed_callback(
      [this](const base::reffed_ptr<GLLabel>& label) { LabelRendererRemovedLabel(label); });
  // Must come after the waiting call above, which is what fills worker_loop_.
  labeler_ = std::make_unique<Labeler>(worker_loop_);
}

LabelingBehavior::~LabelingBehavior() {
  // The features hold the handle weakly, so none reports here any more. Their listener slots are
  // left alone: a behaviour made for the next renderer may have taken them over already.
  feature_listener_.reset();
  label_renderer_->set_label_added_callback(nullptr);
  label_renderer_->set_label_removed_callback(nullptr);
  // Every block queued before this one runs first; then the worker ends.
  worker_->KRVx_qxb_performWaitingUntilDone(true, [] {});
  worker_->stop();
  // The labeller is destroyed only after the worker has stopped, so no slice can still be using
  // it.
  labeler_.reset();
  label_renderer_.reset();
}

std::string LabelingBehavior::StringValue() const { return "<LabelingBehavior>"; }

// Built once, on first use; C++ makes that first initialisation thread-safe. Every behaviour
// shares the theme until program exit.
const LabelTheme* LabelingBehavior::LabelThemeMapServerSideLabeled() {
  static const std::unique_ptr<LabelTheme> theme = LabelTheme::MapThemeServerSideLabeled();
  return theme.get();
}

const LabelTheme* LabelingBehavior::LabelThemeNavigationServerSideLabeled() {
  static const std::unique_ptr<LabelTheme> theme = LabelTheme::NavigationThemeServerSideLabeled();
  return theme.get();
}

// Every setting below changes state only inside a block run this way. The new reference keeps the
// behaviour alive until the block has run.
void LabelingBehavior::PerformOnRenderingThread(std::function<void(LabelingBehavior*)> block) {
  base::reffed_ptr<LabelingBehavior> self(this, base::kTakeNewRef);
  KRVx_qxb_performBlock(rendering_thread_,
                        [self, block = std::move(block)] { block(self.get()); });
}

// Settings.

void LabelingBehavior::AddLabelProvider(const base::reffed_ptr<LabelProvider>& provider) {
  PerformOnRenderingThread([provider](LabelingBehavior* self) {
    if (!provider) return;
    self->label_providers_.insert(provider);
    // insert_or_assign means adding the same provider again gives it a fresh tracker.
    // CommitInternal polls these trackers and relabels when a provider's state changes.
    self->provider_trackers_.insert_or_assign(provider.get(),
                                              MutableStateTracker(provider->LabelProviderState()));
    self->TriggerLabeling();
  });
}

// Removing a provider that was never added changes nothing, but still asks for a relabel.
void LabelingBehavior::RemoveLabelProvider(const base::reffed_ptr<LabelProvider>& provider) {
  PerformOnRenderingThread([provider](LabelingBehavior* self) {
    self->label_providers_.erase(provider);
    self->provider_trackers_.erase(provider.get());
    self->TriggerLabeling();
  });
}

void LabelingBehavior::AddAdditionalFeatures(const LabelableFeatureList& features,
                                             AdditionalFeatureCategory category) {
  PerformOnRenderingThread([features, category](LabelingBehavior* self) {
    // An empty list returns without asking for a relabel.
    if (features.empty()) return;
    for (const auto& feature : features) {
      if (!feature) continue;
      // Lets later changes to this feature trigger a relabel through the feature listener.
      feature->SetListener(self->feature_listener_);
      self->additional_features_.insert(feature);
      // operator[] creates the category's set on first use.
      self->features_by_category_[category].insert(feature);
    }
    self->TriggerLabeling();
  });
}

void LabelingBehavior::RemoveAdditionalFeatures(const LabelableFeatureList& features,
                                                AdditionalFeatureCategory category) {
  PerformOnRenderingThread([features, category](LabelingBehavior* self) {
    if (features.empty()) return;
    for (const auto& feature : features) {
      if (!feature) continue;
      feature->ClearListener();
      self->additional_features_.erase(feature);
      // The category may never have been filled; then only the shared set is touched.
      const auto found = self->features_by_category_.find(category);
      if (found != self->features_by_category_.end()) found->second.erase(feature);
    }
    self->TriggerLabeling();
  });
}

// Drops the whole category entry. A relabel is asked for even when the category was absent.
void LabelingBehavior::ClearAdditionalFeatures(AdditionalFeatureCategory category) {
  PerformOnRenderingThread([category](LabelingBehavior* self) {
    const auto found = self->features_by_category_.find(category);
    if (found != self->features_by_category_.end()) {
      for (const auto& feature : found->second) {
        feature->ClearListener();
        self->additional_features_.erase(feature);
      }
      self->features_by_category_.erase(found);
    }
    self->TriggerLabeling();
  });
}

void LabelingBehavior::AddFilterForLabelableFeaturesMatchingSelector(
    const base::reffed_ptr<LabelableFeatureSelector>& selector) {
  PerformOnRenderingThread([selector](LabelingBehavior* self) {
    // At job creation these are merged with the filters each provider supplies.
    self->filters_.insert(selector);
    self->TriggerLabeling();
  });
}

void LabelingBehavior::RemoveFilterForLabelableFeaturesMatchingSelector(
    const base::reffed_ptr<LabelableFeatureSelector>& selector) {
  PerformOnRenderingThread([selector](LabelingBehavior* self) {
    self->filters_.erase(selector);
    self->TriggerLabeling();
  });
}

// Rules are stored wrapped in a CachingDedupingRule, so duplicates are found by comparing inner().
// Adding a rule that is already present returns without a relabel.
void LabelingBehavior::AddDedupingRule(const base::reffed_ptr<LabelDedupingRule>& rule) {
  PerformOnRenderingThread([rule](LabelingBehavior* self) {
    if (!rule) return;
    for (const auto& wrapper : self->deduping_rules_) {
      if (wrapper->inner() == rule) return;
    }
    self->deduping_rules_.insert(base::MakeReffed<CachingDedupingRule>(rule));
    self->TriggerLabeling();
  });
}

// Asks for a relabel only when a wrapper around the rule was found and erased.
void LabelingBehavior::RemoveDedupingRule(const base::reffed_ptr<LabelDedupingRule>& rule) {
  PerformOnRenderingThread([rule](LabelingBehavior* self) {
    for (auto it = self->deduping_rules_.begin(); it != self->deduping_rules_.end(); ++it) {
      if ((*it)->inner() == rule) {
        self->deduping_rules_.erase(it);
        self->TriggerLabeling();
        return;
      }
    }
  });
}

// Only the caches are emptied; no relabel is asked for, so the next job is the first to run
// without them.
void LabelingBehavior::ClearDedupingRuleCache() {
  PerformOnRenderingThread([](LabelingBehavior* self) {
    for (const auto& wrapper : self->deduping_rules_) wrapper->ClearCache();
  });
}

// Takes effect at once in the renderer. Labels from later slices get it through the job's
// draw_mode, with no relabel.
void LabelingBehavior::SetDrawMode(LabelDrawMode mode) {
  PerformOnRenderingThread([mode](LabelingBehavior* self) {
    self->draw_mode_ = mode;
    self->label_renderer_->SetDrawMode(mode);
  });
}

void LabelingBehavior::SetNavigating(bool navigating) {
  PerformOnRenderingThread([navigating](LabelingBehavior* self) {
    // Repeating the current value does nothing.
    if (self->navigating_ == navigating) return;
    self->navigating_ = navigating;
    self->TriggerLabeling();
  });
}

// The theme choice in CreateLabelingJob depends on this flag only while navigating, so a relabel
// is asked for only then.
void LabelingBehavior::SetNavigationThemeAllowed(bool allowed) {
  PerformOnRenderingThread([allowed](LabelingBehavior* self) {
    if (self->navigation_theme_allowed_ == allowed) return;
    self->navigation_theme_allowed_ = allowed;
    if (self->navigating_) self->TriggerLabeling();
  });
}

void LabelingBehavior::SetCameraFollowingUser(bool following) {
  PerformOnRenderingThread([following](LabelingBehavior* self) {
    if (self->camera_following_user_ == following) return;
    self->camera_following_user_ = following;
    self->TriggerLabeling();
  });
}

// Unlike the flags above, there is no equality check: every call asks for a relabel.
void LabelingBehavior::SetCameraMoving(bool moving) {
  PerformOnRenderingThread([moving](LabelingBehavior* self) {
    self->camera_moving_ = moving;
    self->TriggerLabeling();
  });
}

// Becomes new_labels_allowed = !performance_mode_ in the next job's params.
void LabelingBehavior::SetPerformanceMode(bool performance_mode) {
  PerformOnRenderingThread([performance_mode](LabelingBehavior* self) {
    self->performance_mode_ = performance_mode;
    self->TriggerLabeling();
  });
}

void LabelingBehavior::SetAnimationEnabled(bool enabled) {
  PerformOnRenderingThread(
      [enabled](LabelingBehavior* self) { self->label_renderer_->set_animation_enabled(enabled); });
}

void LabelingBehavior::SetLabelUpdateDelegate(
    const base::reffed_ptr<LabelUpdateDelegate>& delegate) {
  PerformOnRenderingThread([delegate](LabelingBehavior* self) {
    self->label_renderer_->set_label_update_delegate(delegate);
  });
}

void LabelingBehavior::SetLabelFactories(const base::reffed_ptr<PointLabelFactory>& point_factory,
                                         const base::reffed_ptr<LineLabelFactory>& line_factory) {
  PerformOnRenderingThread([point_factory, line_factory](LabelingBehavior* self) {
    self->point_label_factory_ = point_factory;
    self->line_label_factory_ = line_factory;
    self->TriggerLabeling();
  });
}

// Mirrored values.

void LabelingBehavior::SetLabelingEnabled(bool enabled) {
  // The mirrored values are written straight through renderer_, not queued; CommitInternal reads
  // them through renderer_value().
  labeling_enabled_->Set(enabled, renderer_);
}

// A one-shot request: CommitInternal clears all labels, then writes false back.
void LabelingBehavior::RefreshLabeling() { should_refresh_labeling_->Set(true, renderer_); }

void LabelingBehavior::AddListener(const base::reffed_ptr<Listener>& listener) {
  // The set is copied from the model value, changed, and written back whole.
  ListenerSet listeners = listeners_->model_value();
  listeners.insert(listener);
  listeners_->Set(listeners, renderer_);
}

void LabelingBehavior::RemoveListener(const base::reffed_ptr<Listener>& listener) {
  ListenerSet listeners = listeners_->model_value();
  listeners.erase(listener);
  listeners_->Set(listeners, renderer_);
}

// Goes through the same queued path as the features' own reports. Once the destructor has dropped
// the listener, it does nothing.
void LabelingBehavior::LabelableFeatureHasChanged(const LabelableFeature* feature) {
  if (feature_listener_) feature_listener_->LabelableFeatureHasChanged(feature);
}

// Queries.

std::vector<base::reffed_ptr<GLLabel>> LabelingBehavior::GetLabels() const {
  return label_renderer_->CopyLabels();
}

base::reffed_ptr<GLLabel> LabelingBehavior::GetRenderedLabelForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  return label_renderer_->GetRenderedLabelForFeature(feature);
}

const base::reffed_ptr<MutableState>& LabelingBehavior::GetLabelsMutableState() const {
  return label_renderer_->labels_mutable_state();
}

// Rendering counts as delayed while the label renderer reports its labels as not yet stable.
bool LabelingBehavior::HasDelayedRendering() const { return !label_renderer_->AreLabelsStable(); }

bool LabelingBehavior::IsInCleanState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clean means no job is running and no label is on screen; current_job_ is shared with the
  // worker, hence the lock.
  return !current_job_ && label_renderer_->labels().empty();
}

base::reffed_ptr<LabelSnapshot> LabelingBehavior::last_stable_snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_stable_snapshot_;
}

// The frame.

bool LabelingBehavior::Cleanup(renderer::EntityRenderer*) {
  // Clears with this behaviour as the active one and notifies listeners. After this, mirrored
  // writes pass a null renderer.
  ClearLabels(this);
  renderer_ = nullptr;
  return true;
}

// Calls run in order. For example, {Finished, null, Started} gives each listener Finished, then
// empties the new-or-updated set, then gives each Started.
void LabelingBehavior::NotifyListeners(const std::vector<ListenerCall>& calls) {
  if (calls.empty()) return;
  const ListenerSet listeners = listeners_->renderer_value();
  for (const ListenerCall call : calls) {
    // A null call marks where the new-or-updated set is emptied: right after the listeners
    // heard of a finished job.
    if (call == nullptr) {
      ClearNewOrUpdatedLabels();
      continue;
    }
    for (const auto& listener : listeners) (listener.get()->*call)(this);
  }
}

bool LabelingBehavior::Commit(renderer::EntityRenderer*) {
  std::vector<ListenerCall> calls;
  const bool changed = CommitInternal(&calls);
  NotifyListeners(calls);
  // Stable means no job is running and this frame changed nothing. BecameStable fires only on the
  // transition: if a job finishes in one frame and the next frame changes nothing, that second
  // frame notifies once and later quiet frames stay silent.
  const bool stable = !current_job_ && !changed;
  if (stable && !stable_) NotifyListeners({&Listener::LabelingBehaviorBecameStable});
  stable_ = stable;
  return changed;
}

bool LabelingBehavior::CommitInternal(std::vector<ListenerCall>* calls) {
  bool clear = should_refresh_labeling_->renderer_value();
  const bool enabled = labeling_enabled_->renderer_value();
  // Labelling is disabled. If nothing is shown and no job runs, there is nothing to do and the
  // frame reports no change; otherwise the labels are cleared once.
  if (!clear && !enabled) {
    if (!current_job_ && label_renderer_->labels().empty()) return false;
    clear = true;
  }
  if (clear) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ClearLabelsLocked(this, calls);
    }
    // The refresh request is reset only if the model still holds it, which makes the request
    // one-shot.
    if (should_refresh_labeling_->model_value()) should_refresh_labeling_->Set(false, renderer_);
    // When disabled, stop after clearing. When enabled, the clear has already asked for a relabel,
    // which is started below.
    if (!enabled) return true;
  }

  bool camera_changed = false;
  // A camera change both asks for a relabel and is passed to PrepareToDraw.
  if (camera_tracker_.CheckAndUpdate()) {
    camera_changed = true;
    TriggerLabeling();
  }
  for (auto& entry : provider_trackers_) {
    if (entry.second.CheckAndUpdate()) TriggerLabeling();
  }

  std::lock_guard<std::mutex> lock(mutex_);
  // The renderer is told which behaviour is acting only while operations are applied and the frame
  // is prepared.
  label_renderer_->SetActiveBehavior(this);
  const bool applied = ApplyPendingOperations();
  const bool prepared = label_renderer_->PrepareToDraw(
      camera_changed, navigating_ ? GLLabel::kRenderingFlagNavigating : GLLabel::kRenderingFlagsNone);
  label_renderer_->SetActiveBehavior(nullptr);

  // The snapshot is built from the finished job's iterator, the worker's latest results and the
  // labels now shown, all while the lock is held.
  if (current_job_ && current_job_->finished) {
    last_stable_snapshot_ = LabelSnapshot::SnapshotFromFeaturesAndLabels(
        current_job_->iterator.get(), feature_labeling_results_, label_renderer_->labels());
    current_job_ = nullptr;
    // The listeners read the new-or-updated set during their call, after the lock is gone; it
    // is emptied once they have heard.
    calls->push_back(&Listener::LabelingBehaviorFinishedLabeling);
    calls->push_back(nullptr);
  }
  // A new job replaces any running one. The old job sees current_job_ differ after its current
  // slice and returns, and listeners hear it was cancelled.
  if (needs_labeling_) {
    const bool replaced = static_cast<bool>(current_job_);
    current_job_ = CreateLabelingJob();
    if (replaced) calls->push_back(&Listener::LabelingBehaviorCancelledLabeling);
    base::reffed_ptr<LabelingBehavior> self(this, base::kTakeNewRef);
    base::reffed_ptr<LabelingJob> job = current_job_;
    // The block holds both the behaviour and the job. The job is dropped on the worker, while the
    // behaviour reference is sent back to the rendering thread to be released there.
    worker_->KRVx_qxb_performBlock([self, job]() mutable {
      self->RunLabelingJob(job);
      job = nullptr;
      // The last reference goes on the rendering thread, where the label renderer's GL objects
      // may be released.
      const std::shared_ptr<platform::RunLoop> thread = self->rendering_thread_;
      KRVx_qxb_performBlock(thread, [self = std::move(self)]() mutable { self = nullptr; });
    });
    needs_labeling_ = false;
    calls->push_back(&Listener::LabelingBehaviorStartedLabeling);
  }
  // Reports a change when labels were cleared, operations were applied, or the renderer prepared
  // something.
  return clear || applied || prepared;
}

// Copies every input into the job, so the worker reads no setting of the behaviour. Each provider
// adds its already sorted feature lists to a rank-merging iterator; exclusion regions are
// concatenated and filters are merged into one set.
base::reffed_ptr<LabelingBehavior::LabelingJob> LabelingBehavior::CreateLabelingJob() {
  auto iterator = base::MakeReffed<RankMergingFeatureIterator>();
  LabelableFeatureSelectorSet filters = filters_;
  ExcludedRegionList exclusions;
  for (const auto& provider : label_providers_) {
    provider->CollectSortedLabelableFeatures(
        [&iterator](const LabelableFeatureList& features) { iterator->AddSortedFeatures(features); });
    const ExcludedRegionList regions = provider->ExcludedRegions();
    exclusions.insert(exclusions.end(), regions.begin(), regions.end());
    for (const auto& filter : provider->LabelableFeatureFilters()) filters.insert(filter);
  }

  auto params = base::MakeReffed<LabelingParams>();
  params->labeling_frustum =
      std::make_unique<model::WrappedFrustum2D>(camera_->GetLabelingFrustumProjection());
  // A camera of the job's own on a clone of the render target: the worker never reads the live
  // one.
  params->camera = base::MakeReffed<Camera>(*camera_);
  params->camera->SetCameraPosition(camera_->GetCameraPosition());
  // The navigation theme is used only when navigating and the theme is also allowed.
  params->theme = navigating_ && navigation_theme_allowed_ ? LabelThemeNavigationServerSideLabeled()
                                                           : LabelThemeMapServerSideLabeled();
  // The client parameters carry no minimum icon height yet; the server's default stands.
  params->min_icon_height_for_scaling_px = kDefaultMinIconHeightForScalingPx;
  params->set_regions_excluded_for_source(exclusions);
  params->new_labels_allowed = !performance_mode_;
  params->camera_moving = camera_moving_;
  params->camera_following_user = camera_following_user_;
  if (client_parameters_) {
    params->spotlight_params = SpotlightParams(client_parameters_->vectorMapsParams().get());
  }
  params->time_budget_ms = kTimeSliceMs;
  params->server_resource_manager = resource_manager_;
  params->atlases = atlases_;
  params->filters = std::move(filters);
  for (const auto& rule : deduping_rules_) params->deduping_rule_set.insert(rule);
  params->point_label_factory = point_label_factory_;
  params->line_label_factory = line_label_factory_;

  auto job = base::MakeReffed<LabelingJob>();
  job->iterator = std::move(iterator);
  // The set of shared pointers is copied, while the features themselves stay shared. Later Add or
  // Remove calls do not change this job.
  job->additional_features = additional_features_;
  job->params = std::move(params);
  job->draw_mode = draw_mode_;
  return job;
}

// The worker.

void LabelingBehavior::RunLabelingJob(const base::reffed_ptr<LabelingJob>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A job replaced before the worker reached it does no work at all.
    if (current_job_ != job) return;
  }
  LabelableFeatureList additional(job->additional_features.begin(),
                                  job->additional_features.end());
  // Pending property changes are applied here, and the features are then sorted by labelling
  // order, because the iterator accepts only sorted lists.
  for (const auto& feature : additional) feature->ApplyPendingPropertyChanges();
  std::sort(additional.begin(), additional.end(), Labeler::CompareByLabelingOrder);
  if (!additional.empty()) job->iterator->AddSortedFeatures(additional);
  labeler_->StartLabeling(job->iterator, job->params);

  bool finished = false;
  // Publishes after every slice, then checks. For example, if nothing remains after StartLabeling:
  // publish(false), check, FinishLabeling, publish(true), then return.
  for (;;) {
    PublishSlice(job, finished);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (finished || current_job_ != job) return;
    }
    if (labeler_->has_more()) {
      labeler_->ContinueLabeling(kTimeSliceMs);
    } else {
      labeler_->FinishLabeling();
      finished = true;
    }
  }
}

void LabelingBehavior::PublishSlice(const base::reffed_ptr<LabelingJob>& job, bool finished) {
  // The labeller is queried outside the lock; only the diff and the hand-over are locked.
  LabelSet labels = labeler_->GetLabels();
  const LabelSet updated = labeler_->updated_labels();
  std::lock_guard<std::mutex> lock(mutex_);
  // Published even for a replaced job: the published set must follow the labeller.
  CreatePendingOperations(published_labels_, labels, updated, job->draw_mode);
  published_labels_ = std::move(labels);
  // Assigned in place: the map keeps its nodes when the features are the same as last time.
  feature_labeling_results_ = labeler_->results();
  // Only the current job can be marked finished; a replaced job's flag stays false, so
  // CommitInternal never takes a snapshot from it.
  if (current_job_ == job) job->finished = finished;
}

// The hand-over.

void LabelingBehavior::CreatePendingOperations(const LabelSet& published, const LabelSet& labels,
                                               const LabelSet& updated_labels,
                                               LabelDrawMode draw_mode) {
  // Both sets are ordered alike, so one walk over the two finds the labels only one of them has:
  // those only published leave, those only in the labeller's set arrive.
  std::vector<uintptr_t> removed;
  std::vector<uintptr_t> faded;
  std::vector<const base::reffed_ptr<GLLabel>*> arrived;
  // The walk relies on both sets sharing this ordering. For example, published {A,B,D} against
  // labels {B,C,D}: A leaves, removed or faded according to animate_removal; C arrives; B and D
  // are kept.
  const auto before = published.key_comp();
  auto old_it = published.begin();
  auto new_it = labels.begin();
  while (old_it != published.end() || new_it != labels.end()) {
    if (new_it == labels.end() || (old_it != published.end() && before(*old_it, *new_it))) {
      (old_it->get()->animate_removal() ? faded : removed).push_back(old_it->get()->identifier());
      ++old_it;
    } else if (old_it == published.end() || before(*new_it, *old_it)) {
      arrived.push_back(&*new_it);
      ++new_it;
    } else {
      ++old_it;
      ++new_it;
    }
  }
  // Order in the queue: removals, then fade-outs, then additions, then updates.
  // ApplyPendingOperations keeps that order.
  if (!removed.empty()) pending_operations_.push_back(LabelUpdateOp::CreateRemoveOp(removed));
  if (!faded.empty()) pending_operations_.push_back(LabelUpdateOp::CreateFadeOutOp(faded));

  // Arriving labels are cloned for the rendering thread with the job's draw mode, and their glyphs
  // are prefetched. The labeller's originals stay on the worker.
  const auto clone = [this, draw_mode](const base::reffed_ptr<GLLabel>& label) {
    base::reffed_ptr<GLLabel> copy = label->Clone(rendering_thread_);
    copy->SetDrawMode(draw_mode);
    copy->PrefetchGlyphs();
    return copy;
  };
  std::vector<base::reffed_ptr<GLLabel>> added;
  added.reserve(arrived.size());
  for (const base::reffed_ptr<GLLabel>* label : arrived) added.push_back(clone(*label));
  if (!added.empty()) pending_operations_.push_back(LabelUpdateOp::CreateAddOp(added));

  if (updated_labels.empty()) return;
  std::vector<base::reffed_ptr<GLLabel>> replacements;
  for (const auto& label : updated_labels) {
    // Only labels that were already published are replaced; a label that is both new and updated
    // goes in with the additions.
    if (published.count(label) == 0) continue;
    base::reffed_ptr<GLLabel> copy = label->Clone(rendering_thread_);
    // The replacement takes the place of a label already shown: no fade-in.
    copy->set_animate_addition(false);
    copy->SetDrawMode(draw_mode);
    copy->PrefetchGlyphs();
    replacements.push_back(std::move(copy));
  }
  pending_operations_.push_back(LabelUpdateOp::CreateUpdateOp(replacements));
}

// Added and updated labels go into new_or_updated_labels_ so that listeners can read them until
// the null call empties the set. Returns whether any operation was queued.
bool LabelingBehavior::ApplyPendingOperations() {
  for (const LabelUpdateOp& op : pending_operations_) {
    switch (op.type) {
      case LabelUpdateOp::kAdd:
        new_or_updated_labels_.insert(op.labels.begin(), op.labels.end());
        label_renderer_->AddLabels(op.labels);
        break;
      case LabelUpdateOp::kRemove:
        label_renderer_->RemoveLabelsWithIdentifiers(op.identifiers);
        break;
      case LabelUpdateOp::kFadeOut:
        label_renderer_->FadeOutLabelsWithIdentifiers(op.identifiers);
        break;
      case LabelUpdateOp::kUpdate:
        new_or_updated_labels_.insert(op.labels.begin(), op.labels.end());
        label_renderer_->UpdateLabels(op.labels);
        break;
    }
  }
  const bool any = !pending_operations_.empty();
  pending_operations_.clear();
  return any;
}

// The lock is released before listeners are called.
void LabelingBehavior::ClearLabels(const renderer::Behavior* active) {
  std::vector<ListenerCall> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLabelsLocked(active, &calls);
  }
  NotifyListeners(calls);
}

void LabelingBehavior::ClearLabelsLocked(const renderer::Behavior* active,
                                         std::vector<ListenerCall>* calls) {
  const bool had_job = static_cast<bool>(current_job_);
  // Dropping current_job_ makes the worker's job return after its current slice. Its unapplied
  // operations are discarded as well.
  current_job_ = nullptr;
  pending_operations_.clear();
  label_renderer_->SetActiveBehavior(active);
  label_renderer_->RemoveLabels(label_renderer_->CopyLabels());
  label_renderer_->SetActiveBehavior(nullptr);
  // With the published set empty, the next job's first slice adds every label anew.
  published_labels_.clear();
  TriggerLabeling();
  // Cancellation is reported only if a job was running.
  if (had_job) calls->push_back(&Listener::LabelingBehaviorCancelledLabeling);
}

// Pinning and enlarging.

bool LabelingBehavior::ShouldPinLabel(const base::reffed_ptr<GLLabel>& label) const {
  // Only point labels can be pinned, and only while a selector is set and matches the label's
  // feature.
  return label->label_type() == GLLabel::kPointLabel && pinned_selector_ &&
         pinned_selector_->Select(label->feature());
}

void LabelingBehavior::SetLabelPinnedState(const base::reffed_ptr<GLLabel>& label, bool pinned) {
  // The type check is followed by a dynamic_cast; a label that fails either test is left as it is.
  if (label->label_type() != GLLabel::kPointLabel) return;
  if (auto* point = dynamic_cast<GLPointLabel*>(label.get())) point->SetPinned(pinned);
}

void LabelingBehavior::SetPinnedLabelableFeatureSelector(
    const base::reffed_ptr<LabelableFeatureSelector>& selector) {
  PerformOnRenderingThread([selector](LabelingBehavior* self) {
    // The same selector again does nothing. Otherwise every shown pinned feature is unpinned
    // first, then the labels matching the new selector are pinned; a null selector only unpins.
    if (self->pinned_selector_ == selector) return;
    const LabelSet& labels = self->label_renderer_->labels();
    for (const auto& label : labels) {
      if (!label->feature() || !label->feature()->pinned()) continue;
      label->feature()->SetPinned(false);
      SetLabelPinnedState(label, false);
    }
    self->pinned_selector_ = selector;
    if (!selector) return;
    for (const auto& label : labels) {
      if (!self->ShouldPinLabel(label)) continue;
      label->feature()->SetPinned(true);
      SetLabelPinnedState(label, true);
    }
  });
}

// Pinning and enlarging also apply to labels that arrive after the selector was set.
void LabelingBehavior::LabelRendererAddedLabel(const base::reffed_ptr<GLLabel>& label) {
  if (ShouldPinLabel(label)) {
    SetLabelPinnedState(label, true);
    label->feature()->SetPinned(true);
  }
  if (enlarge_selector_ && label->label_type() == GLLabel::kPointLabel &&
      enlarge_selector_->Select(label->feature())) {
    if (auto* point = dynamic_cast<GLPointLabel*>(label.get())) {
      point->SetScale(kEnlargedLabelScale, GLPointLabel::kScaleImmediate);
    }
  }
}

void LabelingBehavior::LabelRendererRemovedLabel(const base::reffed_ptr<GLLabel>& label) {
  // Unpins the feature of a label leaving the screen, so a pin does not outlive its label.
  if (label->feature() && label->feature()->pinned()) label->feature()->SetPinned(false);
}

void LabelingBehavior::EnlargeLabelableFeatureMatchingSelector(
    const base::reffed_ptr<LabelableFeatureSelector>& selector, bool animated) {
  PerformOnRenderingThread([selector, animated](LabelingBehavior* self) {
    // The same selector again does nothing. Otherwise every label is shrunk first, then a label
    // matching the new selector is enlarged; a null selector only shrinks.
    if (self->enlarge_selector_ == selector) return;
    self->enlarge_selector_ = selector;
    self->ShrinkAllEnlargedLabels(animated);
    if (selector) self->EnlargeVisibleLabelMatchingSelector(selector, animated);
  });
}

void LabelingBehavior::ShrinkAllEnlargedLabels(bool animated) {
  for (const auto& label : label_renderer_->labels()) {
    auto* point = label->label_type() == GLLabel::kPointLabel
                      ? dynamic_cast<GLPointLabel*>(label.get())
                      : nullptr;
    if (point == nullptr) continue;
    // Also resets labels still mid-animation, even if their scale already reads normal.
    if (point->scale() != kNormalLabelScale ||
        point->scale_animation_state() != GLPointLabel::kScaleIdle) {
      point->SetScale(kNormalLabelScale,
                      animated ? GLPointLabel::kScaleAnimated : GLPointLabel::kScaleImmediate);
    }
  }
}

void LabelingBehavior::EnlargeVisibleLabelMatchingSelector(
    const base::reffed_ptr<LabelableFeatureSelector>& selector, bool animated) {
  for (const auto& label : label_renderer_->labels()) {
    if (!selector->Select(label->feature())) continue;
    if (label->label_type() == GLLabel::kPointLabel) {
      if (auto* point = dynamic_cast<GLPointLabel*>(label.get())) {
        point->SetScale(kEnlargedLabelScale,
                        animated ? GLPointLabel::kScaleAnimated : GLPointLabel::kScaleImmediate);
      }
    }
    // Stops at the first label the selector matches. Only that label can be enlarged, and only if
    // it is a point label.
    return;
  }
}

}  // namespace vector
}  // namespace krvcore
