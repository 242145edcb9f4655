/*
 * Keeps one process-wide application-group name. It starts as the name guessed from the main
 * bundle's identifier, and later only either of the two known names can replace it.
 * KRVx_YQPAppGroups forwards its static calls to the single holder, whose mutex orders reads and
 * writes of the name.
 */
#include "base/app_groups.h"

#include "platform/foundation/bundle.h"

KRVx_YQPAppGroupsHolder& KRVx_YQPAppGroupsHolder::sharedInstance() {
  // Made on the heap and never deleted, so calls made during static destruction still find it; the
  // local static is initialised once even when first calls come at the same time.
  static KRVx_YQPAppGroupsHolder* holder = new KRVx_YQPAppGroupsHolder();  // lives for the process
  return *holder;
}

KRVx_YQPAppGroupsHolder::KRVx_YQPAppGroupsHolder() : sharedAppGroupName_(guessApplicationGroup()) {}

std::string KRVx_YQPAppGroupsHolder::guessApplicationGroup() {
  const auto bundle = platform::Bundle::mainBundle();
  const std::optional<std::string> identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
  // A missing bundle or a missing identifier gives the common group.
  if (identifier && identifier->find(".enterprise") != std::string::npos) return kEnterpriseGroup;
  return kCommonGroup;
}

std::string KRVx_YQPAppGroupsHolder::sharedAppGroupName() const {
  // The string is copied while the lock is held, so a concurrent setter cannot change it mid-copy.
  std::lock_guard lock(mutex_);
  return sharedAppGroupName_;
}

void KRVx_YQPAppGroupsHolder::setSharedAppGroupName(const std::optional<std::string>& name) {
  if (!name || (*name != kCommonGroup && *name != kEnterpriseGroup)) return;
  std::lock_guard lock(mutex_);
  sharedAppGroupName_ = *name;
}

std::string KRVx_YQPAppGroups::sharedAppGroupName() {
  return KRVx_YQPAppGroupsHolder::sharedInstance().sharedAppGroupName();
}

void KRVx_YQPAppGroups::setSharedAppGroupName(const std::optional<std::string>& name) {
  KRVx_YQPAppGroupsHolder::sharedInstance().setSharedAppGroupName(name);
}
