/*
 * Declares the map view's labels entity provider, which lasts longer than any one renderer, and
 * the labelling behaviour it makes for each renderer. A caller pairs didCreateRenderer with
 * willDestroyRenderer for the same renderer. Between those two calls labelingBehavior() is
 * non-null, and most setters reach the behaviour at once. Outside them the setters only record the
 * value. The collection and flag fields are the state carried from one behaviour to the next, and
 * the pass-through queries fall back to empty, null or stable answers when no behaviour exists.
 */
#pragma once

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/label_deduping_rule.h"
#include "labels/label_provider.h"
#include "labels/label_update_delegate.h"
#include "labels/labelable_feature_selector.h"
#include "labels/labeling_behavior.h"
#include "mapview/vector_map_view_providers.h"
#include "platform/foundation/notification_center.h"
#include "vector/mutable_state.h"

class KRVCoreClientParameters;
class KRVServerResourceManager;
class KRVStyleTableServiceProtocol;

namespace platform {
class RunLoop;
}

// The map view's owner of the labelling behaviour. It keeps every setting and collection it is
// given, forwards each change to the behaviour while a renderer exists, and hands them all to
// the new behaviour each time a renderer is created. Main thread only.
class KRVLabelsEntityProvider : public KRVVectorMapLabelsProvider {
 public:
  using Behavior = krvcore::vector::LabelingBehavior;
  using FeatureList = krvcore::vector::LabelableFeatureList;
  template <class T>
  using Ref = krvcore::base::reffed_ptr<T>;

  static constexpr int32_t kLabelingBehaviorPriority = 50;
  // Number of feature lists. The category argument of the feature methods picks one of them, so it
  // runs from 0 to 7, with 0 as the default.
  static constexpr int kCategoryCount = 8;

  KRVLabelsEntityProvider(std::shared_ptr<KRVStyleTableServiceProtocol> styleTableService,
                          std::shared_ptr<KRVCoreClientParameters> clientParameters,
                          std::shared_ptr<KRVServerResourceManager> resourceManager,
                          std::shared_ptr<platform::RunLoop> renderingThread);
  ~KRVLabelsEntityProvider() override;
  KRVLabelsEntityProvider(const KRVLabelsEntityProvider&) = delete;
  KRVLabelsEntityProvider& operator=(const KRVLabelsEntityProvider&) = delete;

  // KRVEntityProvider.
  void didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                         const KRVEntityProviderResources& resources,
                         Ref<krvcore::vector::Camera> camera) override;
  // Ends the pairing begun by didCreateRenderer, and afterwards labelingBehavior() is null. As the
  // late-release test checks, a behaviour still held elsewhere does not take later feature
  // changes; they go to the next behaviour.
  void willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) override;

  // Flags; each setter does nothing when the value is unchanged.
  bool isLabelingEnabled() const override { return labelingEnabled_; }
  void setLabelingEnabled(bool enabled) override;
  bool isPerformanceLabelingMode() const { return performanceLabelingMode_; }
  // Forwarded at once to a live behaviour but not kept across renderers: after the next
  // didCreateRenderer, isPerformanceLabelingMode() reads false and the new behaviour starts with
  // the mode off.
  void setPerformanceLabelingMode(bool on) override;
  bool isCameraMoving() const { return cameraMoving_; }
  void setCameraMoving(bool moving) override;
  bool isCameraFollowingUser() const { return cameraFollowingUser_; }
  void setCameraFollowingUser(bool following) override;
  bool isNavigating() const { return navigating_; }
  // Kept across renderers: a behaviour made after setNavigating(true) reports navigating, even
  // when the flag was set before any renderer existed.
  void setNavigating(bool navigating) override;
  bool isNavigationThemeAllowed() const { return navigationThemeAllowed_; }
  void setNavigationThemeAllowed(bool allowed);
  bool isDefaultPlaceLabelDedupingEnabled() const { return defaultPlaceLabelDedupingEnabled_; }
  void setDefaultPlaceLabelDedupingEnabled(bool enabled);
  // Stored only: the behaviour gets it when it is next created.
  krvcore::vector::LabelDrawMode labelDrawMode() const { return labelDrawMode_; }
  void setLabelDrawMode(krvcore::vector::LabelDrawMode mode) { labelDrawMode_ = mode; }

  // Collections.
  void addLabelsProvider(const Ref<krvcore::vector::LabelProvider>& provider);
  // Providers live in a std::set keyed by the reference, so adding one twice keeps a single entry
  // and one removal drops it.
  void removeLabelsProvider(const Ref<krvcore::vector::LabelProvider>& provider);
  // Unlike the providers, a category's feature list keeps duplicates: adding {a, a} leaves two
  // entries.
  void addLabelableFeatures(const FeatureList& features, int category = 0);
  // Each given feature removes only its first matching entry in the category. A feature built from
  // the same spec but a different object matches nothing, and the list is left as it was.
  void removeLabelableFeatures(const FeatureList& features, int category = 0);
  void clearLabelableFeaturesForCategory(int category);
  // The map view sets this from setPinnedLabelableIdentifier, and it becomes null when the text
  // does not name a feature, so null means no pinned label.
  void setPinnedLabelableFeatureSelector(
      const Ref<krvcore::vector::LabelableFeatureSelector>& selector);
  void addFilterForLabelableFeaturesMatchingSelector(
      const Ref<krvcore::vector::LabelableFeatureSelector>& selector);
  void removeFilterForLabelableFeaturesMatchingSelector(
      const Ref<krvcore::vector::LabelableFeatureSelector>& selector);
  void addLabelDedupingRule(const Ref<krvcore::vector::LabelDedupingRule>& rule);
  void removeLabelDedupingRule(const Ref<krvcore::vector::LabelDedupingRule>& rule);
  // Listeners are kept across renderers and given to each new behaviour, so a listener added
  // before any renderer still hears the first labelling job.
  void addLabelingBehaviorListener(const Ref<Behavior::Listener>& listener) override;
  void removeLabelingBehaviorListener(const Ref<Behavior::Listener>& listener) override;
  void setLabelUpdateDelegate(const Ref<krvcore::vector::LabelUpdateDelegate>& delegate);
  const Ref<krvcore::vector::LabelUpdateDelegate>& labelUpdateDelegate() const {
    return labelUpdateDelegate_;
  }

  // Pass-through while a behaviour exists.
  void enlargeLabelableFeatureMatchingSelector(
      const Ref<krvcore::vector::LabelableFeatureSelector>& selector, bool animated);
  void setAnimationsEnabled(bool enabled);
  Ref<krvcore::vector::GLLabel> renderedLabelForFeature(
      const std::shared_ptr<krvcore::vector::LabelableFeature>& feature) const;
  std::vector<Ref<krvcore::vector::GLLabel>> renderedLabels() const;
  Ref<krvcore::vector::LabelSnapshot> lastStableSnapshot() const;
  Ref<krvcore::vector::MutableState> rendererMutableState() const;
  // With no behaviour this answers true, hasDelayedRendering answers false, renderedLabels is
  // empty, and the snapshot and mutable state are null, as the provider test checks before its
  // first renderer.
  bool visibleLabelsAreStable() const override;
  bool hasDelayedRendering() const override;

  void handleMemoryWarning();

  // Null before the first didCreateRenderer and after each willDestroyRenderer, so callers must
  // check it before use.
  const Ref<Behavior>& labelingBehavior() const { return labelingBehavior_; }
  const std::array<FeatureList, kCategoryCount>& labelableFeatures() const {
    return labelableFeatures_;
  }
  const Ref<krvcore::vector::LabelableFeatureSelector>& pinnedLabelableFeatureSelector() const {
    return pinnedLabelableFeatureSelector_;
  }
  const std::set<Ref<krvcore::vector::LabelProvider>>& labelProviders() const {
    return labelProviders_;
  }

 private:
  std::shared_ptr<KRVStyleTableServiceProtocol> styleTableService_;
  std::shared_ptr<KRVCoreClientParameters> clientParameters_;
  std::shared_ptr<KRVServerResourceManager> resourceManager_;
  std::shared_ptr<platform::RunLoop> renderingThread_;
  // Made in didCreateRenderer and dropped in willDestroyRenderer; other holders may keep the
  // behaviour alive past that point.
  Ref<Behavior> labelingBehavior_;
  // The renderer passed to didCreateRenderer, not owned here. Its owner frees it after
  // willDestroyRenderer, so it must not be used past that call.
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
  Ref<krvcore::vector::LabelUpdateDelegate> labelUpdateDelegate_;
  std::array<FeatureList, kCategoryCount> labelableFeatures_;
  std::set<Ref<krvcore::vector::LabelProvider>> labelProviders_;
  Ref<krvcore::vector::LabelableFeatureSelector> pinnedLabelableFeatureSelector_;
  krvcore::vector::LabelableFeatureSelectorSet labelableFeatureFilters_;
  std::set<Ref<krvcore::vector::LabelDedupingRule>> labelDedupingRules_;
  Ref<krvcore::vector::LabelDedupingRule> defaultPlaceLabelDedupingRule_;
  std::set<Ref<Behavior::Listener>> labelingBehaviorListeners_;
  bool labelingEnabled_ = true;
  bool performanceLabelingMode_ = false;
  bool cameraMoving_ = false;
  bool cameraFollowingUser_ = false;
  bool navigating_ = false;
  bool navigationThemeAllowed_ = false;
  bool defaultPlaceLabelDedupingEnabled_ = true;
  krvcore::vector::LabelDrawMode labelDrawMode_ = krvcore::vector::kDefaultLabelDrawMode;
  platform::NotificationObserverToken memoryWarningObserver_;
};
