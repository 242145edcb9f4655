/*
 * Keeps a map view's labelling settings and collections across renderers. Each setter and each add
 * or remove stores its value on the provider and, when a labelling behavior exists, applies it to
 * that behavior at once. didCreateRenderer builds a new behavior and replays the stored state into
 * it. willDestroyRenderer detaches and drops the behavior, so between the two calls only the
 * stored copies change. Queries return empty, null or default answers while there is no behavior.
 * A memory-warning observer, held for the provider's whole life, clears the behavior's deduping
 * cache.
 */
#include "mapview/labels_entity_provider.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/foundation/application.h"
#include "tileservice/style_table_service_protocol.h"

using krvcore::base::MakeReffed;

KRVLabelsEntityProvider::KRVLabelsEntityProvider(
    std::shared_ptr<KRVStyleTableServiceProtocol> styleTableService,
    std::shared_ptr<KRVCoreClientParameters> clientParameters,
    std::shared_ptr<KRVServerResourceManager> resourceManager,
    std::shared_ptr<platform::RunLoop> renderingThread)
    : styleTableService_(std::move(styleTableService)),
      clientParameters_(std::move(clientParameters)),
      resourceManager_(std::move(resourceManager)),
      renderingThread_(std::move(renderingThread)),
      defaultPlaceLabelDedupingRule_(MakeReffed<krvcore::vector::DefaultPlaceLabelDedupingRule>()) {
  // The block captures this. The destructor must remove the observer, or a later warning would
  // call into a destroyed provider.
  memoryWarningObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
      std::string(platform::kApplicationDidReceiveMemoryWarningNotification), nullptr, nullptr,
      [this](const platform::Notification&) { handleMemoryWarning(); });
}

KRVLabelsEntityProvider::~KRVLabelsEntityProvider() {
  platform::NotificationCenter::defaultCenter()->removeObserver(memoryWarningObserver_);
}

void KRVLabelsEntityProvider::didCreateRenderer(krvcore::renderer::EntityRenderer& renderer,
                                                const KRVEntityProviderResources& resources,
                                                Ref<krvcore::vector::Camera> camera) {
  // The performance, camera-moving and following flags do not outlive a renderer.
  performanceLabelingMode_ = false;
  cameraMoving_ = false;
  cameraFollowingUser_ = false;
  renderer_ = &renderer;
  // The behavior holds the renderer by pointer, so it must be removed in willDestroyRenderer
  // before the renderer goes away.
  labelingBehavior_ = MakeReffed<Behavior>(kLabelingBehaviorPriority, &renderer, clientParameters_,
                                           camera, resourceManager_,
                                           resources.textureAtlasesContext(), renderingThread_);
  Behavior& behavior = *labelingBehavior_;
  behavior.SetLabelUpdateDelegate(labelUpdateDelegate_);
  behavior.SetNavigating(navigating_);
  behavior.SetLabelingEnabled(labelingEnabled_);
  behavior.SetDrawMode(labelDrawMode_);
  // This value comes from the style table service, not from navigationThemeAllowed_. The theme is
  // allowed only when there is no such service or it is disabled.
  behavior.SetNavigationThemeAllowed(!(styleTableService_ && styleTableService_->enabled()));
  behavior.SetCameraMoving(false);
  behavior.SetCameraFollowingUser(false);
  renderer.AddBehavior(labelingBehavior_);

  // Replays each category from 0 to kCategoryCount − 1, in order.
  for (int category = 0; category < kCategoryCount; ++category) {
    behavior.AddAdditionalFeatures(labelableFeatures_[category], category);
  }
  for (const auto& provider : labelProviders_) behavior.AddLabelProvider(provider);
  // A null pinned selector is not replayed.
  if (pinnedLabelableFeatureSelector_) {
    behavior.SetPinnedLabelableFeatureSelector(pinnedLabelableFeatureSelector_);
  }
  for (const auto& filter : labelableFeatureFilters_) {
    behavior.AddFilterForLabelableFeaturesMatchingSelector(filter);
  }
  for (const auto& rule : labelDedupingRules_) behavior.AddDedupingRule(rule);
  // The default place rule goes in after the custom rules. It is the single instance made in the
  // constructor, so toggling it adds or removes that same object.
  if (defaultPlaceLabelDedupingEnabled_) behavior.AddDedupingRule(defaultPlaceLabelDedupingRule_);
  for (const auto& listener : labelingBehaviorListeners_) behavior.AddListener(listener);
}

void KRVLabelsEntityProvider::willDestroyRenderer(krvcore::renderer::EntityRenderer& renderer) {
  // Removes the behavior from the renderer that was passed in, not from renderer_.
  if (labelingBehavior_) renderer.RemoveBehavior(labelingBehavior_);
  labelingBehavior_ = nullptr;
  renderer_ = nullptr;
}

// Flags.

void KRVLabelsEntityProvider::setLabelingEnabled(bool enabled) {
  // An unchanged value returns early, which skips a redundant behavior call. The setters below
  // follow the same pattern.
  if (labelingEnabled_ == enabled) return;
  labelingEnabled_ = enabled;
  if (labelingBehavior_) labelingBehavior_->SetLabelingEnabled(enabled);
}

void KRVLabelsEntityProvider::setPerformanceLabelingMode(bool on) {
  if (performanceLabelingMode_ == on) return;
  performanceLabelingMode_ = on;
  if (labelingBehavior_) labelingBehavior_->SetPerformanceMode(on);
}

void KRVLabelsEntityProvider::setCameraMoving(bool moving) {
  if (cameraMoving_ == moving) return;
  cameraMoving_ = moving;
  if (labelingBehavior_) labelingBehavior_->SetCameraMoving(moving);
}

void KRVLabelsEntityProvider::setCameraFollowingUser(bool following) {
  if (cameraFollowingUser_ == following) return;
  cameraFollowingUser_ = following;
  if (labelingBehavior_) labelingBehavior_->SetCameraFollowingUser(following);
}

void KRVLabelsEntityProvider::setNavigating(bool navigating) {
  if (navigating_ == navigating) return;
  navigating_ = navigating;
  if (labelingBehavior_) labelingBehavior_->SetNavigating(navigating);
}

void KRVLabelsEntityProvider::setNavigationThemeAllowed(bool allowed) {
  if (navigationThemeAllowed_ == allowed) return;
  navigationThemeAllowed_ = allowed;
  if (labelingBehavior_) labelingBehavior_->SetNavigationThemeAllowed(allowed);
}

void KRVLabelsEntityProvider::setDefaultPlaceLabelDedupingEnabled(bool enabled) {
  if (defaultPlaceLabelDedupingEnabled_ == enabled) return;
  defaultPlaceLabelDedupingEnabled_ = enabled;
  // With no behavior, only the flag changes; didCreateRenderer adds the rule later if it is
  // enabled.
  if (!labelingBehavior_) return;
  if (enabled) {
    labelingBehavior_->AddDedupingRule(defaultPlaceLabelDedupingRule_);
  } else {
    labelingBehavior_->RemoveDedupingRule(defaultPlaceLabelDedupingRule_);
  }
}

// Collections.

void KRVLabelsEntityProvider::addLabelsProvider(const Ref<krvcore::vector::LabelProvider>& provider) {
  // The provider is stored before it is forwarded, so a renderer made later also receives it.
  labelProviders_.insert(provider);
  if (labelingBehavior_) labelingBehavior_->AddLabelProvider(provider);
}

void KRVLabelsEntityProvider::removeLabelsProvider(
    const Ref<krvcore::vector::LabelProvider>& provider) {
  labelProviders_.erase(provider);
  if (labelingBehavior_) labelingBehavior_->RemoveLabelProvider(provider);
}

void KRVLabelsEntityProvider::addLabelableFeatures(const FeatureList& features, int category) {
  // A category outside 0 to kCategoryCount − 1 is ignored: it is neither stored nor forwarded.
  if (category < 0 || category >= kCategoryCount) return;
  FeatureList& list = labelableFeatures_[category];
  // Features are appended without checking for duplicates.
  list.insert(list.end(), features.begin(), features.end());
  if (labelingBehavior_) labelingBehavior_->AddAdditionalFeatures(features, category);
}

void KRVLabelsEntityProvider::removeLabelableFeatures(const FeatureList& features, int category) {
  if (category < 0 || category >= kCategoryCount) return;
  FeatureList& list = labelableFeatures_[category];
  for (const auto& feature : features) {
    // Erases only one stored occurrence per listed feature. A feature added twice and removed once
    // keeps one copy, while the behavior still receives the whole list.
    const auto found = std::find(list.begin(), list.end(), feature);
    if (found != list.end()) list.erase(found);
  }
  if (labelingBehavior_) labelingBehavior_->RemoveAdditionalFeatures(features, category);
}

void KRVLabelsEntityProvider::clearLabelableFeaturesForCategory(int category) {
  if (category < 0 || category >= kCategoryCount) return;
  labelableFeatures_[category].clear();
  if (labelingBehavior_) labelingBehavior_->ClearAdditionalFeatures(category);
}

void KRVLabelsEntityProvider::setPinnedLabelableFeatureSelector(
    const Ref<krvcore::vector::LabelableFeatureSelector>& selector) {
  // A null selector replaces the stored one, so a later renderer gets no pinned selector.
  pinnedLabelableFeatureSelector_ = selector;
  if (labelingBehavior_) labelingBehavior_->SetPinnedLabelableFeatureSelector(selector);
}

void KRVLabelsEntityProvider::addFilterForLabelableFeaturesMatchingSelector(
    const Ref<krvcore::vector::LabelableFeatureSelector>& selector) {
  labelableFeatureFilters_.insert(selector);
  if (labelingBehavior_) labelingBehavior_->AddFilterForLabelableFeaturesMatchingSelector(selector);
}

void KRVLabelsEntityProvider::removeFilterForLabelableFeaturesMatchingSelector(
    const Ref<krvcore::vector::LabelableFeatureSelector>& selector) {
  labelableFeatureFilters_.erase(selector);
  if (labelingBehavior_) {
    labelingBehavior_->RemoveFilterForLabelableFeaturesMatchingSelector(selector);
  }
}

void KRVLabelsEntityProvider::addLabelDedupingRule(
    const Ref<krvcore::vector::LabelDedupingRule>& rule) {
  labelDedupingRules_.insert(rule);
  if (labelingBehavior_) labelingBehavior_->AddDedupingRule(rule);
}

void KRVLabelsEntityProvider::removeLabelDedupingRule(
    const Ref<krvcore::vector::LabelDedupingRule>& rule) {
  labelDedupingRules_.erase(rule);
  if (labelingBehavior_) labelingBehavior_->RemoveDedupingRule(rule);
}

void KRVLabelsEntityProvider::addLabelingBehaviorListener(const Ref<Behavior::Listener>& listener) {
  labelingBehaviorListeners_.insert(listener);
  if (labelingBehavior_) labelingBehavior_->AddListener(listener);
}

void KRVLabelsEntityProvider::removeLabelingBehaviorListener(
    const Ref<Behavior::Listener>& listener) {
  labelingBehaviorListeners_.erase(listener);
  if (labelingBehavior_) labelingBehavior_->RemoveListener(listener);
}

void KRVLabelsEntityProvider::setLabelUpdateDelegate(
    const Ref<krvcore::vector::LabelUpdateDelegate>& delegate) {
  labelUpdateDelegate_ = delegate;
  if (labelingBehavior_) labelingBehavior_->SetLabelUpdateDelegate(delegate);
}

// Pass-through.

void KRVLabelsEntityProvider::enlargeLabelableFeatureMatchingSelector(
    const Ref<krvcore::vector::LabelableFeatureSelector>& selector, bool animated) {
  // Pass-through calls are not stored. With no behavior they are lost, and a later renderer does
  // not see them.
  if (labelingBehavior_) labelingBehavior_->EnlargeLabelableFeatureMatchingSelector(selector, animated);
}

void KRVLabelsEntityProvider::setAnimationsEnabled(bool enabled) {
  // Not stored, so a new behavior starts with its own default.
  if (labelingBehavior_) labelingBehavior_->SetAnimationEnabled(enabled);
}

KRVLabelsEntityProvider::Ref<krvcore::vector::GLLabel>
KRVLabelsEntityProvider::renderedLabelForFeature(
    const std::shared_ptr<krvcore::vector::LabelableFeature>& feature) const {
  return labelingBehavior_ ? labelingBehavior_->GetRenderedLabelForFeature(feature) : nullptr;
}

std::vector<KRVLabelsEntityProvider::Ref<krvcore::vector::GLLabel>>
KRVLabelsEntityProvider::renderedLabels() const {
  // Returns an empty list when there is no behavior.
  if (!labelingBehavior_) return {};
  return labelingBehavior_->GetLabels();
}

KRVLabelsEntityProvider::Ref<krvcore::vector::LabelSnapshot>
KRVLabelsEntityProvider::lastStableSnapshot() const {
  return labelingBehavior_ ? labelingBehavior_->last_stable_snapshot() : nullptr;
}

KRVLabelsEntityProvider::Ref<krvcore::vector::MutableState>
KRVLabelsEntityProvider::rendererMutableState() const {
  return labelingBehavior_ ? labelingBehavior_->GetLabelsMutableState() : nullptr;
}

bool KRVLabelsEntityProvider::visibleLabelsAreStable() const {
  // Having no behavior counts as stable.
  return !labelingBehavior_ || labelingBehavior_->is_stable();
}

bool KRVLabelsEntityProvider::hasDelayedRendering() const {
  // Having no behavior counts as having no delayed rendering.
  return labelingBehavior_ && labelingBehavior_->HasDelayedRendering();
}

void KRVLabelsEntityProvider::handleMemoryWarning() {
  // Does nothing while there is no behavior.
  if (labelingBehavior_) labelingBehavior_->ClearDedupingRuleCache();
}
