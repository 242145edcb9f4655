/*
 * Passes fetched icon resources to a label group. handleResource either delivers at once when no
 * thread was given, or posts the delivery to that thread holding only a weak reference to the
 * wrapper. The mutex orders each delivery against resetLabelGroup, so a delivery after the reset
 * finds a null pointer and does nothing.
 */
#include "labels/gl_label_group_wrapper.h"

#include "labels/gl_label_group.h"

KRVGLLabelGroupWrapper::KRVGLLabelGroupWrapper(krvcore::vector::GLLabelGroup* labelGroup,
                                               std::shared_ptr<platform::RunLoop> thread)
    : labelGroup_(labelGroup), thread_(std::move(thread)) {}

void KRVGLLabelGroupWrapper::handleResource(std::shared_ptr<KRVServerResource> resource) {
  if (!thread_) {
    deliverResource(resource);
    return;
  }
  std::weak_ptr<KRVGLLabelGroupWrapper> weak = weak_from_this();
  thread_->performBlock([weak, resource = std::move(resource)] {
    if (auto wrapper = weak.lock()) wrapper->deliverResource(resource);
  });
}

void KRVGLLabelGroupWrapper::deliverResource(const std::shared_ptr<KRVServerResource>& resource) {
  krvcore::base::MutexLock lock(&labelGroupMutex_);
  if (labelGroup_ != nullptr) labelGroup_->HandleResource(resource);
}

void KRVGLLabelGroupWrapper::resetLabelGroup() {
  krvcore::base::MutexLock lock(&labelGroupMutex_);
  labelGroup_ = nullptr;
}
